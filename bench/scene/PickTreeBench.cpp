// Ray picks on a generated dental arch of about 5 million faces: the tree
// build, a pick through the tree and a pick that tests every face. Before
// timing it checks that both searches give the same hits in the same order.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <zrmesh/Math.h>
#include <zrmesh/Mesh.h>

#include "MeshPickTree.h"
#include "graph/PublicFunc.h"

using zrmesh::Mesh;
using zrmesh::Ray;
using zrmesh::Vector3;

namespace {

// A horseshoe tube with a tooth-like ripple along the arch:
// 2 x along x around faces.
std::shared_ptr<Mesh> makeArch(int along, int around)
{
    auto mesh = std::make_shared<Mesh>("arch");
    const float pi = 3.14159265f;
    mesh->m_vertices.reserve(size_t(along) * around);
    for (int i = 0; i < along; ++i) {
        // phi runs from -0.55 pi to 0.55 pi, both ends included, so along must be at least 2 or
        // this divides by zero.
        float phi = (-0.55f + 1.1f * i / (along - 1)) * pi;
        Vector3 c(28.0f * std::sin(phi), 22.0f * std::cos(phi), 0.0f);
        // The outward normal of the ellipse with half axes 28 and 22: its gradient at c is (sin /
        // 28, cos / 22) before scaling to length 1.
        Vector3 n(std::sin(phi) / 28.0f, std::cos(phi) / 22.0f, 0.0f);
        n.normalise();
        float teeth = 0.5f + 0.5f * std::cos(14.0f * phi);
        for (int j = 0; j < around; ++j) {
            float psi = 2.0f * pi * j / around;
            // teeth lies between 0 and 1, and the max limits it to the upper half of the tube,
            // which swells by up to 25 percent; the last term adds a fine 1 percent ripple all
            // round.
            float bump = 1.0f + 0.25f * teeth * std::max(0.0f, std::sin(psi)) +
                         0.01f * std::sin(90.0f * phi + 7.0f * psi);
            float rn = 5.0f * bump * std::cos(psi);
            float rz = 8.0f * bump * std::sin(psi) + 6.0f;
            mesh->m_vertices.push_back(c + n * rn + Vector3(0, 0, rz));
        }
    }
    mesh->m_indices.reserve(size_t(along - 1) * around * 6);
    // The rows stop one short because the arch is open at its ends. Each cell gives two triangles,
    // so 2501 x 1000 points make 2 x 2500 x 1000 = 5 000 000 faces.
    for (int i = 0; i + 1 < along; ++i) {
        for (int j = 0; j < around; ++j) {
            uint32_t a = uint32_t(i * around + j);
            uint32_t b = uint32_t((i + 1) * around + j);
            // The modulo closes the tube: with around = 1000, column 999 joins up with column 0.
            uint32_t c = uint32_t((i + 1) * around + (j + 1) % around);
            uint32_t d = uint32_t(i * around + (j + 1) % around);
            mesh->m_indices.insert(mesh->m_indices.end(), {a, b, c, a, c, d});
        }
    }
    mesh->generateNormal();
    // mouseRays and everyFace both read this box, so it must be up to date before the mesh is
    // handed out.
    mesh->updateBoundingBox();
    return mesh;
}

const std::shared_ptr<Mesh>& arch()
{
    static std::shared_ptr<Mesh> mesh = makeArch(2501, 1000);
    return mesh;
}

// Rays from a camera above and in front, aimed at points over the arch's box.
std::vector<Ray> mouseRays(size_t count)
{
    // The fixed seed repeats the same rays on every run, and a shorter list is the start of a
    // longer one.
    std::mt19937 rng(42);
    const zrmesh::AABB& box = arch()->m_boundingBox;
    std::uniform_real_distribution<float> x(box.min.x, box.max.x), y(box.min.y, box.max.y);
    std::vector<Ray> rays;
    for (size_t i = 0; i < count; ++i) {
        Vector3 eye(0.0f, -150.0f, 120.0f);
        Vector3 target(x(rng), y(rng), 5.0f);
        rays.emplace_back(eye, (target - eye).normalisedCopy());
    }
    return rays;
}

// The reference for the tree: tests the faces one by one, then sorts with pickResultComp so that
// the hits can be compared in order. A ray that misses the box returns no hits at once.
std::vector<graph::PickResult> everyFace(const Mesh& mesh, const Ray& ray)
{
    std::vector<graph::PickResult> out;
    if (!zrmesh::Math::intersects(ray, mesh.m_boundingBox).first) {
        return out;
    }
    for (uint32_t f = 0; f < mesh.faceCount(); ++f) {
        graph::pickFace(mesh, ray, f, out);
    }
    std::sort(out.begin(), out.end(), graph::pickResultComp);
    return out;
}

void BM_TreeBuild(benchmark::State& state)
{
    const Mesh& mesh = *arch();
    for (auto _ : state) {
        // Constructed directly rather than through get, so each pass builds a new tree; its
        // destruction is timed as well.
        graph::MeshPickTree tree(mesh);
        benchmark::DoNotOptimize(tree.nodeCount());
    }
    state.counters["faces"] = double(mesh.faceCount());
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PickTree(benchmark::State& state)
{
    std::vector<Ray> rays = mouseRays(1024);
    std::vector<graph::PickResult> hits;
    graph::PublicFunc::pointPick(arch(), rays[0], hits);  // builds the tree outside the timing
    size_t i = 0, found = 0;
    for (auto _ : state) {
        graph::PublicFunc::pointPick(arch(), rays[i++ % rays.size()], hits);
        found += hits.size();
    }
    // The mean over all timed picks, as each iteration casts one ray.
    state.counters["hits/ray"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PickTree)->Unit(benchmark::kMicrosecond);

void BM_PickEveryFace(benchmark::State& state)
{
    // With 8 iterations only the first 8 of these rays are cast.
    std::vector<Ray> rays = mouseRays(16);
    size_t i = 0;
    for (auto _ : state) {
        auto hits = everyFace(*arch(), rays[i++ % rays.size()]);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_PickEveryFace)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    std::printf("arch: %zu faces\n", arch()->faceCount());
    auto start = std::chrono::steady_clock::now();
    // Fetched before the loop below, so that the build is not charged to the first pick.
    auto tree = graph::MeshPickTree::get(arch());
    double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("tree build: %.0f ms (%zu nodes)\n", buildMs, tree ? tree->nodeCount() : 0);

    std::vector<Ray> rays = mouseRays(40);
    size_t same = 0, hits = 0;
    double pickUs = 0.0;
    for (const Ray& ray : rays) {
        std::vector<graph::PickResult> picked;
        // Only the tree pick lies between the clock reads. The full scan that follows walks the
        // whole mesh, which is why the next pick starts with cold caches.
        auto t0 = std::chrono::steady_clock::now();
        graph::PublicFunc::pointPick(arch(), ray, picked);
        pickUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        std::vector<graph::PickResult> expected = everyFace(*arch(), ray);
        // The sizes are compared first because std::equal takes its length from picked alone and
        // would read past the end of a shorter expected.
        bool equal = picked.size() == expected.size() &&
                     std::equal(picked.begin(), picked.end(), expected.begin(), [](const auto& a, const auto& b) {
                         // Distances must match exactly, with no tolerance, so both searches have
                         // to compute them in the same way.
                         return a.facet == b.facet && a.distance == b.distance;
                     });
        same += equal ? 1 : 0;
        hits += expected.size();
    }
    std::printf("same hits in order: %zu of %zu rays (%zu hits); pick with cold caches %.1f us per ray\n", same,
                rays.size(), hits,
                pickUs / double(rays.size()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A mismatch on one ray is enough for exit code 1, but the benchmarks still run before that.
    return same == rays.size() ? 0 : 1;
}
