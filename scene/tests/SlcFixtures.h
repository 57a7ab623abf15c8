#pragma once

// Contour data made in code for the SLC model and layer renderer tests.

#include <cmath>
#include <memory>
#include <vector>

#include <zrmesh/SlcData.h>
#include <zrmesh/Vector2.h>

namespace testslc {

// A closed axis-aligned square contour (last point repeats the first):
// counter-clockwise as an outline, clockwise as a hole.
inline zrmesh::slc_contour_t square(float x0, float y0, float x1, float y1, bool hole = false)
{
    zrmesh::slc_contour_t c;
    if (hole) {
        c = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    } else {
        c = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    }
    return c;
}

// A closed regular polygon of n distinct points around (cx, cy).
inline zrmesh::slc_contour_t circle(float cx, float cy, float r, int n)
{
    zrmesh::slc_contour_t c;
    for (int i = 0; i <= n; ++i) {
        const float a = 6.2831853f * float(i % n) / float(n);
        c.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return c;
}

// n equal layers of the given contours, from z0 with thickness t.
inline std::shared_ptr<zrmesh::slc_data_t> stack(const zrmesh::slc_layer_t& layer, int n, float z0 = 0.1f,
                                                 float t = 0.1f)
{
    auto data = std::make_shared<zrmesh::slc_data_t>();
    data->firstZ = z0;
    data->layerThickness = t;
    data->layers.assign(size_t(n), layer);
    return data;
}

} // namespace testslc
