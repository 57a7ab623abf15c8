#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Face.h"
#include "core/FaceGrid.h"
#include "core/SpatialHash.h"
#include "zrmesh/Parallel.h"

using zrmesh::Vector3;
using zrrepair::Coords;
using zrrepair::Face;
using zrrepair::FaceBox;
using zrrepair::FaceGrid;
using zrrepair::SpatialHashTable;
using ::testing::Test;

namespace {

struct Soup {
    std::string what;
    Coords coords;
    std::vector<Face> faces;
    zrmesh::AABB box = zrmesh::AABB(Vector3(1, 1, 1), Vector3(-1, -1, -1));
};

// Random triangles: mostly small, some long, some deleted; flat when asked.
Soup randomSoup(uint32_t seed, size_t count, bool flat)
{
    std::mt19937 gen(seed);
    auto unit = [&] { return static_cast<float>(gen() >> 8) / 16777216.0f; };
    Soup s;
    s.what = "random " + std::to_string(seed) + (flat ? " flat" : "");
    for (size_t i = 0; i < count; ++i) {
        Vector3 p(100 * unit(), 60 * unit(), flat ? 0.0f : 30 * unit());
        float size = (gen() % 50 == 0) ? 40.0f : 2.0f;
        for (int k = 0; k < 3; ++k) {
            Vector3 q = p + Vector3(size * unit(), size * unit(), flat ? 0.0f : size * unit());
            s.coords.push_back(q);
        }
        int32_t b = static_cast<int32_t>(3 * i);
        s.faces.emplace_back(b, b + 1, b + 2);
        if (gen() % 10 == 0) {
            s.faces.back().flags |= zrrepair::kFaceDeleted;
        }
    }
    return s;
}

// The six sides of a box of squares split in two, each side in its plane.
Soup boxWalls(float edge)
{
    Soup s;
    s.what = "box walls " + std::to_string(edge);
    const int n = 6;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {0.0f, edge}) {
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    auto at = [&](int a, int b) {
                        float p[3];
                        p[axis] = side;
                        p[(axis + 1) % 3] = edge * static_cast<float>(a) / n;
                        p[(axis + 2) % 3] = edge * static_cast<float>(b) / n;
                        s.coords.emplace_back(p[0], p[1], p[2]);
                        return static_cast<int32_t>(s.coords.size() - 1);
                    };
                    const int32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                    s.faces.emplace_back(a, b, c);
                    s.faces.emplace_back(a, c, d);
                }
            }
        }
    }
    return s;
}

// The two grids answer alike for every face's box and every `after`.
// Returns the grid's entry count.
size_t expectSameAnswers(Soup& s, size_t stride = 1)
{
    SCOPED_TRACE(s.what);
    SpatialHashTable hash;
    FaceGrid grid;
    const bool hashSet = hash.Set(s.faces, s.coords, s.box);
    EXPECT_EQ(grid.Set(s.faces, s.coords, s.box), hashSet);
    if (!hashSet) {
        return 0;
    }
    std::vector<Face*> fromHash;
    std::vector<uint32_t> fromGrid;
    std::mt19937 gen(7);
    for (size_t i = 0; i < s.faces.size(); i += stride) {
        const FaceBox& box = hash.faceBox(i);
        for (int64_t after : {int64_t(-1), static_cast<int64_t>(i), static_cast<int64_t>(gen() % s.faces.size())}) {
            hash.getFacesInBox(box, after, fromHash);
            grid.getFacesInBox(box, after, fromGrid);
            EXPECT_EQ(fromGrid.size(), fromHash.size()) << "face " << i << " after " << after;
            for (size_t k = 0; k < std::min(fromGrid.size(), fromHash.size()); ++k) {
                EXPECT_EQ(fromGrid[k], static_cast<uint32_t>(fromHash[k] - s.faces.data())) << "face " << i;
            }
            if (!s.faces[i].isDeleted()) {
                std::vector<uint32_t> near;
                grid.getFacesNear(i, after, near);
                std::sort(near.begin(), near.end(),
                          [&](uint32_t a, uint32_t b) { return grid.scanKey(i, a) < grid.scanKey(i, b); });
                EXPECT_EQ(near, fromGrid) << "face " << i;
            }
        }
        if (Test::HasFailure()) {
            return grid.size();
        }
    }
    // The walk over the cells, in slices, gives each pair of the queries
    // once: face i's partners above it. The slices share a cache of faces,
    // as the check's do; one of a few slots makes faces push each other out.
    std::vector<std::pair<uint32_t, uint32_t>> walked;
    const size_t cells = grid.cellCount();
    FaceGrid::PairCache cache(8);
    for (size_t c = 0; c < cells; c += 777) {
        const size_t last = std::min(cells, c + 777);
        grid.forEachPair(c, last, cache, [&](uint32_t a, uint32_t b, const Vector3& na, const Vector3& nb,
                                             const zrrepair::FaceCorners& ca, const zrrepair::FaceCorners& cb) {
            EXPECT_LT(a, b);
            // Each face's own normal and corners.
            if (a % stride == 0) {
                EXPECT_EQ(na, s.faces[a].calNormal(s.coords));
                EXPECT_EQ(nb, s.faces[b].calNormal(s.coords));
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(ca.ids[k], s.faces[a].vertexIds[k]);
                    EXPECT_EQ(cb.ids[k], s.faces[b].vertexIds[k]);
                    EXPECT_EQ(ca.p[k], s.coords[static_cast<size_t>(s.faces[a].vertexIds[k])]);
                    EXPECT_EQ(cb.p[k], s.coords[static_cast<size_t>(s.faces[b].vertexIds[k])]);
                }
            }
            if (a % stride == 0) {
                walked.emplace_back(a, b);
            }
        });
    }
    std::sort(walked.begin(), walked.end());
    std::vector<std::pair<uint32_t, uint32_t>> queried;
    std::vector<uint32_t> near;
    for (size_t i = 0; i < s.faces.size(); i += stride) {
        if (!s.faces[i].isDeleted()) {
            grid.getFacesNear(i, static_cast<int64_t>(i), near);
            for (uint32_t g : near) {
                queried.emplace_back(static_cast<uint32_t>(i), g);
            }
        }
    }
    std::sort(queried.begin(), queried.end());
    EXPECT_EQ(walked, queried);
    return grid.size();
}

} // namespace

