/*
 * Checks the geometric predicates of Intersect on small hand-placed triangles, segments, rays and
 * boxes. Face pairs and segments run from tables whose entry names appear in the failure message.
 * The remaining tests pin down what callers depend on: what is printed for duplicate faces, when
 * the overlap flag has meaning, and that a bad vertex id throws. Most shapes lie in or cross the
 * plane z = 0, so the expected answers can be checked by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Face.h"
#include "Intersect.h"

using zrmesh::Vector3;
using zrrepair::Box3;
using zrrepair::Coords;
using zrrepair::Face;
using zrrepair::Intersect;

namespace {

Face makeFace(const Coords& /*coords*/, int32_t a, int32_t b, int32_t c)
{
    return Face(a, b, c);
}

// One pair of faces with the expected answer. f1 and f2 hold positions in coords, and a shared
// corner is one whose id appears in both.
struct PairCase {
    const char* name;
    Coords coords;
    int32_t f1[3];
    int32_t f2[3];
    bool intersects;
    // Checked only when intersects.
    bool overlap;
};

} // namespace

TEST(Intersect, FacePairs)
{
    const float c9989 = 0.9989f;
    // The sine that belongs to the cosine, about 0.0469, so that the point (0.5, c9989, s9989) is
    // the other face's far corner turned about the shared edge by about 2.7 degrees. Nearly folded
    // shut, the pair must still not count as cutting.
    const float s9989 = std::sqrt(1.0f - c9989 * c9989);
    const PairCase cases[] = {
        {"identical corners", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {1, 2, 0}, true, true},
        {"flat quad split in two", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2}, {0, 2, 3}, false, false},
        {"folded onto the same side", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.8f, 0.2f, 0}}, {0, 1, 2}, {0, 2, 3}, true,
         true},
        {"shared edge at cosine 0.9989",
         {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, c9989, s9989}},
         {0, 1, 2},
         {0, 1, 3},
         false,
         false},
        {"shared vertex, apart in one plane",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
         {0, 1, 2},
         {0, 3, 4},
         false,
         false},
        {"shared vertex, far edges cross in the plane",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {3, 1, 0}, {1, 3, 0}},
         {0, 1, 2},
         {0, 3, 4},
         true,
         true},
        {"shared vertex, one face inside the other",
         {{0, 0, 0}, {1, 0.2f, 0}, {0.2f, 1, 0}, {3, 0, 0}, {0, 3, 0}},
         {0, 1, 2},
         {0, 3, 4},
         true,
         true},
        {"shared vertex, far edge through the face",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0.5f, -1}, {1, 0.5f, 1}},
         {0, 1, 2},
         {0, 3, 4},
         true,
         false},
        {"shared vertex, tilted apart",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-1, -1, 1}, {-1, 0, 1}},
         {0, 1, 2},
         {0, 3, 4},
         false,
         false},
        {"proper crossing",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5f, -1, -1}, {0.5f, -1, 1}, {0.5f, 1, 0}},
         {0, 1, 2},
         {3, 4, 5},
         true,
         false},
        {"corner touching at the segment's end",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5f, 0, 0}, {0.5f, 2, 1}, {0.5f, 0, -1}},
         {0, 1, 2},
         {3, 4, 5},
         false,
         false},
        {"corner resting inside the face",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5f, 0.5f, 0}, {0.5f, 2, 1}, {1.5f, 0, 1}},
         {0, 1, 2},
         {3, 4, 5},
         true,
         false},
        {"apart, no shared corner",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 2}},
         {0, 1, 2},
         {3, 4, 5},
         false,
         false},
        {"coplanar and overlapping",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5f, 0.5f, 0}, {3, 0.5f, 0}, {0.5f, 3, 0}},
         {0, 1, 2},
         {3, 4, 5},
         true,
         true},
        {"edge lying in the other plane, crossing it",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-1, 0.5f, 0}, {3, 0.5f, 0}, {1, 0.5f, 1}},
         {0, 1, 2},
         {3, 4, 5},
         true,
         false},
    };
    const Intersect intersect;
    for (const PairCase& c : cases) {
        const Face f1 = makeFace(c.coords, c.f1[0], c.f1[1], c.f1[2]);
        const Face f2 = makeFace(c.coords, c.f2[0], c.f2[1], c.f2[2]);
        bool overlap = false;
        // The predicate may print, as the duplicate face test shows. GoogleTest allows one stdout
        // capture at a time, so each capture is closed before the next call opens its own.
        testing::internal::CaptureStdout();
        const bool cut = intersect.isFaceFaceIntersection(f1, f2, c.coords, overlap);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(cut, c.intersects) << c.name;
        // The overlap flag is compared only for pairs that cut; without a cut it may be left set.
        if (cut && c.intersects) {
            EXPECT_EQ(overlap, c.overlap) << c.name;
        }
        // The same answer from the other side.
        bool overlapBack = false;
        testing::internal::CaptureStdout();
        const bool cutBack = intersect.isFaceFaceIntersection(f2, f1, c.coords, overlapBack);
        testing::internal::GetCapturedStdout();
        // In the reversed order only the cut itself is compared, not the overlap flag.
        EXPECT_EQ(cutBack, c.intersects) << c.name << " reversed";
    }
}

