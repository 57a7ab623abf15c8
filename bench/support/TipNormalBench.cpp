// Tip normals of 2,000 support paths on a 5 million triangle model with hole
// faces (so every path is picked). Goal: under 0.1 s once the pick index is
// built. Run by hand in a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <zrmesh/Mesh.h>

#include "SupportNormal.h"
#include "support/IntPoint.h"

namespace {

constexpr int kGrid = 1118;  // two surfaces of 2 x 1118^2 triangles: 5.0 million
constexpr float kSize = 80.0f;
constexpr float kLayer = 0.1f;

float surface(float x, float y) { return 6.0f + 2.0f * std::sin(x * 0.3f) * std::cos(y * 0.2f); }

// A closed-looking slab: a wavy top facing up over a flat bottom facing down.
std::shared_ptr<zrmesh::Mesh> makeSlab()
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    const int n = kGrid;
    const float cell = kSize / n;
    auto& v = mesh->m_vertices;
    auto& idx = mesh->m_indices;
    v.reserve(2 * size_t(n + 1) * (n + 1));
    idx.reserve(12 * size_t(n) * n);
    for (int surf = 0; surf < 2; ++surf)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                v.emplace_back(i * cell, j * cell, surf == 0 ? surface(i * cell, j * cell) : 0.0f);
    const uint32_t base = uint32_t(n + 1) * (n + 1);
    auto at = [n](int i, int j) { return uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            idx.insert(idx.end(), {base + at(i, j), base + at(i + 1, j + 1), base + at(i + 1, j),
                                   base + at(i, j), base + at(i, j + 1), base + at(i + 1, j + 1)});
        }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    // A bore's faces somewhere in the middle.
    for (int32_t f = 0; f < 20000; ++f) mesh->m_holeFaces.insert(f * 97);
    return mesh;
}

struct Scene {
    support::ModelInfo models;
    std::vector<support::SupportPath> paths;

    Scene()
    {
        models.meshes.push_back({makeSlab(), zrmesh::Matrix4::identity, zrmesh::AABB()});
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> xy(1.0f, kSize - 1.0f);
        for (int k = 0; k < 2000; ++k) {
            float x = xy(rng), y = xy(rng);
            float z = k % 4 == 0 ? 0.3f : surface(x, y) - 0.2f;
            support::SupportPath p;
            p.points.emplace_back(support::mmToIntPoint(x, y), int(z / kLayer));
            p.id = 0;
            paths.push_back(p);
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_BuildPickIndex(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        support::SupportNormal normals(s.models);
        normals.prepareMesh(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildPickIndex)->Unit(benchmark::kMillisecond);

void BM_TipNormals2000(benchmark::State& state)
{
    Scene& s = scene();
    support::SupportNormal normals(s.models);
    normals.prepareMesh(0);
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<support::SupportPath> paths = s.paths;
        state.ResumeTiming();
        normals.updatePaths(paths, kLayer);
        kept = paths.size();
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["paths kept"] = double(kept);
}
BENCHMARK(BM_TipNormals2000)->Unit(benchmark::kMillisecond);

// The whole stage as the pipeline calls it: placing, indexing and picking.
void BM_GeneratePathNormal(benchmark::State& state)
{
    Scene& s = scene();
    support::SupportParam param;
    param.layerHeight = kLayer;
    for (auto _ : state) {
        std::vector<support::SupportPath> paths = s.paths;
        support::SupportNormal::generatePathNormal(paths, s.models, param);
        benchmark::DoNotOptimize(paths.data());
    }
}
BENCHMARK(BM_GeneratePathNormal)->Unit(benchmark::kMillisecond);

} // namespace