TEST(FaceGrid, AnswersAsTheHashedGridDoes)
{
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads);
        zrmesh::setThreadLimit(threads);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Soup s = randomSoup(seed, 3000 * seed, false);
            expectSameAnswers(s);
        }
        Soup flat = randomSoup(9, 4000, true);
        expectSameAnswers(flat);
        // Few enough faces for their blocks to be kept between the passes,
        // enough entries for the pool to deal them.
        Soup mid = randomSoup(14, 40000, false);
        EXPECT_GT(expectSameAnswers(mid, 97), size_t(1) << 15);
        // Enough entries for the grid to be sorted on the pool.
        Soup large = randomSoup(10, 250000, false);
        EXPECT_GT(expectSameAnswers(large, 97), size_t(1) << 20);
        // A given box smaller than the faces: those outside it are found
        // by neither.
        Soup boxed = randomSoup(11, 2000, false);
        boxed.box = zrmesh::AABB(Vector3(20, 10, 5), Vector3(60, 40, 20));
        expectSameAnswers(boxed);
        // A corner at infinity and one not a number.
        Soup odd = randomSoup(12, 500, false);
        odd.coords[4].x = std::numeric_limits<float>::infinity();
        odd.coords[10].y = std::numeric_limits<float>::quiet_NaN();
        expectSameAnswers(odd);
        // Every face deleted: answers are empty, as the hashed grid's.
        Soup deleted = randomSoup(13, 50, false);
        for (Face& f : deleted.faces) {
            f.flags |= zrrepair::kFaceDeleted;
        }
        expectSameAnswers(deleted);
        // No face at all: nothing to grid.
        FaceGrid grid;
        EXPECT_FALSE(grid.Set({}, {}, deleted.box));
    }
    zrmesh::setThreadLimit(0);
}

// A grid over some of the faces finds, from any box, exactly the filed
// faces whose boxes overlap it, and orders faces as the grid over all does.
TEST(FaceGrid, SubsetFindsItsFacesFromAnyBox)
{
    for (unsigned threads : {1u, 0u}) {
        zrmesh::setThreadLimit(threads);
        for (uint32_t seed = 21; seed <= 44; ++seed) {
            // Walls square to the axes at the far ends of what is filed:
            // their faces lie on the subset's own box, whatever its
            // rounding.
            Soup s = seed >= 25 ? boxWalls(5.0f + 0.37f * static_cast<float>(seed - 25))
                                : randomSoup(seed, 4000, seed == 24);
            SCOPED_TRACE(s.what);
            std::mt19937 gen(seed);
            std::vector<uint32_t> filed;
            for (size_t i = 0; i < s.faces.size(); ++i) {
                // Clustered in one corner for some seeds, spread for others.
                const float x = s.coords[static_cast<size_t>(s.faces[i].vertexIds[0])].x;
                const bool pick = seed % 2 ? gen() % 10 == 0 : x < 20.0f && gen() % 3 == 0;
                if (pick && !s.faces[i].isDeleted()) {
                    filed.push_back(static_cast<uint32_t>(i));
                }
            }
            FaceGrid all;
            FaceGrid some;
            ASSERT_TRUE(all.Set(s.faces, s.coords, s.box));
            ASSERT_TRUE(some.SetSubset(s.faces, s.coords, filed));
            std::vector<uint32_t> found;
            for (size_t i = 0; i < s.faces.size(); ++i) {
                const FaceBox& box = all.faceBox(i);
                some.getFacesOverlapping(box, found);
                std::sort(found.begin(), found.end());
                std::vector<uint32_t> expected;
                for (uint32_t f : filed) {
                    if (box.overlaps(all.faceBox(f))) {
                        expected.push_back(f);
                    }
                }
                ASSERT_EQ(found, expected) << "face " << i;
                for (uint32_t f : expected) {
                    ASSERT_EQ(some.scanKey(i, f), all.scanKey(i, f));
                }
            }
        }
        // Nothing filed: nothing found.
        Soup s = randomSoup(45, 100, false);
        FaceGrid none;
        ASSERT_TRUE(none.SetSubset(s.faces, s.coords, {}));
        std::vector<uint32_t> found{1};
        EXPECT_EQ(none.getFacesOverlapping(none.faceBox(0), found), 0u);
        EXPECT_TRUE(found.empty());
    }
    zrmesh::setThreadLimit(0);
}
