#pragma once

#include <memory>

#include <zrmesh/Matrix4.h>

#include "graph/Object.h"

namespace graph {

// The raft under a supported model.
class SupportRaft : public Object {
public:
    SupportRaft() = default;
    SupportRaft(const SupportRaft& other) : Object(other) {}
    ~SupportRaft() override = default;

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);
};

using SupportRaftPtr = std::shared_ptr<SupportRaft>;

} // namespace graph