TEST(Intersect, DuplicateFaceIsReportedOnce)
{
    const Coords coords{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Face a = makeFace(coords, 0, 1, 2);
    // The same three ids rotated by one, so both faces have the same corners and the same winding.
    const Face b = makeFace(coords, 2, 0, 1);
    bool overlap = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Intersect().isFaceFaceIntersection(a, b, coords, overlap));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(overlap);
    EXPECT_NE(out.find("no point-------------overlay\n"), std::string::npos);
    // The second search starts one character after the first match, so it finds only another
    // occurrence of the word.
    EXPECT_EQ(out.find("overlay", out.find("overlay") + 1), std::string::npos);
}

TEST(Intersect, SeparateCoplanarFacesLeaveTheOverlapFlagSet)
{
    // Both triangles lie in z = 0, four units apart in x.
    const Coords coords{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
    bool overlap = false;
    EXPECT_FALSE(Intersect().isFaceFaceIntersection(makeFace(coords, 0, 1, 2), makeFace(coords, 3, 4, 5), coords,
                                                    overlap));
    // The flag is set although the answer was false, so a caller may read it only after a true
    // result.
    EXPECT_TRUE(overlap);
}

TEST(Intersect, SegmentThroughFace)
{
    const Coords coords{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Face f = makeFace(coords, 0, 1, 2);
    struct Case {
        const char* name;
        Vector3 a;
        Vector3 b;
        bool hits;
    };
    // The face covers x >= 0, y >= 0, x + y <= 2 in z = 0, and only its inside counts. The slanted
    // segment crosses the plane at (0.5, 0.5, 0), where the sum is 1, and hits. The point (1.5,
    // 1.5) has sum 3 and misses, while (1, 0) and (2, 0) lie on the border and do not count.
    const Case cases[] = {
        {"through the interior", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, true},
        {"slanted through the interior", {0, 0, -1}, {1, 1, 1}, true},
        // Its far end counts: the ray may reach the face at its full length.
        {"ending on the face", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 0}, true},
        {"starting beside the face's plane", {0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}, false},
        {"short of the face", {0.5f, 0.5f, -1}, {0.5f, 0.5f, -0.1f}, false},
        {"through an edge", {1, 0, -1}, {1, 0, 1}, false},
        {"through a corner", {2, 0, -1}, {2, 0, 1}, false},
        {"beside the face", {1.5f, 1.5f, -1}, {1.5f, 1.5f, 1}, false},
        {"lying in the plane", {-1, 0.5f, 0}, {3, 0.5f, 0}, false},
    };
    const Intersect intersect;
    for (const Case& c : cases) {
        EXPECT_EQ(intersect.intersectionOfSegment2Triangle(c.a, c.b, f, coords), c.hits) << c.name;
    }
    // A zero direction describes no line, so the answer is false even for a point straight above
    // the face.
    EXPECT_FALSE(intersect.intersectionOfLine2Triangle(f, coords, Vector3(0.5f, 0.5f, 1), Vector3::zero));
}

TEST(Intersect, RayAgainstBox)
{
    // The six numbers are the lowest corner followed by the highest.
    const Box3 box{{0, 0, 0, 1, 1, 1}};
    const Intersect intersect;
    // Starts at a value no case expects, so a hit point that was never written would show.
    Vector3 hit(9, 9, 9);
    EXPECT_TRUE(intersect.intersectionOfLine2Box(box, Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0), hit));
    // A ray that starts inside the box reports its own origin as the hit.
    EXPECT_EQ(hit, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(intersect.intersectionOfLine2Box(box, Vector3(-1, 0.5f, 0.25f), Vector3(2, 0, 0), hit));
    // From x = -1 with direction (2, 0, 0) the ray enters at x = 0 after half the direction's
    // length; the direction need not be a unit vector.
    EXPECT_EQ(hit, Vector3(0, 0.5f, 0.25f));
    // The box lies behind the origin here, so the line is treated as a ray with one end.
    EXPECT_FALSE(intersect.intersectionOfLine2Box(box, Vector3(-1, 0.5f, 0.5f), Vector3(-1, 0, 0), hit));
    EXPECT_FALSE(intersect.intersectionOfLine2Box(box, Vector3(-1, 2, 0.5f), Vector3(1, 0, 0), hit));
}

TEST(Intersect, SharedVertexIdsAndRangeErrors)
{
    const Coords coords{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<int32_t> ids;
    const Intersect intersect;
    EXPECT_EQ(intersect.getSharedVertexCount(Face(0, 1, 2), Face(2, 1, 3), ids), 2);
    // The ids come out as 1, 2 although the second face names 2 before 1.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    // Id 7 is past the four coordinates. The lookup must throw instead of reading beyond the
    // table.
    Face bad(0, 1, 7);
    bool overlap = false;
    EXPECT_THROW(intersect.isFaceFaceIntersection(makeFace(coords, 1, 2, 3), bad, coords, overlap), std::out_of_range);
}
