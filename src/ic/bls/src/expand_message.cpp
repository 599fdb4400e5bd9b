#include "ic/bls/expand_message.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string_view>

namespace ic::bls {

namespace {

constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kBlockSize = 64;

using Digest = std::array<std::uint8_t, kDigestSize>;

// One fetch of the implementation for the process; fetching per digest dominated the cost.
const EVP_MD* sha256Implementation() {
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> implementation(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    return implementation.get();
}

// One digest context reused for the blocks of an expansion.
class Sha256 {
public:
    Sha256()
        : m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {}

    std::optional<Digest> digest(std::span<const std::uint8_t> data) {
        Digest out{};
        unsigned int written = 0;
        const EVP_MD* implementation = sha256Implementation();
        if (implementation == nullptr || !m_context ||
            EVP_DigestInit_ex2(m_context.get(), implementation, nullptr) != 1 ||
            EVP_DigestUpdate(m_context.get(), data.data(), data.size()) != 1 ||
            EVP_DigestFinal_ex(m_context.get(), out.data(), &written) != 1 ||
            written != kDigestSize) {
            return std::nullopt;
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
};

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::optional<std::vector<std::uint8_t>> expandMessageXmd(std::span<const std::uint8_t> message,
                                                          std::span<const std::uint8_t> dst,
                                                          std::size_t length) {
    const std::size_t blocks = (length + kDigestSize - 1) / kDigestSize;
    if (length == 0 || blocks > 255 || length > 65535) {
        return std::nullopt;
    }

    Sha256 sha256;
    std::vector<std::uint8_t> dstPrime;
    if (dst.size() > 255) {
        constexpr std::string_view prefix = "H2C-OVERSIZE-DST-";
        std::vector<std::uint8_t> oversize(prefix.begin(), prefix.end());
        append(oversize, dst);
        const auto hashed = sha256.digest(oversize);
        if (!hashed) {
            return std::nullopt;
        }
        dstPrime.assign(hashed->begin(), hashed->end());
    } else {
        dstPrime.assign(dst.begin(), dst.end());
    }
    dstPrime.push_back(static_cast<std::uint8_t>(dstPrime.size()));

    // b_0 = H(Z_pad || msg || I2OSP(len, 2) || I2OSP(0, 1) || DST_prime)
    std::vector<std::uint8_t> input(kBlockSize, 0);
    append(input, message);
    input.push_back(static_cast<std::uint8_t>(length >> 8));
    input.push_back(static_cast<std::uint8_t>(length));
    input.push_back(0);
    append(input, dstPrime);
    const auto b0 = sha256.digest(input);
    if (!b0) {
        return std::nullopt;
    }

    // b_i = H(strxor(b_0, b_(i-1)) || I2OSP(i, 1) || DST_prime), with b_1 = H(b_0 || 1 || ..).
    std::vector<std::uint8_t> out;
    out.reserve(blocks * kDigestSize);
    Digest previous{};
    for (std::size_t i = 1; i <= blocks; ++i) {
        input.clear();
        for (std::size_t j = 0; j < kDigestSize; ++j) {
            input.push_back(static_cast<std::uint8_t>((*b0)[j] ^ previous[j]));
        }
        input.push_back(static_cast<std::uint8_t>(i));
        append(input, dstPrime);
        const auto block = sha256.digest(input);
        if (!block) {
            return std::nullopt;
        }
        previous = *block;
        append(out, previous);
    }
    out.resize(length);
    return out;
}

} // namespace ic::bls
