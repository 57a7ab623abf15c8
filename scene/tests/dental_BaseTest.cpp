/*
 * Builds bases under synthetic dental scans and checks the resulting solids by position, counts
 * and closedness. Most tests go through a small helper that runs the base maker on one scan and
 * collects its outputs. Others call the model-level function, which takes a list of models and
 * fills parallel lists of sources, results, centres, directions and open flags. The scans have
 * known rims and heights, so expected planes, centres and triangle counts can be worked out by
 * hand. The last test covers the separate question of whether a mesh already stands on a flat
 * area.
 */
#include <cfloat>

#include <gtest/gtest.h>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Matrix4.h>

#include "DentalScans.h"
#include "TestMeshes.h"
#include "graph/DentalBase.h"
#include "graph/DentalMakeBase.h"
#include "graph/MeshModel.h"
#include "graph/SlcModel.h"

namespace {

using graph::DentalBaseParam;
using graph::DentalMakeBase;
using zrmesh::Mesh;
using zrmesh::Vector3;

// A hole position of 2 puts the base below the scan, 1 above it, and 0 lets the maker choose the
// side. The height is the distance from the scan's outermost point to the base plane, not from its
// rim.
DentalBaseParam request(int holePosition, bool smooth = false, float height = 10.0f)
{
    DentalBaseParam p;
    p.height = height;
    p.holePosition = holePosition;
    p.smooth = smooth;
    return p;
}

// Collects the output arguments of one run. The mesh is allocated up front because the maker fills
// an existing one.
struct Built {
    bool made = false;
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    Vector3 centre, direction;
    bool open = false;
};

Built build(const std::shared_ptr<Mesh>& scan, const DentalBaseParam& param,
            const zrmesh::Matrix4& m = zrmesh::Matrix4::identity)
{
    Built b;
    DentalMakeBase maker;
    b.made = maker.makeBase({scan, m}, param, b.mesh, b.centre, b.direction, b.open);
    return b;
}

// True when every edge is shared by two facets that run along it in opposite directions, which is
// what makes a volume well defined.
bool closedAndOriented(const Mesh& m)
{
    zrmesh::HalfEdgeMesh he(m.m_vertices, m.m_indices);
    return he.isClosedAndOriented();
}

// The limit applies to the length of the rim and includes 25 mm itself: four sides of 6.225 mm
// give 24.9 and no base, four of 6.25 give 25 and a base.
TEST(DentalBase, RimsUnder25mmGetNoBase)
{
    struct Case {
        const char* name;
        float side; // a square rim of four times this
        bool made;
    };
    const Case cases[] = {{"24.9 mm", 6.225f, false}, {"25 mm", 6.25f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = dentalscan::scan(dentalscan::square(c.side, 5), Vector3(), 3.0f, 3);
        // A copy taken before the run, to show that the maker writes its result elsewhere and
        // leaves the scan's vertices alone.
        const std::vector<Vector3> source = scan->m_vertices;
        Built b = build(scan, request(2));
        EXPECT_EQ(b.made, c.made);
        EXPECT_EQ(b.mesh->m_indices.empty(), !c.made);
        EXPECT_EQ(scan->m_vertices, source);

        graph::ModelPtrs old, made;
        std::vector<Vector3> centres, directions;
        std::vector<bool> open;
        auto model = std::make_shared<graph::MeshModel>(scan);
        // The return value is 0 in both cases, so a rim that is too short is not an error: the
        // model is just missing from the output lists. Those lists must stay equally long, since
        // one index addresses all of them.
        EXPECT_EQ(graph::generateDentalBase({model}, old, made, centres, directions, open, request(2), nullptr,
                                            nullptr),
                  0);
        EXPECT_EQ(made.size(), c.made ? 1u : 0u);
        EXPECT_EQ(old.size(), made.size());
        EXPECT_EQ(centres.size(), made.size());
        EXPECT_EQ(directions.size(), made.size());
        EXPECT_EQ(open.size(), made.size());
    }
}

TEST(DentalBase, PlaneLiesHeightBeyondTheScan)
{
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> scan;
        int holePosition;
        float plane;
        Vector3 direction;
    };
    // Heights 0 to 20 on the platform centre.
    auto dome = [] { return dentalscan::scan(dentalscan::polygon(32, 12.0f), Vector3(), 20.0f, 5); };
    // The rim lies at height 20 and the surface hangs down to 0, the mirror image of the dome,
    // whose rim is at the bottom.
    auto hanging = [] { return dentalscan::scan(dentalscan::polygon(32, 12.0f), Vector3(0, 0, 20), -20.0f, 5); };
    // Both shapes span heights 0 to 20, so a 10 mm base ends at -10 below or at 30 above. With
    // position 0 the side where the rim lies decides, which is why the hanging scan gets its base
    // on top.
    const Case cases[] = {
        {"bottom", dome(), 2, -10.0f, Vector3(0, 0, -1)},
        {"top", dome(), 1, 30.0f, Vector3(0, 0, 1)},
        {"detected below a dome", dome(), 0, -10.0f, Vector3(0, 0, -1)},
        {"detected above a hanging scan", hanging(), 0, 30.0f, Vector3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b = build(c.scan, request(c.holePosition));
        ASSERT_TRUE(b.made);
        EXPECT_EQ(b.direction, c.direction);
        EXPECT_NEAR(b.centre.x, 0.0f, 1e-4f);
        EXPECT_NEAR(b.centre.y, 0.0f, 1e-4f);
        // Compared exactly, while x and y get a tolerance because they are averaged over the rim
        // and pick up rounding.
        EXPECT_EQ(b.centre.z, c.plane);
        // Brings the box up to date with the finished vertices before its extent is read.
        b.mesh->updateBoundingBox();
        EXPECT_EQ(c.direction.z < 0 ? b.mesh->m_boundingBox.min.z : b.mesh->m_boundingBox.max.z, c.plane);
        // Every vertex past the scan is on the plane.
        const size_t scanVertices = c.scan->m_vertices.size();
        // The result starts with the scan's own vertices in their old order and the new ones
        // follow, so everything from this index on was made for the base.
        for (size_t i = scanVertices; i < b.mesh->m_vertices.size(); ++i) EXPECT_EQ(b.mesh->m_vertices[i].z, c.plane);
    }
}

TEST(DentalBase, TwoWallTrianglesPerRimEdgeAndACap)
{
    // With 40 rim vertices the base adds 40 vertices, 80 wall triangles and 38 for the cap.
    const int n = 40;
    // A rim already at the base height still gets a ring of its own.
    for (float height : {10.0f, 0.0f}) {
        SCOPED_TRACE(height);
        auto scan = dentalscan::scan(dentalscan::polygon(n, 12.0f), Vector3(), 20.0f, 4);
        // At height 0 the plane passes through the rim itself and the walls have no height. The
        // counts must still hold, so the new ring may not be merged with the rim.
        Built b = build(scan, request(2, false, height));
        ASSERT_TRUE(b.made);
        EXPECT_EQ(b.mesh->m_vertices.size(), scan->m_vertices.size() + n);
        // A convex ring: n - 2 cap triangles without new vertices.
        EXPECT_EQ(b.mesh->faceCount(), scan->faceCount() + 2 * n + (n - 2));
        EXPECT_TRUE(closedAndOriented(*b.mesh));
        // A closed mesh could still be inside out; a positive volume shows that its facets face
        // outwards.
        EXPECT_GT(b.mesh->calcVolume(), 0.0f);
        EXPECT_FALSE(b.open);
    }
}

// One scan with two separate rims gets one plane and one centre, but each rim has its own walls
// and cap.
TEST(DentalBase, TwoRimsShareOnePlaneAndOneCentre)
{
    auto scan = std::make_shared<Mesh>("jaw");
    dentalscan::addScan(*scan, dentalscan::polygon(20, 6.0f), Vector3(-20, 4, 3), 8.0f, 3);
    // This larger part reaches down to 0 and the other one only to 3, so this one sets the plane
    // at 0 - 10 = -10.
    dentalscan::addScan(*scan, dentalscan::polygon(30, 9.0f), Vector3(20, 0, 0), 20.0f, 3);
    Built b = build(scan, request(2));
    ASSERT_TRUE(b.made);
    EXPECT_TRUE(closedAndOriented(*b.mesh));
    // The plane is 10 below the lowest point of both; the centre is the mean
    // of all 50 rim vertices.
    EXPECT_EQ(b.centre.z, -10.0f);
    // The mean goes by vertices and not by rims: (20 * -20 + 30 * 20) / 50 = 4. Averaging the two
    // rim centres would give 0.
    EXPECT_NEAR(b.centre.x, (20 * -20.0f + 30 * 20.0f) / 50.0f, 1e-3f);
    EXPECT_NEAR(b.centre.y, (20 * 4.0f) / 50.0f, 1e-3f);
    for (size_t i = scan->m_vertices.size(); i < b.mesh->m_vertices.size(); ++i)
        EXPECT_EQ(b.mesh->m_vertices[i].z, -10.0f);
    // Walls and cap come to 40 + 18 triangles for the small rim and 60 + 28 for the large one, 146
    // in all.
    EXPECT_EQ(b.mesh->faceCount(), scan->faceCount() + (2 * 20 + 18) + (2 * 30 + 28));
}

// The long rim gets its base, but the hole at the top is below the 25 mm limit and is left as it
// is. The run still succeeds and reports the result as open.
TEST(DentalBase, ShortRimStaysOpen)
{
    const int n = 24;
    auto scan = dentalscan::scan(dentalscan::polygon(n, 12.0f), Vector3(), 10.0f, 8);
    // The fan around the top leaves a rim of about 9.4 mm.
    dentalscan::openTop(*scan, n);
    Built b = build(scan, request(2));
    ASSERT_TRUE(b.made);
    EXPECT_TRUE(b.open);
    EXPECT_FALSE(closedAndOriented(*b.mesh));

    graph::ModelPtrs old, made;
    std::vector<Vector3> centres, directions;
    std::vector<bool> open;
    auto model = std::make_shared<graph::MeshModel>(scan);
    ASSERT_EQ(graph::generateDentalBase({model}, old, made, centres, directions, open, request(2), nullptr, nullptr),
              0);
    ASSERT_EQ(made.size(), 1u);
    // An open result is marked with check state 1, where the closed one in the next test gets 2.
    EXPECT_EQ(std::static_pointer_cast<graph::MeshModel>(made[0])->meshCheckState(), 1);
    EXPECT_EQ(open, std::vector<bool>{true});
}

// Follows names, placement and state through a run over mixed models. Of the three inputs only the
// jaw has a rim to build on, so it alone appears in the lists.
TEST(DentalBase, ModelsAndNames)
{
    auto scan = dentalscan::scan(dentalscan::polygon(32, 12.0f), Vector3(), 20.0f, 5);
    auto jaw = std::make_shared<graph::MeshModel>(scan);
    jaw->setSequence(1);
    zrmesh::Matrix4 lift = zrmesh::Matrix4::identity;
    // Row 0, column 3 holds the x translation, so the jaw sits 30 mm to the right of its own mesh
    // coordinates.
    lift[0][3] = 30.0f;
    jaw->setTransformedMatrix(lift);
    auto closed = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(10, 10, 10)));
    closed->setName("closed");
    closed->setSequence(2);
    auto slc = std::make_shared<graph::SlcModel>();

