// Bores from arcs: every smooth piece of a feature line is tested as the rim
// of a bore; an accepted one gives an axis and its wall faces.
#include <algorithm>
#include <cmath>

#include "zrmesh/Parallel.h"
#include "holes/FaceGrowth.h"
#include "holes/HoleTools.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/MeshUtils.h"

namespace zrmesh {

using holes::strictAt;

namespace {

constexpr float kMinArcAngle = 0.61086524f; // 35 degrees

bool acceptableCircle(bool closed, float radius, float err, float angle)
{
    return closed || (radius < 10.0f && static_cast<double>(err) < 0.01 && angle > kMinArcAngle);
}

struct Circle {
    Vector3 center;
    float radius = 0.0f;
    float err = 0.0f;
    float angle = 0.0f;
};

// Fits a circle to the points seen along dir; the centre comes back in the
// model frame.
bool circleAlong(const std::vector<Vector3>& points, const Vector3& dir, Circle& circle)
{
    Matrix3 m;
    m.makeupMatrix(dir, Vector3::unitZ);
    std::vector<Vector3> rotated(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        rotated[k] = m * points[k];
    }
    Vector3 c;
    if (!MeshHole::fitCircle(rotated, c, circle.radius, circle.err, circle.angle)) {
        return false;
    }
    circle.center = m.inverse(0.001f) * c;
    return true;
}

// One arc's test, step by step; returns false as soon as the arc is out.
class ArcTest {
public:
    // A smooth region whose projected area weighs an axis; worked out after
    // all arcs, as nothing before the averaging reads it.
    struct PendingArea {
        size_t axis;
        int32_t seed;
        Vector3 dir;
    };

    ArcTest(MeshHole& hole, size_t index, int count, std::vector<PendingArea>& areas)
        : m_hole(hole), m_arc(hole.arcs[index]), m_index(index), m_count(count), m_areas(areas)
    {
    }

    bool run();

private:
    const Vector3& pos(int32_t v) const { return m_hole.vertices[static_cast<size_t>(v)]; }
    const Vector3& normal(int32_t face) const { return m_hole.faceNormals[static_cast<size_t>(face)]; }
    int32_t left(int32_t a, int32_t b) const { return m_hole.edgeFaceMap.at(a, b); }
    int32_t right(int32_t a, int32_t b) const { return m_hole.edgeFaceMap.at(b, a); }
    void faceSides(const MeshHole::VertexLoop& chain, std::vector<int32_t>& s1, std::vector<int32_t>& s2) const;
    void extendChain(MeshHole::VertexLoop& chain) const;
    // Where the axis's weight comes from: false when the faces beside the
    // rim are not all parallel (the weight is then 0).
    bool areaSeed(int32_t& seed, Vector3& dir) const;
    void growWall(const std::vector<int32_t>& s1, const std::vector<int32_t>& s2, const Vector3& center,
                  const Vector3& dir);

