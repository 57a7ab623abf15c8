#pragma once

#include <cstdint>

#include <zrmesh/Vector3.h>

#include "graph/GcodeCommand.h"

namespace graph {

// One move drawn as a flat open box of the extruded bead's width and height,
// reaching 0.2 mm beyond both ends.
class GcodePath {
public:
    // False when the move is too short to keep (0.001 mm or less).
    bool setPath(const G1Command& previous, const G1Command& move, float widthFactor);
    void generateMesh(const zrmesh::Vector3& start, const zrmesh::Vector3& end, float width, float height);
    void render() const;

    bool isHidden() const { return m_hidden != 0; }
    uint8_t tool() const { return m_tool; }
    const zrmesh::Vector3& start() const { return m_start; }
    const zrmesh::Vector3& end() const { return m_end; }
    // c0 to c7: bottom and top corners on either side of the start and end.
    const zrmesh::Vector3& corner(int i) const { return m_corners[i]; }
    // Right side, bottom, left side, top.
    const zrmesh::Vector3& normal(int i) const { return m_normals[i]; }

private:
    uint8_t m_hidden = 1;
    uint8_t m_tool = 2;
    zrmesh::Vector3 m_start;
    zrmesh::Vector3 m_end;
    zrmesh::Vector3 m_corners[8];
    zrmesh::Vector3 m_normals[4];
};

} // namespace graph
