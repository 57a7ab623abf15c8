/*
 * Slices meshes and contour models into one SliceData and divides the progress range between the
 * two kinds. Meshes have to go first: the mesh slicer resizes the layer list and rewrites the
 * entries of each layer, while a contour model appends its own entry after those present.
 */
#include "support/Slicer.h"

#include <cmath>

#include "support/SlcSlicer.h"
#include "support/StlSlicer.h"

namespace support {

Slicer::Slicer(int spanTolerance, int stepTolerance) : m_spanTolerance(spanTolerance), m_stepTolerance(stepTolerance)
{
}

void Slicer::setProgressCallback(ProgressCallback callback, void* user, int start, int end)
{
    m_callback = callback;
    m_user = user;
    m_progressStart = start;
    m_progressEnd = end;
}

void Slicer::doSlice(const std::vector<TriMesh>& meshes, const std::vector<SlcInfo>& slcModels, float z0, float step,
                     SliceData& out) const
{
    const size_t m = meshes.size();
    const size_t s = slcModels.size();
    if (m + s == 0) return;
    // A mesh weighs nine times as much as a contour model: one of each over 0 to 100 puts mid at
    // 90. Without meshes the share is 0 and mid is the start.
    const float meshShare = 9.0f * static_cast<float>(m) / (static_cast<float>(s) + 9.0f * static_cast<float>(m));
    const float w = std::round(static_cast<float>(m_progressEnd - m_progressStart) * meshShare);
    const int mid = static_cast<int>(w + static_cast<float>(m_progressStart));

    if (m > 0) {
        StlSlicer stl(m_spanTolerance, m_stepTolerance);
        stl.setProgressCallback(m_callback, m_user, m_progressStart, mid);
        stl.doSlice(meshes, z0, step, out);
    }
    SlcSlicer slc(m_spanTolerance, m_stepTolerance);
    for (size_t k = 1; k <= s; ++k) {
        slc.doSlice(slcModels[k - 1], z0, step, out);
        if (m_callback) {
            m_callback(static_cast<int>(static_cast<float>(mid) + static_cast<float>(k) *
                                                                      static_cast<float>(m_progressEnd - mid) /
                                                                      static_cast<float>(s)),
                       m_user);
        }
    }
}

} // namespace support
