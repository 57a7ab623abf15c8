#pragma once

#include <zrmesh/AABB.h>

namespace graph {

// The preview of a sliced file, shown by the scene in the preview mode.
class SvgModel {
public:
    SvgModel() = default;
    SvgModel(const SvgModel&) = delete;
    SvgModel& operator=(const SvgModel&) = delete;
    virtual ~SvgModel() = default;

    // Draws the visible layers.
    virtual void render() {}
    // Over all layers, in scene coordinates.
    const zrmesh::AABB& getAABB() const { return m_aabb; }

protected:
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;
};

} // namespace graph
