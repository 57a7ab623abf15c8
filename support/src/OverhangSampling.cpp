// Support paths from tip vertices, ridge polylines and face regions.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "zrmesh/Parallel.h"
#include "TMesh.h"
#include "support/IntPoint.h"

namespace support {

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Lattice coordinates beyond this stop advancing in single precision.
constexpr float kLatticeLimit = 1.0e6f;
// Cap on lattice steps per axis for one face; a wider bounding box skips the loops and falls back
// to the centroid.
constexpr double kMaxLatticeSteps = 100000.0;

Matrix4 translation(const Vector3& t)
{
    Matrix4 m;
    m[0][3] = t.x;
    m[1][3] = t.y;
    m[2][3] = t.z;
    return m;
}

// Cross product of the edge a to b and the line a to p: positive with p on the left, negative on
// the right, zero on the edge's line. With a (0,0), b (2,0) and p (1,1) it gives 2.
float edgeSide(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

} // namespace

SupportPath TMesh::makePath(const Vector3& p, const Vector3& normal) const
{
    SupportPath path;
    // Adding 0.5 before truncation picks the nearest layer for heights from zero up: z 0.26 with
    // layers of 0.1 gives 3.1, so layer 3.
    const int32_t layer = truncToInt32(double(p.z / param.layerHeight) + 0.5);
    path.points.emplace_back(ClipperLib::IntPoint(mmToUnits(double(p.x)), mmToUnits(double(p.y))), layer);
    path.normal = normal;
    // filterSupportPath matches this id against the chosen models, and generatePillarSupport uses
    // it as an index into its result.
    path.id = modelIndex;
    return path;
}

void TMesh::addOverhangVertices(std::vector<SupportPath>& paths) const
{
    for (int32_t v : overhangVertices) paths.push_back(makePath(vertices[v], Vector3::negativeUnitZ));
}

void TMesh::sampleOverhangEdges(std::vector<SupportPath>& paths) const
{
    std::vector<Vector3> positions, samples;
    for (const std::vector<int32_t>& line : overhangLines) {
        positions.clear();
        for (int32_t v : line) positions.push_back(vertices[v]);
        samplePolyline(positions, spacing, samples);
        for (const Vector3& s : samples) {
            if (param.bottomSupport && s.z > bottomZLimit) continue;
            paths.push_back(makePath(s, Vector3::negativeUnitZ));
        }
    }
}

// Rounds length / spacing to a whole count and fits the step to it. Length 10 with spacing 3 gives
// 3 samples 3.33 apart: at 1.67, 5 and 8.33 on an open line, at 0, 3.33 and 6.67 on a closed one.
void TMesh::samplePolyline(const std::vector<Vector3>& p, float spacing, std::vector<Vector3>& out)
{
    out.clear();
    const size_t n = p.size();
    if (n < 2 || !(spacing > 0.0f)) return;
    std::vector<float> s(n - 1), c(n, 0.0f);
    for (size_t i = 0; i + 1 < n; ++i) {
        // Length is measured in XY only, so a vertical segment counts as zero and takes no sample.
        s[i] = std::sqrt((p[i].x - p[i + 1].x) * (p[i].x - p[i + 1].x) + (p[i].y - p[i + 1].y) * (p[i].y - p[i + 1].y));
        c[i + 1] = c[i] + s[i];
    }
    const float length = c[n - 1];
    if (!std::isfinite(length)) return;
    const int64_t m = truncToInt64(double(length / spacing) + 0.5);
    if (m <= 0) return;
    const float step = length / float(m);
    const bool closed = p.front() == p.back();
    // A closed line starts on its joint and stops a step before coming back to it; an open one
    // keeps half a step free at both ends.
    float t = closed ? 0.0f : 0.5f * step;
    size_t seg = 0;
    out.reserve(size_t(m));
    for (int64_t j = 0; j < m && t < length; ++j, t += step) {
        while (seg + 1 < n && !(c[seg] <= t && t < c[seg + 1])) ++seg;
        if (seg + 1 >= n) break;
        // The divisor is not zero, because the half-open search above cannot stop on a segment
        // whose two c values are equal.
        out.push_back(p[seg] + (p[seg + 1] - p[seg]) * ((t - c[seg]) / s[seg]));
    }
}

void TMesh::sampleOverhangFaces(std::vector<SupportPath>& paths) const
{
    std::vector<FaceRegion> regions;
    splitFaceRegions(regions);
    std::vector<std::vector<SupportPath>> found(regions.size());
    // Regions are independent: sampled on worker threads, joined in order.
    zrmesh::parallelFor(regions.size(), [&](size_t r) {
        FaceRegion& region = regions[r];
        std::vector<HEdge> border;
        removeSupportedFace(region, &border);
        if (region.size() <= 4) removeSlenderRegion(region);
        if (region.empty()) return;
        SampleGrid grid;
        sampleFaceRegion(region, grid);
        selectSamplePtDirectly(region, grid, found[r], nullptr, std::move(border));
        // Swapping with an empty region gives its memory back now instead of when all regions are
        // finished.
        FaceRegion().swap(region);
    });
    for (std::vector<SupportPath>& list : found)
        paths.insert(paths.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

// Lays a square lattice over the flattened face and appends the points inside it, or else the
// centroid, so out grows by at least one. Lattice points are multiples of latticeStep from
// gridOrigin, so faces with the same normal share one lattice.
void TMesh::latticeOfFace(int32_t f, std::vector<SamplePtInfo>& out) const
{
    const float step = latticeStep;
    const Vector3& P0 = vertices[corner(f, 0)];
    const Vector3& P1 = vertices[corner(f, 1)];
    const Vector3& P2 = vertices[corner(f, 2)];
    // The frame in which the face lies flat.
    zrmesh::Matrix3 r;
    r.makeupMatrix(normals[f], Vector3::negativeUnitZ);
    const Matrix4 m = Matrix4(r) * translation(-gridOrigin);
    const Matrix4 back = m.inverse();
    const Vector3 q0 = m * P0, q1 = m * P1, q2 = m * P2;
    const float minX = std::min(q0.x, std::min(q1.x, q2.x)), maxX = std::max(q0.x, std::max(q1.x, q2.x));
    const float minY = std::min(q0.y, std::min(q1.y, q2.y)), maxY = std::max(q0.y, std::max(q1.y, q2.y));
    const size_t before = out.size();
    const bool usable = std::fabs(minX) < kLatticeLimit && std::fabs(maxX) < kLatticeLimit &&
                        std::fabs(minY) < kLatticeLimit && std::fabs(maxY) < kLatticeLimit &&
                        double(maxX - minX) / step < kMaxLatticeSteps && double(maxY - minY) / step < kMaxLatticeSteps;
    if (usable) {
        // Truncation starts on a multiple of step without missing one inside the box: with step
        // 0.5, 1.3 gives 1.0 and -1.3 gives -1.0. The extra step on x1 and y1 covers the far side.
        const float x0 = float(truncToInt32(minX / step)) * step;
        const float x1 = float(truncToInt32(maxX / step)) * step + step;
        const float y0 = float(truncToInt32(minY / step)) * step;
        const float y1 = float(truncToInt32(maxY / step)) * step + step;
        for (float x = x0; x <= x1; x += step) {
            for (float y = y0; y <= y1; y += step) {
                const float d0 = edgeSide(q0.x, q0.y, q1.x, q1.y, x, y);
                const float d1 = edgeSide(q1.x, q1.y, q2.x, q2.y, x, y);
                const float d2 = edgeSide(q2.x, q2.y, q0.x, q0.y, x, y);
                // Strictly inside: a point on an edge belongs to no face.
                if (!((d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0))) continue;
                const Vector3 p = back * Vector3(x, y, q0.z);
                if (param.bottomSupport && p.z > bottomZLimit) continue;
                SamplePtInfo s;
                s.pos = p;
                s.idx = f;
                out.push_back(s);
            }
        }
    }
    if (out.size() == before) {
        // A small face between the lattice points keeps its centroid.
        SamplePtInfo s;
        s.pos = (P0 + P1 + P2) * 0.33333334f;
        s.idx = f;
        out.push_back(s);
    }
}

void TMesh::sampleFaceRegion(const FaceRegion& region, SampleGrid& grid) const
{
    // The faces' lattices in parallel, entered in face order.
    constexpr size_t kFaces = 4096;
    // Rounds up: 5000 faces make 2 chunks, an empty region none.
    const size_t chunks = (region.size() + kFaces - 1) / kFaces;
    std::vector<std::vector<SamplePtInfo>> lattices(chunks);
    // Running totals per chunk: faces giving 3, 1 and 2 samples record 3, 4 and 6, so the loop
    // below knows where each face's samples stop.
    std::vector<std::vector<uint32_t>> ends(chunks);
    zrmesh::parallelFor(chunks, [&](size_t c) {
        const size_t last = std::min(region.size(), (c + 1) * kFaces);
        for (size_t i = c * kFaces; i < last; ++i) {
            latticeOfFace(region[i], lattices[c]);
            ends[c].push_back(uint32_t(lattices[c].size()));
        }
    });
    // Shared by all chunks, so a vertex met through several faces enters the grid once, with the
    // first face's index.
    std::unordered_set<int32_t> poles;
    for (size_t c = 0; c < chunks; ++c) {
        size_t k = 0;
        for (size_t i = c * kFaces, e = 0; e < ends[c].size(); ++i, ++e) {
            const int32_t f = region[i];
            for (; k < ends[c][e]; ++k) grid.insert(toGridPt(lattices[c][k].pos), lattices[c][k]);
            // The apex of a cone or a densely meshed pole keeps a candidate.
            for (int j = 0; j < 3; ++j) {
                const int32_t v = corner(f, j);
                if (neighbourCount[v] <= 15 || !poles.insert(v).second) continue;
                SamplePtInfo s;
                s.pos = vertices[v];
                s.idx = f;
                grid.insert(toGridPt(s.pos), s);
            }
        }
    }
}

// s.idx selects the face whose normal the path takes, where vertex and edge paths point straight
// down.
void TMesh::addSampleToSupport(const std::vector<SamplePtInfo>& samples, std::vector<SupportPath>& paths) const
{
    for (const SamplePtInfo& s : samples) paths.push_back(makePath(s.pos, normals[s.idx]));
}

} // namespace support
