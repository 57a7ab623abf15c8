#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrmesh/Vector3.h"

namespace zrtest {

// Binary STL bytes made by hand: header text, count field, one record per
// triangle of three corners (normals zero).
inline std::string binaryStl(const std::vector<zrmesh::Vector3>& corners, int64_t countField = -1,
                             const std::string& header = "made by hand")
{
    std::string bytes(80, '\0');
    std::memcpy(&bytes[0], header.data(), std::min<size_t>(header.size(), 80));
    uint32_t count = countField < 0 ? static_cast<uint32_t>(corners.size() / 3) : static_cast<uint32_t>(countField);
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
        float record[12] = {};
        for (int k = 0; k < 3; ++k) {
            record[3 + 3 * k] = corners[t + k].x;
            record[4 + 3 * k] = corners[t + k].y;
            record[5 + 3 * k] = corners[t + k].z;
        }
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
        bytes.append(2, '\0');
    }
    return bytes;
}

// The corners of a mesh, face by face.
inline std::vector<zrmesh::Vector3> cornersOf(const zrmesh::Mesh& mesh)
{
    std::vector<zrmesh::Vector3> corners;
    for (uint32_t index : mesh.m_indices) {
        corners.push_back(mesh.m_vertices[index]);
    }
    return corners;
}

// The invariants every loaded mesh keeps.
inline void expectWellFormed(const zrmesh::Mesh& mesh)
{
    EXPECT_EQ(mesh.m_indices.size() % 3, 0u);
    EXPECT_EQ(mesh.m_normals.size(), mesh.m_indices.size() / 3);
    for (uint32_t index : mesh.m_indices) {
        ASSERT_LT(index, mesh.m_vertices.size());
    }
}

} // namespace zrtest
