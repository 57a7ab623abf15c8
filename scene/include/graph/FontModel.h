#pragma once

#include <memory>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "graph/Object.h"

namespace graph {

// An embossed or engraved text label on a model; its mesh is held in scene coordinates.
class FontModel : public Object {
public:
    FontModel() = default;
    FontModel(const FontModel& other) : Object(other) {}
    ~FontModel() override = default;

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);

    // The label's body in scene coordinates; null while it has none.
    virtual std::shared_ptr<zrmesh::Mesh> mesh() { return nullptr; }
    // Empty while it has no mesh.
    virtual zrmesh::AABB aabb() { return zrmesh::AABB::invalid; }
    virtual void render(float alpha);
};

using FontModelPtr = std::shared_ptr<FontModel>;
using FontModelPtrs = std::vector<FontModelPtr>;

} // namespace graph