    MeshHole& m_hole;
    MeshHole::VertexLoop& m_arc;
    size_t m_index;
    int m_count;
    std::vector<PendingArea>& m_areas;
};

void ArcTest::faceSides(const MeshHole::VertexLoop& chain, std::vector<int32_t>& s1, std::vector<int32_t>& s2) const
{
    s1.clear();
    s2.clear();
    for (size_t k = 1; k < chain.size(); ++k) {
        s1.push_back(left(chain[k - 1], chain[k]));
        s2.push_back(right(chain[k - 1], chain[k]));
    }
    for (std::vector<int32_t>* side : {&s1, &s2}) {
        std::sort(side->begin(), side->end());
        side->erase(std::unique(side->begin(), side->end()), side->end());
    }
}

void ArcTest::extendChain(MeshHole::VertexLoop& chain) const
{
    while (chain.size() < 1001) {
        int32_t a = chain[chain.size() - 2];
        int32_t b = chain.back();
        int32_t out[2] = {-1, -1};
        int32_t found = 2;
        m_hole.findNextV(a, b, out, found);
        if (found == 0) {
            return;
        }
        if (found == 1) {
            chain.push_back(out[0]);
        } else {
            int32_t x = -1;
            int32_t more = 1;
            m_hole.findNextV(out[0], out[1], &x, more);
            if (more == 0) {
                more = 1;
                m_hole.findNextV(out[1], b, &x, more);
            }
            if (more == 0) {
                chain.push_back(out[0]);
                return;
            }
            // Over a pair of coincident vertices where the line runs on
            // straight, step to the far one.
            Vector3 d1 = pos(b) - pos(a);
            Vector3 d2 = pos(x) - pos(out[1]);
            d1.normalise();
            d2.normalise();
            if (static_cast<double>(pos(b).distance(pos(out[1]))) < 0.0001 &&
                std::fabs(static_cast<double>(d1.dotProduct(d2)) - 1.0) < 0.01) {
                chain.push_back(out[1]);
                chain.push_back(x);
            } else {
                chain.push_back(out[0]);
            }
        }
        if (chain.back() == chain.front()) {
            return;
        }
    }
}

bool ArcTest::areaSeed(int32_t& seed, Vector3& dir) const
{
    const size_t n = m_arc.size();
    std::vector<Vector3> normals;
    for (size_t k = 1; k < n; ++k) {
        normals.push_back(normal(right(m_arc[k - 1], m_arc[k])));
    }
    for (const Vector3& nk : normals) {
        if (static_cast<double>(nk.dotProduct(normals[0])) < 0.99) {
            return false;
        }
    }
    seed = right(m_arc[0], m_arc[1]);
    dir = normals[0];
    return true;
}

void ArcTest::growWall(const std::vector<int32_t>& s1, const std::vector<int32_t>& s2, const Vector3& center,
                       const Vector3& dir)
{
    holes::WorkerScratch& scratch = m_hole.scratch().worker(0);
    holes::FaceCollector wall(scratch.faces);
    for (int32_t f : s1) {
        wall.insert(f);
    }
    auto take = [&](int32_t f, int32_t g) {
        const Vector3& ng = normal(g);
        return !m_hole.isOutCylinderFace(center, dir, g, 0.5f) && std::fabs(dir.dotProduct(ng)) < 0.05f &&
               static_cast<double>(ng.dotProduct(normal(f))) > 0.8;
    };
    holes::growRings(holes::faceInfo(m_hole), scratch.faces, s2, s1, wall, take,
                     [](const std::vector<int32_t>& next, int, bool grew) { return !next.empty() && grew; });
    std::vector<int32_t> faces = wall.sorted();
    m_hole.linkHoleFaces.insert(faces.begin(), faces.end());
}

bool ArcTest::run()
{
    const size_t n = m_arc.size();
    if (n < 3) {
        return false;
    }
    const bool closed = m_arc.front() == m_arc.back();
    std::vector<Vector3> points(n);
    for (size_t k = 0; k < n; ++k) {
        points[k] = pos(m_arc[k]);
    }

    // Plane and a first circle in it. A singular circle fit leaves nothing
    // to test, closed arc or not.
    Vector3 n1;
    if (!MeshHole::fitPlane(points, n1)) {
        return false;
    }
    Circle first;
    if (!circleAlong(points, n1, first) || !acceptableCircle(closed, first.radius, first.err, first.angle)) {
        return false;
    }
    const Vector3 c1 = first.center;

    // Faces beside the arc must not look away from its axis.
    for (size_t k = 1; k < n; ++k) {
        Vector3 radial = holes::radialDirection(pos(m_arc[k - 1]), c1, n1);
        if (static_cast<double>(normal(left(m_arc[k - 1], m_arc[k])).dotProduct(radial)) > 0.9 ||
            static_cast<double>(normal(right(m_arc[k - 1], m_arc[k])).dotProduct(radial)) > 0.9) {
            return false;
        }
    }

    // The face that looks at the axis goes on the arc's left.
    const int32_t f0 = left(m_arc[0], m_arc[1]);
    if (static_cast<double>(normal(right(m_arc[0], m_arc[1])).dotProduct(holes::radialDirection(pos(m_arc[0]), c1, n1))) <
        -0.6) {
        std::reverse(m_arc.begin(), m_arc.end());
    }

    const int32_t t = m_arc[0];
    const int32_t o = m_arc[1];
    const int32_t fr = right(t, o);
    const int32_t lastRight = m_hole.edgeFaceMap.at(m_arc[n - 1], m_arc[n - 2]);
    const int32_t midRight = m_hole.edgeFaceMap.at(m_arc[n / 2], m_arc[n / 2 - 1]);
    const int32_t fe = closed ? midRight : lastRight;
    Vector3 dir;
    if (static_cast<double>(normal(fr).dotProduct(normal(fe))) > 0.98) {
        for (size_t k = 1; k < n; ++k) {
            dir += normal(right(m_arc[k - 1], m_arc[k]));
        }
        dir.normalise();
    } else {
        dir = normal(left(t, o)).crossProduct(normal(left(m_arc[n - 2], m_arc[n - 1])));
        dir.normalise();
        if (normal(fr).dotProduct(dir) < 0.0f) {
            dir = -dir;
        }
    }

    Circle second;
    if (!circleAlong(points, dir, second) || !acceptableCircle(closed, second.radius, second.err, second.angle)) {
        return false;
    }
    const Vector3 c2 = second.center;
    float radius = second.radius;

    if (!closed && m_hole.linkHoleFaces.count(left(m_arc[0], m_arc[1])) != 0) {
        return false;
    }

    MeshHole::VertexLoop chain(m_arc);
    if (!closed) {
        extendChain(chain);
    }
    if (m_hole.edgeFaceMap.contains(chain.front(), chain.back())) {
        chain.push_back(chain.front());
    }
    std::vector<int32_t> s1, s2;
    faceSides(chain, s1, s2);
    if (chain.front() != chain.back()) {
        return false;
    }

    MeshHole::Cylinder cylinder;
    holes::WorkerScratch& scratch = m_hole.scratch().worker(0);
    bool fitted = holes::fitFacesByCylinder(m_hole, scratch, s1, cylinder);
    if (!fitted || cylinder.maxErr > 0.5f) {
        if (fitted) {
            MeshUtils::printLog(__FILE__, __LINE__, "fit cylinder maxErr: %f, i = %d\n", cylinder.maxErr,
                                static_cast<int>(m_index));
        }
        if (!closed) {
            faceSides(m_arc, s1, s2);
            fitted = holes::fitFacesByCylinder(m_hole, scratch, s1, cylinder);
        }
    }
    // A singular circle in the cylinder fit leaves no radius or error.
    if (!fitted || static_cast<double>(cylinder.radius) < 0.2) {
        return false;
    }
    const Vector3 fittedDir = cylinder.dir;
    dir = fittedDir.dotProduct(dir) > 0.0f ? fittedDir : -fittedDir;
    radius = cylinder.radius;
    if (closed) {
        if (cylinder.maxErr > 0.5f && static_cast<double>(first.err) < 0.05) {
            dir = n1;
            radius = first.radius;
        } else if (cylinder.maxErr > 4.0f && first.err > 1.0f) {
            return false;
        }
    }

    if (m_hole.isOutCylinderFace(cylinder.center, dir, f0, 0.5f)) {
        return false;
    }

    float dirDot = fittedDir.dotProduct(n1);
    MeshUtils::printLog(__FILE__, __LINE__, "count = %d, i = %d, dir_dot = %f, fit_error = %f\n", m_count,
                        static_cast<int>(m_index), dirDot, cylinder.maxErr);
    if (std::fabs(static_cast<double>(dirDot)) < 0.01) {
        // The axis lies in the rim's plane: take the plane's normal.
        dir = n1.dotProduct(normal(s1.front())) > 0.0f ? n1 : -n1;
        radius = first.radius;
    }

    if (!closed && !(m_hole.isLoopAroundAxis(chain, c2, dir) || m_hole.isHoleAxis(c2, dir, chain))) {
        return false;
    }

    MeshHole::Axis axis;
    axis.center = c2;
    axis.dir = dir;
    axis.radius = radius;
    PendingArea pending{m_hole.linkAxes.size(), -1, Vector3()};
    if (areaSeed(pending.seed, pending.dir)) {
        m_areas.push_back(pending);
    }
    m_hole.linkAxes.push_back(axis);

    growWall(s1, s2, c2, dir);
    return true;
}

} // namespace

void MeshHole::processLinks()
{
    int count = 0;
    std::vector<ArcTest::PendingArea> areas;
    for (size_t i = 0; i < arcs.size(); ++i) {
        if (ArcTest(*this, i, count, areas).run()) {
            ++count;
        }
    }
    MeshUtils::printLog(__FILE__, __LINE__, "count = %d\n", count);

    // Smooth growth from one face reaches exactly the rest of its smooth
    // region, the seed aside. Rims on one surface share that region, so each
    // is grown once; every axis then adds up its region without its seed.
    holes::faceInfo(*this);
    std::vector<std::vector<int32_t>> regions;
    std::vector<size_t> regionOf(areas.size());
    for (size_t k = 0; k < areas.size(); ++k) {
        size_t r = 0;
        while (r < regions.size() && !std::binary_search(regions[r].begin(), regions[r].end(), areas[k].seed)) {
            ++r;
        }
        if (r == regions.size()) {
            holes::WorkerScratch& s = scratch().worker(0);
            holes::FaceCollector region(s.faces);
            holes::growByContinuity(*this, s, areas[k].seed, region, 0.99f);
            region.insert(areas[k].seed);
            regions.push_back(region.sorted());
        }
        regionOf[k] = r;
    }
    const unsigned workers = areas.size() > 1 ? std::min<unsigned>(threadCount(), static_cast<unsigned>(areas.size())) : 1;
    parallelTasks(areas.size(), workers, [&](size_t k, unsigned) {
        linkAxes[areas[k].axis].area = holes::projectArea(*this, regions[regionOf[k]], areas[k].dir, areas[k].seed);
    });
    calcLinkAxisAveDir();
}

int32_t MeshHole::getThirdV(int32_t face, int32_t a, int32_t b) const
{
    int32_t x, y, z;
    holes::faceCorners(indices, face, x, y, z);
    return static_cast<int32_t>(static_cast<int64_t>(x) + y + z - a - b);
}

void MeshHole::findNextV(int32_t a, int32_t b, int32_t* out, int32_t& n) const
{
    const std::vector<int32_t>& list = strictAt(fullPtToLineMap, b);
    if (list.size() == 1) {
        n = 0;
        return;
    }
    std::set<int32_t> neighbours;
    for (int32_t line : list) {
        const Line& l = lines[static_cast<size_t>(line)];
        neighbours.insert(b == l.start ? l.end : l.start);
    }
    const size_t c = neighbours.size();
    const int32_t wanted = n;
    int32_t found = 0;
    // Twice round b's fan is enough on any mesh whose winding agrees; where
    // it does not, the turn may never come back.
    int32_t steps = 2 * edgeFaceMap.outDegree(b) + 2;
    for (int32_t f = edgeFaceMap.find(a, b); f >= 0 && steps-- > 0; f = edgeFaceMap.find(a, b)) {
        a = getThirdV(f, a, b);
        if (neighbours.count(a) != 0) {
            out[found++] = a;
            if (found == wanted || c == 2) {
                break;
            }
        }
    }
    n = found;
}

} // namespace zrmesh
