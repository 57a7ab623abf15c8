#pragma once

#include <zrmesh/Matrix4.h>
#include <zrmesh/SlcData.h>

#include "support/IntPoint.h"
#include "support/ModelInfo.h"
#include "support/SliceData.h"

namespace support {

// Picks, for every slice layer, the contour layer of a contour (SLC) model
// under the layer's middle and places its contours with the model matrix.
class SlcSlicer {
public:
    SlcSlicer(int spanTolerance, int stepTolerance);

    // Appends this model's entry to every layer of out, growing out to the
    // model's top; new layers first get empty entries for the models before.
    void doSlice(const SlcInfo& model, float z0, float step, SliceData& out) const;

    // One path per contour without its repeated closing point, placed in the
    // plane by the matrix and simplified.
    void convertPolys(const zrmesh::slc_layer_t& contours, const zrmesh::Matrix4& matrix, Paths& out) const;

private:
    int32_t m_spanTolerance;
    int32_t m_stepTolerance;
};

} // namespace support