    graph::ModelPtrs old, made;
    std::vector<Vector3> centres, directions;
    std::vector<bool> open;
    ASSERT_EQ(graph::generateDentalBase({closed, slc, jaw}, old, made, centres, directions, open, request(2, true),
                                        nullptr, nullptr),
              0);
    ASSERT_EQ(made.size(), 1u);
    // The source is returned next to its result, which lets a caller exchange one for the other.
    EXPECT_EQ(old, graph::ModelPtrs{jaw});
    EXPECT_EQ(open, std::vector<bool>{false});
    EXPECT_EQ(directions, std::vector<Vector3>{Vector3(0, 0, -1)});
    // The centre is given in placed coordinates, with the 30 mm shift included.
    EXPECT_NEAR(centres[0].x, 30.0f, 1e-3f);

    // The sources keep their names; the base model is named after the
    // display name and keeps the sequence.
    EXPECT_EQ(scan->m_name, "jaw");
    EXPECT_EQ(closed->getModelMesh()->m_name, "closed");
    auto based = std::static_pointer_cast<graph::MeshModel>(made[0]);
    // The name combines the source's name and its sequence number, so it differs from the plain
    // mesh name checked above.
    EXPECT_EQ(based->pureName(), "jaw(1)");
    EXPECT_EQ(based->sequence(), 1);
    EXPECT_EQ(based->meshCheckState(), 2);
    EXPECT_TRUE(based->getModelMesh()->m_fixed);
    EXPECT_FALSE(based->isDirty());
    // The placement has been worked into the vertices, so the matrix must be identity or the shift
    // would apply twice. The box below confirms it: 30 - 12 = 18.
    EXPECT_EQ(based->fullTransformedMatrix(), zrmesh::Matrix4::identity);
    EXPECT_TRUE(closedAndOriented(*based->getModelMesh()));
    EXPECT_GT(based->volume(), 0.0f);
    // The volume stored in the model has to match its mesh, within one part in a thousand.
    EXPECT_NEAR(based->volume(), based->getModelMesh()->calcVolume(), 1e-3f * based->volume());
    EXPECT_EQ(based->getModelMesh()->faceCount(), based->getModelMesh()->m_normals.size());
    EXPECT_NEAR(based->aabb().min.x, 18.0f, 1e-3f);

