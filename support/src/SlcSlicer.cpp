/*
 * Turns models that already come as stacked contours into output layers: each output layer takes
 * the contour layer its mid-height falls in, moves the points by the model matrix and converts
 * them to integers of 1/10000 mm. Layers are filled in parallel, each task writing to its own
 * layer alone. Results are appended, so several models can share one SliceData. A call that finds
 * at least one layer to cut adds one entry to every layer, left empty where the model has no
 * contour.
 */
#include "support/SlcSlicer.h"

#include <algorithm>
#include <cmath>

#include "zrmesh/Parallel.h"
#include "support/Polygon.h"

namespace support {

namespace {

// Contour points come from files: anything beyond the coordinate range is
// clamped rather than converted with undefined results.
ClipperLib::cInt toUnits(float mm)
{
    const double v = std::round(static_cast<double>(mm) * 10000.0);
    constexpr double limit = 4.0e18;
    // The negated test also lets NaN in, as it fails every comparison; it becomes 0.
    if (!(v > -limit)) return v != v ? 0 : static_cast<ClipperLib::cInt>(-limit);
    if (!(v < limit)) return static_cast<ClipperLib::cInt>(limit);
    return static_cast<ClipperLib::cInt>(v);
}

// Truncation toward zero; out of the int range (or not a number) as -1,
// which no layer index takes.
int truncOrOutside(float v)
{
    if (!(v > -2147483648.0f && v < 2147483647.0f)) return -1;
    return static_cast<int>(v);
}

} // namespace

SlcSlicer::SlcSlicer(int spanTolerance, int stepTolerance)
    : m_spanTolerance(spanTolerance), m_stepTolerance(stepTolerance)
{
}

void SlcSlicer::doSlice(const SlcInfo& model, float z0, float step, SliceData& out) const
{
    static const zrmesh::slc_data_t empty;
    const zrmesh::slc_data_t& data = model.slc ? *model.slc : empty;
    const float m22 = model.matrix[2][2];
    const float m23 = model.matrix[2][3];
    const size_t n = data.layers.size();
    const float f = data.firstZ;
    const float t = data.layerThickness;
    const float b = f * m22 + m23;
    const float e = (f + static_cast<float>(n) * t) * m22 + m23;
    const float lo = std::min(b, e);
    const float hi = std::max(b, e);

    // Counts the layers whose mid-height lies below hi: z0 = 0, step = 0.05 and hi = 1.0 give
    // 20.5, cut to 20, the last middle being at 0.975.
    const int needed = truncOrOutside((0.5f * step + (hi - z0)) / step);
    if (needed < 1) return;
    const size_t oldCount = out.layers.size();
    // Entries already present give the new model its id. Layers added now first get the same
    // earlier ids, so that a position in models means the same model in every layer.
    const size_t before = oldCount > 0 ? out.layers[0].models.size() : 0;
    if (oldCount < static_cast<size_t>(needed)) out.layers.resize(static_cast<size_t>(needed));

    std::vector<int32_t> firstIds;
    if (before > 0)
        for (const ModelPaths& entry : out.layers[0].models) firstIds.push_back(entry.id);
    const float span = std::fabs(m22) * t;
    zrmesh::parallelFor(out.layers.size(), [&](size_t i) {
        LayerData& layer = out.layers[i];
        if (i >= oldCount) {
            for (int32_t id : firstIds) layer.models.push_back(ModelPaths{id, {}});
        }
        layer.models.push_back(ModelPaths{static_cast<int32_t>(before), {}});
        const float z = z0 + (static_cast<float>(i) + 0.5f) * step;
        // A layer thickness of 0 (or a flattening matrix) names no contour layer.
        const int j = span > 0.0f ? truncOrOutside((z - lo) / span) : -1;
        if (j < 0 || static_cast<size_t>(j) >= n) return;
        // With a negative m22 the stack is upside down, so the lowest slab is the last stored: n =
        // 10 and j = 0 read layer 9.
        const size_t contourLayer = b > e ? n - 1 - static_cast<size_t>(j) : static_cast<size_t>(j);
        convertPolys(data.layers[contourLayer], model.matrix, layer.models.back().paths);
    });
}

void SlcSlicer::convertPolys(const zrmesh::slc_layer_t& contours, const zrmesh::Matrix4& matrix, Paths& out) const
{
    out.resize(contours.size());
    for (size_t c = 0; c < contours.size(); ++c) {
        const zrmesh::slc_contour_t& contour = contours[c];
        Path& path = out[c];
        path.clear();
        if (contour.empty()) continue;
        path.reserve(contour.size() - 1);
        // The last point is dropped, so a contour that ends on its first point yields each corner
        // once.
        for (size_t k = 0; k + 1 < contour.size(); ++k) {
            const float x = contour[k].x;
            const float y = contour[k].y;
            const float px = matrix[0][0] * x + matrix[0][1] * y + matrix[0][3];
            const float py = matrix[1][0] * x + matrix[1][1] * y + matrix[1][3];
            path.emplace_back(toUnits(px), toUnits(py));
        }
    }
    Polygon::optimizePolygons(out, m_spanTolerance, m_stepTolerance, 179.9f);
}

} // namespace support
