#pragma once

#include <zrmesh/AABB.h>

namespace graph {

// The preview of a tool-path file.
class GcodeModel {
public:
    GcodeModel() = default;
    GcodeModel(const GcodeModel&) = delete;
    GcodeModel& operator=(const GcodeModel&) = delete;
    virtual ~GcodeModel() = default;

    // In scene coordinates.
    const zrmesh::AABB& getAABB() const { return m_aabb; }

protected:
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;
};

} // namespace graph
