#include "CPUVoxelize.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Guarded.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Math.h"
#include "zrmesh/MeshUtils.h"

namespace packing3D {

std::atomic<bool> CPUVoxelize::m_isCPUForceStop{false};

namespace {

// Triangles and vertices per thread below which a pass stays on one thread.
constexpr size_t TRIANGLE_GRAIN = 16384;
constexpr size_t VERTEX_GRAIN = 65536;

// Tests and clears the force stop in one step, so two threads never both
// take one request.
bool takeForceStop()
{
    return CPUVoxelize::m_isCPUForceStop.load() && CPUVoxelize::m_isCPUForceStop.exchange(false);
}

// Sizes the item's grid for the box; the common first steps of every form.
bool prepareGrid(const zrmesh::AABB& box, float voxelSize, PackItem& item, uint32_t count, voxinfo_t& info,
                 bool reportInitFailure)
{
    const zrmesh::Vector3 size = box.max - box.min;
    item.boxSize = size;
    if (!std::isfinite(voxelSize) || voxelSize <= 0.0f) {
        zrmesh::MeshUtils::printLog(__FILE__, __LINE__, "voxelize: voxel size %g is not above 0\n",
                                    double(voxelSize));
        return false;
    }
    int cells[3] = {1, 1, 1};
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(box.min[a]) || !std::isfinite(box.max[a]) || !(size[a] >= 0.0f)) {
            zrmesh::MeshUtils::printLog(__FILE__, __LINE__, "voxelize: the box is empty or not finite\n");
            return false;
        }
        const float n = std::ceil(size[a] / voxelSize);
        // A flat box still gets one layer of cells; init refuses a grid
        // beyond 32-bit indices.
        cells[a] = n > float(INT32_MAX) ? INT32_MAX : std::max(1, int(n));
    }
    if (!item.init(cells[0], cells[1], cells[2], voxelSize)) {
        if (reportInitFailure) {
            std::printf("voxel----init failed\n");
        }
        return false;
    }
    info.bbox = box;
    for (int a = 0; a < 3; ++a) {
        info.gridSize[a] = uint32_t(cells[a]);
        info.unit[a] = voxelSize;
    }
    info.triangleCount = count;
    return true;
}

// The vertices carried by the matrix (with the perspective divide) and
// moved so that the grid origin is 0.
std::vector<zrmesh::Vector3> toGridFrame(const std::vector<zrmesh::Vector3>& vertices, const zrmesh::Matrix4& matrix,
                                         const zrmesh::Vector3& origin)
{
    std::vector<zrmesh::Vector3> out(vertices.size());
    zrmesh::parallelRanges(vertices.size(), VERTEX_GRAIN, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            out[i] = matrix * vertices[i] - origin;
        }
    });
    return out;
}

// One edge function of a 2-D projection: n0 * a + n1 * b + d >= 0 where
// the cell (corner (a, b), edge u) touches the edge's inner half-plane.
struct EdgeTest {
    float n0;
    float n1;
    float d;

    EdgeTest(float e0, float e1, float s0, float s1, bool flip, float u)
    {
        n0 = flip ? e1 : -e1;
        n1 = flip ? -e0 : e0;
        d = -(n0 * s0 + n1 * s1) + std::max(0.0f, u * n0) + std::max(0.0f, u * n1);
    }
    bool outside(float a, float b) const { return n0 * a + n1 * b + d < 0.0f; }
};

// The conservative triangle/cube overlap test (plane through the cube and
// the three axis projections overlapping) over the triangle's cell box.
// The cells of the box of the points, clamped to the grid; false for
// non-finite points and for points wholly beside the grid, which clamping
// alone would test against the border cells, where only the box axes could
// tell them apart. inside: nothing was clamped.
bool cellRange(const zrmesh::Vector3* points, int count, float u, const int grid[3], int lo[3], int hi[3],
               bool& inside)
{
    inside = true;
    for (int a = 0; a < 3; ++a) {
        float mn = points[0][a];
        float mx = points[0][a];
        for (int k = 0; k < count; ++k) {
            if (!std::isfinite(points[k][a])) {
                return false;
            }
            mn = std::min(mn, points[k][a]);
            mx = std::max(mx, points[k][a]);
        }
        mn /= u;
        mx /= u;
        if (mx < 0.0f || mn > float(grid[a])) {
            return false;
        }
        const float top = float(grid[a] - 1);
        inside = inside && mn >= 0.0f && mx < float(grid[a]);
        lo[a] = int(std::min(std::max(mn, 0.0f), top));
        hi[a] = int(std::min(std::max(mx, 0.0f), top));
    }
    return true;
}

