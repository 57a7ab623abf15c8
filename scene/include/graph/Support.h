#pragma once

#include <memory>

#include <zrmesh/Matrix4.h>

#include "graph/Object.h"

namespace graph {

// A support standing on a model.
class Support : public Object {
public:
    Support() = default;
    Support(const Support& other) : Object(other) {}
    ~Support() override = default;

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);
};

using SupportPtr = std::shared_ptr<Support>;

} // namespace graph
