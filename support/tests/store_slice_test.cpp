/*
 * Tests ModelSliceData, which keeps the sliced layers of a set of models and answers whether a
 * point lies in one of them. sliceModel works when meshes, matrices or layer height differ from
 * the stored ones, and then sets dataChanged. optimizeData builds the parts and grown outlines of
 * the layers and clears the flag, so it has to run before the point tests. clearup takes the store
 * back to its starting values, after which both steps are needed again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ModelSliceData.h"
#include "PolygonFixtures.h"
#include "SliceFixtures.h"

using ClipperLib::IntPoint;
using fixtures::makeBox;
using fixtures::request;
using fixtures::translation;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

// `user` has to point to an int.
void countCalls(int, void* user) { ++*static_cast<int*>(user); }


// The position in the list becomes the model id in the layers. The boxes stay at their default,
// since they play no part in the decision to slice.
ModelInfo models(std::vector<std::pair<std::shared_ptr<zrmesh::Mesh>, Matrix4>> placed)
{
    ModelInfo info;
    for (auto& p : placed) info.meshes.push_back({p.first, p.second, zrmesh::AABB()});
    return info;
}

// Each call makes a new mesh object. A test that needs the same model twice has to keep the
// pointer, because an equal copy counts as a change.
std::shared_ptr<zrmesh::Mesh> cube(float size = 10.0f) { return makeBox(Vector3(0, 0, 0), Vector3(size, size, size)); }

IntPoint mm(double x, double y) { return mmToIntPoint(x, y); }

} // namespace

TEST(StoreSlice, SlicesOnlyWhenModelsPlacementOrLayerHeightChange)
{
    auto a = cube();
    auto b = cube(5.0f);
    ModelInfo info = models({{a, Matrix4::identity}, {b, translation(20, 0, 0)}});
    ModelSliceData store;
    int calls = 0;
    store.sliceModel(info, request(), countCalls, &calls, 0, 98);
    EXPECT_EQ(store.sliceData.layers.size(), 100u);
    EXPECT_TRUE(store.dataChanged);
    EXPECT_GT(calls, 0);
    ASSERT_EQ(store.sliceData.layers[0].models.size(), 2u);
    EXPECT_EQ(store.sliceData.layers[0].models[1].id, 1);

    struct Case {
        const char* name;
        ModelInfo info;
        float layerHeight;
        bool reslice;
    } cases[] = {
        {"same models", info, 0.1f, false},
        {"layer height within 0.001", info, 0.1009f, false},
        {"layer height beyond 0.001", info, 0.102f, true},
        {"one matrix element", models({{a, Matrix4::identity}, {b, translation(20, 0, 0.0001f)}}), 0.1f, true},
        {"a copy of a mesh",
         models({{a, Matrix4::identity}, {std::make_shared<zrmesh::Mesh>(*b), translation(20, 0, 0)}}), 0.1f, true},
        {"one model fewer", models({{a, Matrix4::identity}}), 0.1f, true},
        {"boxes do not count", [&] {
             ModelInfo moved = info;
             moved.meshes[0].aabb = zrmesh::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6));
             return moved;
         }(),
         0.1f, false},
    };
    // The rows are all compared with the same stored state, so needReslice must not alter it.
    // 0.1009 is off by 0.0009 and passes as equal, 0.102 is off by 0.002 and does not.
    for (const Case& c : cases) EXPECT_EQ(store.needReslice(c.info, request(c.layerHeight)), c.reslice) << c.name;

    // Unchanged: no work and no progress.
    calls = 0;
    // Stands in for optimizeData, which clears the flag; a later true can then come from
    // sliceModel alone.
    store.dataChanged = false;
    store.sliceModel(info, request(), countCalls, &calls, 0, 98);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(store.dataChanged);
    // One changed element reslices.
    store.sliceModel(cases[3].info, request(), countCalls, &calls, 0, 98);
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(store.dataChanged);
    // The store now holds the new matrix, and the next request is compared with that.
    EXPECT_EQ(store.modelInfo.meshes[1].matrix, translation(20, 0, 0.0001f));
}

TEST(StoreSlice, OffsetsAndBaseLayersOfTheDefaultShape)
{
    ModelSliceData store;
    EXPECT_EQ(store.baseLayers, 1);
    store.sliceModel(models({{cube(), Matrix4::identity}}), request(), nullptr, nullptr, 0, 98);
    std::vector<int> seen;
    store.optimizeData(request(), fixtures::recordProgress, &seen, 99, 100);
    // The growths are in units: 1.3 mm for the upper layers and 1.8 mm for the base layers.
    EXPECT_EQ(store.postOffset, 13000);
    EXPECT_EQ(store.baseOffset, 18000);
    // (0.05 + 0.4) / 0.1 = 4.5, truncated.
    EXPECT_EQ(store.baseLayers, 4);
    EXPECT_FALSE(store.dataChanged);
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.front(), 99);
    EXPECT_EQ(seen.back(), 100);

    ASSERT_EQ(store.offsetPolygons.size(), 100u);
    // Miter joins grow the square's box by exactly the growth.
    EXPECT_EQ(store.offsetPolygons[3][0].aabb, AABB2i(IntPoint(-18000, -18000), IntPoint(118000, 118000)));
    // Four base layers are layers 0 to 3, so layer 3 above still has the wide growth and layer 4
    // is the first with the narrow one.
    EXPECT_EQ(store.offsetPolygons[4][0].aabb, AABB2i(IntPoint(-13000, -13000), IntPoint(113000, 113000)));
    EXPECT_EQ(store.layerPolygons[4][0].aabb, AABB2i(IntPoint(0, 0), IntPoint(100000, 100000)));
    EXPECT_EQ(store.layerAabbs[50], store.layerPolygons[50][0].aabb);
    // The margin is added on each side, and a layer past the end gives an empty box.
    EXPECT_EQ(store.layerAABB(50, 7), AABB2i(IntPoint(-7, -7), IntPoint(100007, 100007)));
    EXPECT_TRUE(store.layerAABB(100, 7).isEmpty());

    // Same sizes, nothing resliced: the whole range at once, no work.
    seen.clear();
    // Emptying one layer by hand marks it: a rebuild would fill it again, so finding it still
    // empty proves that nothing was redone.
    store.layerPolygons[7].clear();
    store.optimizeData(request(), fixtures::recordProgress, &seen, 99, 100);
    EXPECT_EQ(seen, std::vector<int>{100});
    EXPECT_TRUE(store.layerPolygons[7].empty());
    // A new post size rebuilds.
    SupportParam thicker = request();
    thicker.structureParam.postSize = 3.0f;
    // needOptimize takes over the new sizes while answering, so the same question gives false the
    // second time. A caller has to act on the first answer.
    EXPECT_TRUE(store.needOptimize(thicker));
    EXPECT_FALSE(store.needOptimize(thicker));
    // 19500 units are 1.95 mm, 0.65 times the post size of 3 mm.
    EXPECT_EQ(store.postOffset, 19500);
}

TEST(StoreSlice, PointTestsFindTheModel)
{
    ModelSliceData store;
    store.sliceModel(models({{cube(), Matrix4::identity}, {cube(4.0f), translation(20, 0, 0)}}), request(), nullptr,
                     nullptr, 0, 98);
    store.optimizeData(request(), nullptr, nullptr, 99, 100);
    // -5 is no model id, so it shows whether a call wrote here: a hit stores the model, a miss
    // leaves the value alone.
    int id = -5;
    // The type of the third argument picks the overload: a bool chooses between the plain and the
    // stored grown outlines, a float is a growth in millimetres.
    EXPECT_TRUE(store.isPointInPolygon(mm(22, 2), 10, false, id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(store.isPointInPolygon(mm(5, 5), 10, false, id));
    EXPECT_EQ(id, 0);
    // Beyond the second cube's top only the first one is left.
    id = -5;
    // The 4 mm cube fills layers 0 to 39, so layer 45 passes above it.
    EXPECT_FALSE(store.isPointInPolygon(mm(22, 2), 45, false, id));
    EXPECT_EQ(id, -5);
    // 1 mm outside: within the grown outline (1.3 mm), not the plain one.
    EXPECT_FALSE(store.isPointInPolygon(mm(11, 5), 50, false, id));
    EXPECT_TRUE(store.isPointInPolygon(mm(11, 5), 50, true, id));
    EXPECT_EQ(id, 0);
    // The base layers grow by 1.8 mm.
    EXPECT_TRUE(store.isPointInPolygon(mm(11.7, 5), 3, true, id));
    EXPECT_FALSE(store.isPointInPolygon(mm(11.7, 5), 4, true, id));
    // Grown on the fly by the given millimetres.
    EXPECT_FALSE(store.isPointInPolygon(mm(10.5, 5), 50, 0.4f, id));
    // The point is 0.5 mm outside. Asking with 0.4, 0.6, 0.6 and 0.4 checks that a repeated growth
    // gives the same answer and that one growth does not answer for the other.
    EXPECT_TRUE(store.isPointInPolygon(mm(10.5, 5), 50, 0.6f, id));
    EXPECT_TRUE(store.isPointInPolygon(mm(10.5, 5), 50, 0.6f, id));
    EXPECT_FALSE(store.isPointInPolygon(mm(10.5, 5), 50, 0.4f, id));
    EXPECT_TRUE(store.isPointInPolygon(mm(24.5, 2), 10, 0.6f, id));
    EXPECT_EQ(id, 1);
}

TEST(StoreSlice, OutOfRangeLayersAreReportedAndAnsweredFalse)
{
    ModelSliceData store;
    int id = 3;
    // Before any optimisation there are no layers at all.
    CaptureStdout();
    EXPECT_FALSE(store.isPointInPolygon(mm(1, 1), 0, false, id));
    EXPECT_EQ(GetCapturedStdout(), "[src/ModelSliceData] 144 line support out of range: layer (0), total (0)\n");

    store.sliceModel(models({{cube(), Matrix4::identity}}), request(), nullptr, nullptr, 0, 98);
    store.optimizeData(request(), nullptr, nullptr, 99, 100);
    struct Case {
        int layer;
        bool offset;
        const char* message;
    } cases[] = {{-1, false, "[src/ModelSliceData] 144 line support out of range: layer (-1), total (100)\n"},
                 {100, true, "[src/ModelSliceData] 144 line support out of range: layer (100), total (100)\n"}};
    // Both ends of the range are tried: -1, and 100, which is one past the last layer.
    for (const Case& c : cases) {
        CaptureStdout();
        EXPECT_FALSE(store.isPointInPolygon(mm(5, 5), c.layer, c.offset, id));
        EXPECT_EQ(GetCapturedStdout(), c.message);
        CaptureStdout();
        EXPECT_FALSE(store.isPointInPolygon(mm(5, 5), c.layer, 0.5f, id));
        // The float overload words its message differently, so the text is derived from the other
        // one; 29 is the length of the piece replaced.
        std::string grown = c.message;
        grown.replace(grown.find("144 line support out of range"), 29, "166 line support outofrange");
        EXPECT_EQ(GetCapturedStdout(), grown);
    }
    // The refused calls have not touched the id.
    EXPECT_EQ(id, 3);
}

TEST(StoreSlice, PartBoundaries)
{
    // A 10 mm square with a 2 mm hole, as one part.
    std::vector<PathPolygon> parts;
    // The hole runs against the outer ring, which makes it the second path of the same part and
    // not a part of its own.
    const Paths plate{fixtures::square(0, 0, 100000), fixtures::reversed(fixtures::square(40000, 40000, 20000))};
    ModelSliceData::updatePathPolygons(plate, parts);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].size(), 2u);
    EXPECT_EQ(parts[0][1].aabb, AABB2i(IntPoint(40000, 40000), IntPoint(60000, 60000)));
    struct Case {
        IntPoint p;
        bool inside;
    } cases[] = {{{0, 0}, true},          {{100000, 50000}, true}, {{50000, 100000}, true},
                 {{100001, 50000}, false}, {{40000, 50000}, false}, {{50000, 60000}, false},
                 {{50000, 50000}, false},  {{39999, 50000}, true}};
    // The outer boundary counts as inside and the hole's boundary as outside. At y = 50000, x =
    // 100000 is in and 100001 is out, while 39999 is in and 40000, on the edge of the hole, is
    // out.
    for (const Case& c : cases)
        EXPECT_EQ(ModelSliceData::isPointInPolygon(c.p, parts[0]), c.inside) << c.p.X << " " << c.p.Y;
    EXPECT_FALSE(ModelSliceData::isPointInPolygon(IntPoint(1, 1), PathPolygon()));

    AABB2i box(IntPoint(1, 2), IntPoint(3, 4));
    // Without parts there is nothing to measure, so the given box stays as it is.
    ModelSliceData::updateAABB({}, box);
    EXPECT_EQ(box, AABB2i(IntPoint(1, 2), IntPoint(3, 4)));
    ModelSliceData::updateAABB(parts, box);
    EXPECT_EQ(box, AABB2i(IntPoint(0, 0), IntPoint(100000, 100000)));
    // An empty path list leaves the parts as they were.
    ModelSliceData::updatePathPolygons({}, parts);
    EXPECT_EQ(parts.size(), 1u);
}

TEST(StoreSlice, ClearupForgetsLayersAndGrownParts)
{
    ModelSliceData store;
    ModelInfo first = models({{cube(), Matrix4::identity}});
    store.sliceModel(first, request(), nullptr, nullptr, 0, 98);
    store.optimizeData(request(), nullptr, nullptr, 99, 100);
    int id = 0;
    // The same point, layer and growth are asked again below, so an outline left over from this
    // model would give a false hit there.
    EXPECT_TRUE(store.isPointInPolygon(mm(10.5, 5), 50, 0.6f, id));

    store.clearup();
    EXPECT_TRUE(store.sliceData.layers.empty());
    EXPECT_TRUE(store.layerPolygons.empty());
    EXPECT_TRUE(store.modelInfo.meshes.empty());
    EXPECT_EQ(store.layerHeight, 0.1f);
    EXPECT_EQ(store.postOffset, 13000);
    // Even the model just sliced counts as new, as the store has nothing left to compare it with.
    EXPECT_TRUE(store.needReslice(first, request()));

    // The same place on a model that lies elsewhere now.
    store.sliceModel(models({{cube(), translation(30, 0, 0)}}), request(), nullptr, nullptr, 0, 98);
    store.optimizeData(request(), nullptr, nullptr, 99, 100);
    EXPECT_FALSE(store.isPointInPolygon(mm(10.5, 5), 50, 0.6f, id));
    // The cube now starts at 30 mm, so this point is 0.5 mm outside it and within the growth.
    EXPECT_TRUE(store.isPointInPolygon(mm(29.5, 5), 50, 0.6f, id));
}

TEST(StoreSlice, GrownTestsFromSeveralThreadsAgree)
{
    ModelSliceData store;
    store.sliceModel(models({{cube(), Matrix4::identity}}), request(), nullptr, nullptr, 0, 98);
    // Slicing and optimising finish before the first thread starts; the threads just ask.
    store.optimizeData(request(), nullptr, nullptr, 99, 100);
    std::vector<std::thread> threads;
    std::vector<int> hits(8, 0);
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        // Each thread has its own id and its own element of hits.
        threads.emplace_back([&, t] {
            int id = 0;
            for (int layer = 0; layer < 100; ++layer)
                for (float grow : {0.2f, 0.6f})
                    if (store.isPointInPolygon(mm(10.5, 5), layer, grow, id)) ++hits[t];
        });
    }
    for (std::thread& t : threads) t.join();
    // The point is 0.5 mm outside, so 0.2 misses and 0.6 hits: one hit in each of the 100 layers.
    for (int h : hits) EXPECT_EQ(h, 100);
}