template <typename SetCell>
void voxelizeTriangle(const zrmesh::Vector3& P, const zrmesh::Vector3& Q, const zrmesh::Vector3& R, float u,
                      const int grid[3], SetCell setCell)
{
    int lo[3];
    int hi[3];
    bool clampFree = true;
    const zrmesh::Vector3 corners[3] = {P, Q, R};
    if (!cellRange(corners, 3, u, grid, lo, hi, clampFree)) {
        return;
    }

    const int64_t row = grid[0];
    const int64_t layer = int64_t(grid[0]) * grid[1];
    if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2] && clampFree) {
        // The whole triangle lies in one cube, which it therefore touches.
        setCell(size_t(lo[0] + lo[1] * row + lo[2] * layer));
        return;
    }

    const zrmesh::Vector3 e[3] = {Q - P, R - Q, P - R};
    const zrmesh::Vector3* start[3] = {&P, &Q, &R};
    zrmesh::Vector3 n = e[0].crossProduct(e[1]);
    n.normalise();
    const zrmesh::Vector3 c(n.x > 0.0f ? u : 0.0f, n.y > 0.0f ? u : 0.0f, n.z > 0.0f ? u : 0.0f);
    const float d1 = n.dotProduct(c - P);
    const float d2 = n.dotProduct(zrmesh::Vector3(u, u, u) - c - P);

    const EdgeTest xy[3] = {EdgeTest(e[0].x, e[0].y, start[0]->x, start[0]->y, n.z < 0.0f, u),
                            EdgeTest(e[1].x, e[1].y, start[1]->x, start[1]->y, n.z < 0.0f, u),
                            EdgeTest(e[2].x, e[2].y, start[2]->x, start[2]->y, n.z < 0.0f, u)};
    const EdgeTest yz[3] = {EdgeTest(e[0].y, e[0].z, start[0]->y, start[0]->z, n.x < 0.0f, u),
                            EdgeTest(e[1].y, e[1].z, start[1]->y, start[1]->z, n.x < 0.0f, u),
                            EdgeTest(e[2].y, e[2].z, start[2]->y, start[2]->z, n.x < 0.0f, u)};
    const EdgeTest zx[3] = {EdgeTest(e[0].z, e[0].x, start[0]->z, start[0]->x, n.y < 0.0f, u),
                            EdgeTest(e[1].z, e[1].x, start[1]->z, start[1]->x, n.y < 0.0f, u),
                            EdgeTest(e[2].z, e[2].x, start[2]->z, start[2]->x, n.y < 0.0f, u)};

    for (int z = lo[2]; z <= hi[2]; ++z) {
        const float pz = float(z) * u;
        for (int y = lo[1]; y <= hi[1]; ++y) {
            const float py = float(y) * u;
            // The YZ edges do not depend on x: one test for the whole row.
            if (yz[0].outside(py, pz) || yz[1].outside(py, pz) || yz[2].outside(py, pz)) {
                continue;
            }
            for (int x = lo[0]; x <= hi[0]; ++x) {
                const float px = float(x) * u;
                const float np = n.x * px + n.y * py + n.z * pz;
                if ((np + d1) * (np + d2) > 0.0f) {
                    continue;
                }
                if (xy[0].outside(px, py) || xy[1].outside(px, py) || xy[2].outside(px, py) ||
                    zx[0].outside(pz, px) || zx[1].outside(pz, px) || zx[2].outside(pz, px)) {
                    continue;
                }
                setCell(size_t(x + y * row + z * layer));
            }
        }
    }
}

// A contour segment a -> b at one layer height: the cells of its box whose
// slab holds the height and that touch the closed half-plane to the left of
// the directed segment in each projection.
void voxelizeSegment(const zrmesh::Vector3& a, const zrmesh::Vector3& b, float u, const int grid[3],
                     std::vector<uint32_t>& words)
{
    int lo[3];
    int hi[3];
    bool inside = true;
    const zrmesh::Vector3 ends[2] = {a, b};
    if (!cellRange(ends, 2, u, grid, lo, hi, inside)) {
        return;
    }
    const zrmesh::Vector3 d = b - a;
    const EdgeTest xy(d.x, d.y, a.x, a.y, false, u);
    const EdgeTest yz(d.y, d.z, a.y, a.z, false, u);
    const EdgeTest zx(d.z, d.x, a.z, a.x, false, u);
    const int64_t row = grid[0];
    const int64_t layer = int64_t(grid[0]) * grid[1];
    for (int z = lo[2]; z <= hi[2]; ++z) {
        const float pz = float(z) * u;
        if ((pz - a.z) * (pz + u - a.z) > 0.0f) {
            continue;
        }
        for (int y = lo[1]; y <= hi[1]; ++y) {
            const float py = float(y) * u;
            if (yz.outside(py, pz)) {
                continue;
            }
            for (int x = lo[0]; x <= hi[0]; ++x) {
                const float px = float(x) * u;
                if (!xy.outside(px, py) && !zx.outside(pz, px)) {
                    CPUVoxelize::setBit(words, size_t(x + y * row + z * layer));
                }
            }
        }
    }
}

