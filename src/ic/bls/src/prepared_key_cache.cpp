#include "ic/bls/prepared_key_cache.h"

#include "ic/bls/subgroup_check.h"

#include <algorithm>

namespace ic::bls {

std::shared_ptr<const G2Prepared>
PreparedKeyCache::prepare(std::span<const std::uint8_t> encodedKey) {
    if (encodedKey.size() != encoding::kG2CompressedSize) {
        return nullptr;
    }
    auto matches = [&](const Entry& entry) {
        return std::equal(entry.encoding.begin(), entry.encoding.end(), encodedKey.begin());
    };
    {
        const std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), matches);
        if (found != m_entries.end()) {
            m_entries.splice(m_entries.begin(), m_entries, found);
            return found->prepared;
        }
    }

    // Outside the lock: two threads may prepare the same new key, which is harmless.
    const auto key = encoding::decodeG2(encodedKey);
    if (!key || key->infinity || !isInG2(*key)) {
        return nullptr;
    }
    auto prepared = std::make_shared<const G2Prepared>(*key);

    const std::lock_guard lock(m_mutex);
    if (std::find_if(m_entries.begin(), m_entries.end(), matches) == m_entries.end()) {
        Entry entry{{}, prepared};
        std::copy(encodedKey.begin(), encodedKey.end(), entry.encoding.begin());
        m_entries.push_front(std::move(entry));
        if (m_entries.size() > kCapacity) {
            m_entries.pop_back();
        }
    }
    return prepared;
}

} // namespace ic::bls
