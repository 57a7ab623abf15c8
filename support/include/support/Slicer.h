#pragma once

#include <vector>

#include "support/ModelInfo.h"
#include "support/ProgressCallback.h"
#include "support/SliceData.h"
#include "support/TriMesh.h"

namespace support {

// Cuts placed meshes and contour models into layers of closed integer
// outlines, simplified with the two tolerances (units of 0.0001 mm).
class Slicer {
public:
    Slicer(int spanTolerance, int stepTolerance);

    void setProgressCallback(ProgressCallback callback, void* user, int start, int end);

    // z0 (bottom of the first layer) and step (layer thickness) in mm; the
    // step must round to at least one unit. out is expected empty: slicing
    // into old layers unites the new outlines with the old ones. The meshes
    // come first in every layer, then the contour models with the ids after
    // them; a mesh weighs nine contour models in the progress.
    void doSlice(const std::vector<TriMesh>& meshes, const std::vector<SlcInfo>& slcModels, float z0, float step,
                 SliceData& out) const;

private:
    int32_t m_spanTolerance;
    int32_t m_stepTolerance;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
    int32_t m_progressStart = 0;
    int32_t m_progressEnd = 100;
};

} // namespace support