    // A second run leaves the base model alone.
    graph::ModelPtrs old2, made2;
    std::vector<Vector3> centres2, directions2;
    std::vector<bool> open2;
    // The base model is closed and has no rim left, so the second run succeeds without output and
    // doesn't extend the name again.
    ASSERT_EQ(graph::generateDentalBase({based}, old2, made2, centres2, directions2, open2, request(2, true), nullptr,
                                        nullptr),
              0);
    EXPECT_TRUE(made2.empty());
    EXPECT_TRUE(old2.empty());
    EXPECT_EQ(based->getModelMesh()->m_name, "jaw(1)");
}

TEST(DentalBase, SmoothedScanIsClosedAndKeepsItsVertices)
{
    // A ragged rim and a stray piece beside the scan.
    std::vector<zrmesh::Vector2> outline = dentalscan::polygon(64, 12.0f);
    // Every third rim point is pulled in from 12 to 10.2 mm, which gives the smoothing notches to
    // bridge.
    for (size_t i = 0; i < outline.size(); i += 3) outline[i] = outline[i] * 0.85f;
    auto scan = std::make_shared<Mesh>("jaw");
    dentalscan::addScan(*scan, outline, Vector3(), 12.0f, 5);
    // A tiny separate piece at x = 40. If it were kept, it would get in the way of a closed result
    // and stretch the box past 40.
    dentalscan::addScan(*scan, dentalscan::polygon(6, 0.5f), Vector3(40, 0, 0), 0.5f, 1);
    Built b = build(scan, request(2, true));
    ASSERT_TRUE(b.made);
    EXPECT_TRUE(closedAndOriented(*b.mesh));
    EXPECT_FALSE(b.open);
    // The stray piece went; every scan vertex is where it was.
    b.mesh->updateBoundingBox();
    // The scan itself ends at 12, so anything beyond 13 could only come from the stray piece.
    EXPECT_LT(b.mesh->m_boundingBox.max.x, 13.0f);
    // The stray piece was added last, so its seven vertices are left out of the comparison. The
    // others must match exactly, because smoothing adds facets and moves no vertex.
    for (size_t i = 0; i < scan->m_vertices.size() - 7; ++i) EXPECT_EQ(b.mesh->m_vertices[i], scan->m_vertices[i]);
}

