#pragma once

#include <memory>

#include <zrmesh/Matrix4.h>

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
};

using FontModelPtr = std::shared_ptr<FontModel>;

} // namespace graph
