#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <zrmesh/Vector3.h>

namespace graph {

// Hash of a point's exact coordinates. -0 is folded onto +0 so that the hash
// agrees with float equality.
struct vec3_hash_t {
    size_t operator()(const zrmesh::Vector3& v) const
    {
        uint64_t h = bits(v.x) * 0x9E3779B185EBCA87ull;
        h = (h ^ (h >> 29) ^ bits(v.y)) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ (h >> 31) ^ bits(v.z)) * 0x165667B19E3779F9ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
    static uint64_t bits(float f)
    {
        f += 0.0f;
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }
};

// Open-addressing map from exact coordinates to an int; entries are kept in
// insertion order. Much faster than a node-based map for millions of points.
class Vec3IndexMap {
public:
    struct Entry {
        zrmesh::Vector3 key;
        int32_t value;
    };

    void reserve(size_t n)
    {
        size_t cap = 16;
        while (cap < 2 * n) cap <<= 1;
        if (cap > m_slots.size()) rehash(cap);
        m_entries.reserve(n);
    }

    // The value stored for key, or `value` after inserting it.
    int32_t insert(const zrmesh::Vector3& key, int32_t value)
    {
        if (2 * (m_entries.size() + 1) > m_slots.size()) rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        size_t mask = m_slots.size() - 1;
        for (size_t i = vec3_hash_t()(key) & mask;; i = (i + 1) & mask) {
            int32_t s = m_slots[i];
            if (s < 0) {
                m_slots[i] = static_cast<int32_t>(m_entries.size());
                m_entries.push_back({key, value});
                return value;
            }
            if (m_entries[s].key == key) return m_entries[s].value;
        }
    }

    size_t size() const { return m_entries.size(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    void clear()
    {
        std::vector<int32_t>().swap(m_slots);
        std::vector<Entry>().swap(m_entries);
    }

private:
    void rehash(size_t cap)
    {
        m_slots.assign(cap, -1);
        size_t mask = cap - 1;
        for (size_t e = 0; e < m_entries.size(); ++e) {
            size_t i = vec3_hash_t()(m_entries[e].key) & mask;
            while (m_slots[i] >= 0) i = (i + 1) & mask;
            m_slots[i] = static_cast<int32_t>(e);
        }
    }

    std::vector<int32_t> m_slots;
    std::vector<Entry> m_entries;
};

} // namespace graph
