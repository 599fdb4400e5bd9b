#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ic::bls {

// expand_message_xmd of RFC 9380 with SHA-256. Nothing when the requested length is out
// of the RFC's bounds (more than 255 blocks) or the hash fails. A DST longer than 255
// bytes is first hashed as the RFC prescribes.
std::optional<std::vector<std::uint8_t>> expandMessageXmd(std::span<const std::uint8_t> message,
                                                          std::span<const std::uint8_t> dst,
                                                          std::size_t length);

} // namespace ic::bls
