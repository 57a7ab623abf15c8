/*
 * Builds an SLC slice file in memory as one growing string, and offers sample layers to put in it.
 * The constructor writes the header and 256 zero bytes. Each later call appends where the last one
 * stopped, so calls must come in file order: table, layers, end.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zrmesh/SlcData.h"

namespace zrtest {

// SLC bytes made by hand, piece by piece.
class SlcBytes {
public:
    explicit SlcBytes(const std::string& header = "-SLCVER 2.0 -UNIT MM -TYPE PART")
    {
        m_bytes = header + " \r\n\x1A" + std::string(256, '\0');
    }
    SlcBytes& table(float minZ, float thickness, uint8_t entries = 1, float lineWidthCompensation = 0.0f)
    {
        put(entries);
        for (uint8_t e = 0; e < entries; ++e) {
            put(minZ);
            put(thickness);
            put(lineWidthCompensation);
            put(0.0f);
        }
        return *this;
    }
    SlcBytes& layer(float z, const zrmesh::slc_layer_t& contours, uint32_t gaps = 0)
    {
        put(z);
        put(static_cast<uint32_t>(contours.size()));
        for (const zrmesh::slc_contour_t& contour : contours) {
            put(static_cast<uint32_t>(contour.size()));
            put(gaps);
            for (const zrmesh::Vector2& p : contour) {
                put(p.x);
                put(p.y);
            }
        }
        return *this;
    }
    SlcBytes& end(float z = 0.0f)
    {
        put(z);
        // Stands where layer() writes its contour count, which is how a reader tells the end from
        // another layer.
        put(uint32_t(0xFFFFFFFFu));
        return *this;
    }
    template <typename T>
    SlcBytes& put(T value)
    {
        // The argument's type sets how many bytes go in, in the host's byte order: a uint8_t adds
        // one, a float four.
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    const std::string& str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A square and a triangle in one layer, a square alone in the next.
inline std::vector<zrmesh::slc_layer_t> twoLayers()
{
    // Contours close by repeating their first point, so four corners take five points.
    zrmesh::slc_contour_t square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    zrmesh::slc_contour_t triangle = {{1, 1}, {2, 1}, {1.5f, 2}, {1, 1}};
    return {{square, triangle}, {square}};
}

} // namespace zrtest
