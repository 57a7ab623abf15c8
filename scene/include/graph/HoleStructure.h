#pragma once

#include <memory>

#include <zrmesh/Matrix4.h>

#include "graph/Object.h"

namespace graph {

// A drain hole drilled into a model.
class HoleStructure : public Object {
public:
    HoleStructure() = default;
    HoleStructure(const HoleStructure& other) : Object(other) {}
    ~HoleStructure() override = default;

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);
};

using HoleStructurePtr = std::shared_ptr<HoleStructure>;

} // namespace graph
