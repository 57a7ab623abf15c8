// Tree combination and cross links for 2,000 posts hanging from a slab,
// at 0.1 mm layers. Goal: both under 0.5 s together. Run by hand in a
// Release build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

#include "ModelSliceData.h"
#include "PathNode.h"
#include "PillarSupport.h"
#include "SupportCombination.h"
#include "SupportLink.h"
#include "support/IntPoint.h"

namespace {

// Times two later stages of support building on one shared scene: merging routed posts into tree
// branches, and adding cross links between finished posts. The scene slices a slab and some
// blocks, then runs the pillar stages over a grid of contact points, keeping the paths once before
// their bases and once after. Each benchmark works on copies of these, so that one round does not
// use up the input of the next, while the slice store is shared by pointer.
constexpr int kSide = 45; // 2,025 posts

support::SupportParam request()
{
    support::SupportParam p;
    p.type = support::SUPPORT_TYPE_PILLAR;
    // The layer numbers in the scene rest on this height: layer 200 is 20 mm, the underside of the
    // slab.
    p.layerHeight = 0.1f;
    p.raftHeight = 0.0f;
    p.space = 2.5f;
    p.exteriorSupport = false;
    p.yConnection = false;
    p.linkPosts = false;
    return p;
}

std::shared_ptr<zrmesh::Mesh> slab(float x0, float y0, float x1, float y1, float z0, float z1)
{
    auto m = std::make_shared<zrmesh::Mesh>();
    // Corners 0 to 3 are the bottom and 4 to 7 the top, both counter-clockwise from above. Given
    // x0 < x1, y0 < y1 and z0 < z1, the indices wind each face outward.
    m->m_vertices = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    m->m_indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                    2, 3, 7, 2, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    m->generateNormal();
    m->updateBoundingBox();
    return m;
}

struct Scene {
    support::ModelInfo models;
    support::ModelSliceData store;
    // Routed posts before their bases, and finished post nodes.
    std::vector<support::SupportPath> routed;
    std::vector<support::PathNodePtr> posts;

    Scene()
    {
        const float size = 2.0f * kSide;
        models.meshes.push_back({slab(-2, -2, size + 2, size + 2, 20, 21), zrmesh::Matrix4::identity, zrmesh::AABB()});
        // Blocks on the platform between some posts, for the model tests.
        for (int i = 0; i < 8; ++i)
            models.meshes.push_back({slab(11.f * i + 0.6f, 5, 11.f * i + 1.4f, size - 5, 0, 8), zrmesh::Matrix4::identity,
                                     zrmesh::AABB()});
        const support::SupportParam p = request();
        store.sliceModel(models, p, nullptr, nullptr, 0, 8);
        store.optimizeData(p, nullptr, nullptr, 9, 10);

        std::vector<support::SupportPath> points;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                support::SupportPath path;
                // Slightly jittered rows, so that some triples line up and
                // some do not.
                const double x = 2.0 * i + 0.3 * ((i * 7 + j * 3) % 5) / 4.0;
                // The shift is 0 to 0.3 mm on each axis: i = 1, j = 0 gives (2.15, 0.25). Blocks
                // with even i fall in a gap between columns (22.6 to 23.4 for i = 2), those with
                // odd i across one (11.6 to 12.4 for i = 1, over the column at 12.0 to 12.3).
                const double y = 2.0 * j + 0.3 * ((i * 5 + j * 11) % 7) / 6.0;
                path.points.emplace_back(support::mmToIntPoint(x, y), 200 - (i + j) % 9);
                path.normal = zrmesh::Vector3::negativeUnitZ;
                path.id = 0;
                points.push_back(path);
            }
        support::PillarSupport pillar(&store);
        std::vector<support::PathNodePtr> unused;
        // The path list is empty and the output is dropped, so only what this call leaves behind
        // in its objects can matter to the stages below.
        pillar.generatePaths(unused, {}, p, nullptr, nullptr, 0, 100);
        routed = points;
        pillar.makeSupportTop(routed, p, 0, 100);
        pillar.makeSupportPath(routed, p, 0, 100);
        std::vector<support::SupportPath> finished = routed;
        pillar.makeSupportBase(finished, p, 0, 100);
        for (const support::SupportPath& f : finished) posts.push_back(std::make_shared<support::PathNode>(f));
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_TreeCombination(benchmark::State& state)
{
    Scene& s = scene();
    size_t branches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<support::SupportPath> paths = s.routed;
        std::vector<support::SupportPath> out;
        state.ResumeTiming();
        support::SupportCombination(&s.store, request()).combinateSupports(paths, out, 25.0f, nullptr, nullptr, 0, 100);
        branches = out.size();
    }
    state.counters["posts"] = double(s.routed.size());
    state.counters["branches"] = double(branches);
}
BENCHMARK(BM_TreeCombination)->Unit(benchmark::kMillisecond);

void BM_CrossLinks(benchmark::State& state)
{
    Scene& s = scene();
    size_t links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<support::PathNodePtr> posts;
        // Copies the nodes themselves; a copy of the vector alone would share them with the scene
        // and carry links over into the next round.
        for (const support::PathNodePtr& p : s.posts) posts.push_back(std::make_shared<support::PathNode>(*p));
        std::vector<support::PathNodePtr> out;
        state.ResumeTiming();
        support::SupportLink link;
        link.init(&s.store, request());
        link.linkSupports(posts, out);
        state.PauseTiming();
        links = out.size() - posts.size();
        // Declared last, so it is destroyed first, while the two vectors it points to still exist.
        support::ConnectionRelease done{&out, &posts};
        state.ResumeTiming();
    }
    state.counters["posts"] = double(s.posts.size());
    state.counters["links"] = double(links);
}
BENCHMARK(BM_CrossLinks)->Unit(benchmark::kMillisecond);

} // namespace