// A whole-numbered cell coordinate limited to [lo, hi] before it becomes
// an int.
int clampedCell(float v, int lo, int hi)
{
    return int(std::min(std::max(v, float(lo)), float(hi)));
}

size_t contourPoints(const zrmesh::slc_data_t& slc)
{
    size_t count = 0;
    for (const zrmesh::slc_layer_t& layer : slc.layers) {
        for (const zrmesh::slc_contour_t& contour : layer) {
            count += contour.size();
        }
    }
    return count;
}

// Every form: the grid, the first pass, then the second mesh (the model's
// supports) into the same grid. False when any step fails: a stopped first
// pass fails the form whatever the second would do.
template <typename FirstPass>
bool voxelizeForm(const char* what, const zrmesh::AABB& box, float voxelSize, PackItem& item, uint32_t count,
                  bool reportInitFailure, FirstPass firstPass, const std::shared_ptr<zrmesh::Mesh>& second,
                  const zrmesh::Matrix4& secondMatrix)
{
    bool ok = false;
    const bool ran = runGuarded(__FILE__, __LINE__, what, [&] {
        voxinfo_t info;
        if (!prepareGrid(box, voxelSize, item, count, info, reportInitFailure)) {
            return;
        }
        ok = firstPass(info);
        if (ok && second && !second->m_vertices.empty()) {
            ok = CPUVoxelize::voxelizeMeshSub(*second, toGridFrame(second->m_vertices, secondMatrix, box.min), info,
                                              item.bits);
        }
    });
    return ran && ok;
}

} // namespace

void CPUVoxelize::isForceStop(bool flag)
{
    std::printf("CPUVoxelize: Force stop----%d\n", flag ? 1 : 0);
    m_isCPUForceStop.store(flag);
}

bool CPUVoxelize::voxelizeMeshSub(const zrmesh::Mesh& mesh, const std::vector<zrmesh::Vector3>& vertices,
                                  const voxinfo_t& info, std::vector<uint32_t>& words)
{
    if (mesh.m_indices.empty()) {
        return true;
    }
    if (takeForceStop()) {
        std::printf("CPU Force Stop------1\n");
        return false;
    }
    const int grid[3] = {int(info.gridSize[0]), int(info.gridSize[1]), int(info.gridSize[2])};
    const float u = info.unit[0];
    const std::vector<uint32_t>& indices = mesh.m_indices;
    const size_t triangles = indices.size() / 3;
    const size_t vertexCount = vertices.size();
    uint32_t* cells = words.data();
    // Threads only OR bits into shared words, so the grid is the same
    // whatever the order; a relaxed read skips cells already set.
    zrmesh::parallelRanges(triangles, TRIANGLE_GRAIN, [&](size_t begin, size_t end) {
        auto setCell = [cells](size_t i) {
            uint32_t* word = cells + (i >> 5);
            const uint32_t mask = 1u << (31 - (i & 31));
            if ((__atomic_load_n(word, __ATOMIC_RELAXED) & mask) == 0u) {
                __atomic_fetch_or(word, mask, __ATOMIC_RELAXED);
            }
        };
        for (size_t t = begin; t < end; ++t) {
            const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
                continue; // a face naming a missing vertex covers nothing
            }
            voxelizeTriangle(vertices[a], vertices[b], vertices[c], u, grid, setCell);
        }
    });
    return true;
}

bool CPUVoxelize::voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                               const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item)
{
    return voxelizeMesh(mesh, matrix, nullptr, zrmesh::Matrix4::identity, box, voxelSize, item);
}

bool CPUVoxelize::voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                               const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                               const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item)
{
    if (!mesh || !item) {
        return false;
    }
    return voxelizeForm("voxelize mesh", box, voxelSize, *item, uint32_t(mesh->faceCount()), true,
                        [&](const voxinfo_t& info) {
                            return voxelizeMeshSub(*mesh, toGridFrame(mesh->m_vertices, matrix, box.min), info,
                                                   item->bits);
                        },
                        second, secondMatrix);
}

