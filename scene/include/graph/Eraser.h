#pragma once

#include <zrmesh/Ray.h>

#include "graph/PickInfo.h"

namespace graph {

// The brush of the eraser tool, shown on the selected model.
class Eraser {
public:
    Eraser() = default;
    Eraser(const Eraser&) = delete;
    Eraser& operator=(const Eraser&) = delete;
    virtual ~Eraser() = default;

    virtual bool isVisible() const { return false; }
    virtual void render(float /*alpha*/) {}
    virtual bool pointPick(PickInfo& /*info*/, const zrmesh::Ray& /*ray*/) { return false; }
};

} // namespace graph