// The flat-base test asks for an area lying flat in the lowest plane, not
// a point: a box stands on its bottom face in any turn about z; a sphere
// on its pole or a ring, a box on its edge and a tube on its round side do
// not.
TEST(DentalBase, FlatBottomNeedsAnAreaNotAPoint)
{
    zrmesh::Matrix4 tilted = zrmesh::Matrix4::identity;
    {
        zrmesh::Matrix3 r;
        // About 29 degrees around x, which leaves the box touching its lowest plane with one edge
        // along x and no area.
        r.fromAngleAxis(Vector3::unitX, 0.5f);
        tilted = zrmesh::Matrix4(r);
    }
    zrmesh::Matrix4 turned = zrmesh::Matrix4::identity;
    {
        zrmesh::Matrix3 r;
        // A turn around z keeps the bottom face in the lowest plane, so its area must still come
        // out as 20 x 10 = 200.
        r.fromAngleAxis(Vector3::unitZ, 0.7f);
        turned = zrmesh::Matrix4(r);
    }
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        zrmesh::Matrix4 placed;
        // Inclusive bounds for the measured area in square millimetres. Where both are 0, the area
        // must be exactly 0.
        float lo, hi;
    };
    const Case cases[] = {
        {"box on its bottom", testmesh::box(Vector3(0, 0, 0), Vector3(20, 10, 5)), zrmesh::Matrix4::identity, 199.9f,
         200.1f},
        {"box turned about z", testmesh::box(Vector3(0, 0, 0), Vector3(20, 10, 5)), turned, 199.9f, 200.1f},
        {"box on its edge", testmesh::box(Vector3(0, 0, 0), Vector3(20, 10, 5)), tilted, 0.0f, 0.0f},
        {"small box, 1.9 x 2 mm", testmesh::box(Vector3(0, 0, 0), Vector3(1.9f, 2, 5)), zrmesh::Matrix4::identity,
         3.79f, 3.81f},
        {"sphere on its pole", testmesh::sphere(25.0f, 96, 64), zrmesh::Matrix4::identity, 0.0f, 0.5f},
        {"fine sphere on its pole", testmesh::sphere(25.0f, 720, 1000), zrmesh::Matrix4::identity, 0.0f, 2.0f},
        {"sphere turned onto a ring", testmesh::sphere(25.0f, 96, 64), tilted, 0.0f, 0.5f},
        {"arch of round section", testmesh::arch(), zrmesh::Matrix4::identity, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spheres may report a little area, as the small facets at the pole lie nearly flat,
        // but it must stay well below the 4 mm² needed to stand. The small box shows the other
        // side of that limit: 1.9 x 2 = 3.8 is flat but not enough.
        const float area = DentalMakeBase::flatBottomArea({c.mesh, c.placed});
        EXPECT_GE(area, c.lo);
        EXPECT_LE(area, c.hi);
        EXPECT_EQ(DentalMakeBase::standsOnFlatBase({c.mesh, c.placed}), area >= 4.0f);
    }
    // An empty mesh has no lowest plane; the answer is then 0.
    EXPECT_EQ(DentalMakeBase::flatBottomArea({std::make_shared<Mesh>(), zrmesh::Matrix4::identity}), 0.0f);
}

} // namespace