bool CPUVoxelize::voxelizeSlcDataSub(const zrmesh::slc_data_t& slc, const std::vector<zrmesh::slc_layer_t>& layers,
                                     const zrmesh::Matrix4& matrix, const zrmesh::Vector3& boxMin,
                                     const voxinfo_t& info, std::vector<uint32_t>& words)
{
    const int grid[3] = {int(info.gridSize[0]), int(info.gridSize[1]), int(info.gridSize[2])};
    const float u = info.unit[0];
    for (size_t li = 0; li < layers.size(); ++li) {
        // Layer heights as the record defines them; summing the thickness
        // would drift over thousands of layers.
        const float h = slc.firstZ + float(li) * slc.layerThickness;
        bool stopTested = false;
        for (const zrmesh::slc_contour_t& contour : layers[li]) {
            if (contour.size() < 2) {
                continue;
            }
            if (!stopTested) {
                stopTested = true;
                if (takeForceStop()) {
                    return false;
                }
            }
            zrmesh::Vector3 a = matrix * zrmesh::Vector3(contour[0].x, contour[0].y, h) - boxMin;
            for (size_t k = 0; k + 1 < contour.size(); ++k) {
                const zrmesh::Vector3 b = matrix * zrmesh::Vector3(contour[k + 1].x, contour[k + 1].y, h) - boxMin;
                voxelizeSegment(a, b, u, grid, words);
                a = b;
            }
        }
        if (li == 0 || li + 1 == layers.size()) {
            fillLayer(words, info, layers[li], matrix, boxMin, h);
        }
    }
    return true;
}

void CPUVoxelize::fillLayer(std::vector<uint32_t>& words, const voxinfo_t& info,
                            const zrmesh::slc_layer_t& contours, const zrmesh::Matrix4& matrix,
                            const zrmesh::Vector3& boxMin, float h)
{
    const float u = info.unit[0];
    const int gx = int(info.gridSize[0]), gy = int(info.gridSize[1]), gz = int(info.gridSize[2]);
    std::vector<std::vector<zrmesh::Vector2>> world(contours.size());
    std::vector<zrmesh::Vector2> lows(contours.size()), highs(contours.size());
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (size_t c = 0; c < contours.size(); ++c) {
        zrmesh::Vector2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        for (const zrmesh::Vector2& p : contours[c]) {
            const zrmesh::Vector3 q = matrix * zrmesh::Vector3(p.x, p.y, h);
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
                continue; // a broken point would poison the sort below
            }
            world[c].emplace_back(q.x, q.y);
            lo = zrmesh::Vector2(std::min(lo.x, q.x), std::min(lo.y, q.y));
            hi = zrmesh::Vector2(std::max(hi.x, q.x), std::max(hi.y, q.y));
        }
        lows[c] = lo;
        highs[c] = hi;
        minX = std::min(minX, lo.x);
        minY = std::min(minY, lo.y);
        maxX = std::max(maxX, hi.x);
        maxY = std::max(maxY, hi.y);
    }
    const float zw = (matrix * zrmesh::Vector3(0.0f, 0.0f, h)).z;
    if (minX > maxX || !std::isfinite(zw)) {
        return;
    }
    const int zi = clampedCell(std::floor((zw - boxMin.z) / u), 0, gz - 1);
    const int64_t layer = int64_t(gx) * gy;
    std::vector<zrmesh::Vector2> crossings;
    for (int64_t k = 1;; ++k) {
        const float y = minY + float(k) * u;
        if (!(y < maxY)) {
            break;
        }
        const int yi = clampedCell(std::floor((y - boxMin.y) / u), 0, gy);
        if (yi >= gy) {
            break; // rows only grow from here; a box not holding the layer ends the fill
        }
        crossings.clear();
        for (size_t c = 0; c < world.size(); ++c) {
            zrmesh::Math::intersect(zrmesh::Vector2(minX - u, y), zrmesh::Vector2(maxX + u, y), world[c], lows[c],
                                    highs[c], y, crossings);
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const zrmesh::Vector2& a, const zrmesh::Vector2& b) { return a.x < b.x; });
        if (crossings.size() % 2 != 0) {
            std::printf("points size error: %d\n", int(crossings.size()));
        }
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Clamped, so a box that does not hold the contours cannot
            // write past the grid.
            const int from = clampedCell(std::ceil((crossings[i].x - boxMin.x) / u), 0, gx);
            const int to = clampedCell(std::floor((crossings[i + 1].x - boxMin.x) / u), 0, gx);
            for (int x = from; x < to; ++x) {
                setBit(words, size_t(x + int64_t(yi) * gx + zi * layer));
            }
        }
    }
}

bool CPUVoxelize::voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                               const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item)
{
    return voxelizeMesh(slc, matrix, nullptr, zrmesh::Matrix4::identity, box, voxelSize, item);
}

bool CPUVoxelize::voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                               const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                               const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item)
{
    if (!slc || !item) {
        return false;
    }
    return voxelizeForm("voxelize contours", box, voxelSize, *item, uint32_t(contourPoints(*slc)), false,
                        [&](const voxinfo_t& info) {
                            return voxelizeSlcDataSub(*slc, slc->layers, matrix, box.min, info, item->bits);
                        },
                        second, secondMatrix);
}

} // namespace packing3D
