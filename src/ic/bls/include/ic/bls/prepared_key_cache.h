#pragma once

#include "ic/bls/g2_prepared.h"
#include "ic/bls/point_encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>

namespace ic::bls {

// Certificates are checked against a handful of keys (the root key, a few subnet keys), so
// the decoded, subgroup-checked key and its Miller lines are kept for the most recently
// used ones. Keys are public; only keys that passed every check are kept. Thread-safe.
class PreparedKeyCache {
public:
    static constexpr std::size_t kCapacity = 4;

    // The prepared key for a compressed G2 encoding, or nothing when the encoding is
    // malformed, the point at infinity or outside G2.
    std::shared_ptr<const G2Prepared> prepare(std::span<const std::uint8_t> encodedKey);

private:
    struct Entry {
        std::array<std::uint8_t, encoding::kG2CompressedSize> encoding;
        std::shared_ptr<const G2Prepared> prepared;
    };

    std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
};

} // namespace ic::bls
