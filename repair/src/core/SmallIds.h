#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zrrepair {

// One number per face, from -1 up to a largest known beforehand, in the
// fewest bytes that largest needs. The check holds such arrays (shells,
// regions) while its other lists are all there, and their numbers are
// nearly always few: a byte a face then, not four.
class SmallIds {
public:
    SmallIds() = default;
    // count entries of `initial`; set takes values in [-1, largest].
    SmallIds(size_t count, int64_t largest, int32_t initial) : m_count(count)
    {
        if (largest < -1 || largest >= INT32_MAX || initial < -1 || initial > largest) {
            throw std::out_of_range("SmallIds: values out of range");
        }
        const uint64_t top = static_cast<uint64_t>(largest + 1);
        m_width = top <= 0xFFu ? 1 : top <= 0xFFFFu ? 2 : 4;
        m_bytes.resize(count * m_width);
        if (initial == -1 || count == 0) {
            return;
        }
        if (m_width == 1) {
            std::memset(m_bytes.data(), initial + 1, m_bytes.size());
        } else {
            for (size_t i = 0; i < count; ++i) {
                set(i, initial);
            }
        }
    }

    size_t size() const { return m_count; }

    int32_t operator[](size_t i) const
    {
        switch (m_width) {
        case 1:
            return static_cast<int32_t>(m_bytes[i]) - 1;
        case 2: {
            uint16_t v;
            std::memcpy(&v, m_bytes.data() + 2 * i, sizeof v);
            return static_cast<int32_t>(v) - 1;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, m_bytes.data() + 4 * i, sizeof v);
            return static_cast<int32_t>(v - 1u);
        }
        }
    }

    // Entries of different faces may be set from different threads.
    void set(size_t i, int32_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value) + 1u;
        switch (m_width) {
        case 1:
            m_bytes[i] = static_cast<uint8_t>(v);
            break;
        case 2: {
            const uint16_t s = static_cast<uint16_t>(v);
            std::memcpy(m_bytes.data() + 2 * i, &s, sizeof s);
            break;
        }
        default:
            std::memcpy(m_bytes.data() + 4 * i, &v, sizeof v);
        }
    }

    void clear()
    {
        std::vector<uint8_t>().swap(m_bytes);
        m_count = 0;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_count = 0;
    unsigned m_width = 1;
};

} // namespace zrrepair
