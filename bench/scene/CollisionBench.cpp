// The scene's collision check on a full platform: 6 arches of about 1
// million triangles and 18 dies of about 100,000 nested in them, on a
// 192 x 120 x 200 mm platform. First check (every model voxelized) and a
// check after one die moved (the other grids reused). Prints the models'
// collide flags once and the peak memory at the end.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <zrmesh/Mesh.h>

#include "TestMeshes.h"
#include "graph/MeshModel.h"
#include "graph/SceneCollision.h"

using zrmesh::Vector3;

namespace {

struct Platform {
    std::vector<std::shared_ptr<graph::MeshModel>> models;

    Platform()
    {
        // 2 x 2000 x 250 faces per arch, 2 x 250 x 200 per die.
        const auto arch = testmesh::arch(25.0f, 20.0f, 8.0f, 10.0f, 2000, 250);
        const auto die = testmesh::sphere(5.0f, 250, 201, Vector3(0, 0, 5));
        std::printf("arch %zu faces, die %zu faces\n", arch->faceCount(), die->faceCount());
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 3; ++col) {
                const Vector3 at(-62.0f + 62.0f * col, -50.0f + 60.0f * row, 0);
                auto m = std::make_shared<graph::MeshModel>(arch);
                m->translate(at);
                models.push_back(m);
                for (int d = -1; d <= 1; ++d) {
                    auto s = std::make_shared<graph::MeshModel>(die);
                    s->translate(at + Vector3(11.0f * d, 7.0f, 0));
                    models.push_back(s);
                }
            }
        }
    }

    std::vector<graph::CollisionInfo> infos() const
    {
        std::vector<graph::CollisionInfo> out;
        for (const auto& m : models) {
            graph::CollisionInfo i;
            i.model = m;
            i.box = m->aabb();
            i.matrix = m->fullTransformedMatrix();
            i.mesh = m->getModelMesh();
            out.push_back(i);
        }
        return out;
    }
};

Platform& platform()
{
    static Platform p;
    return p;
}

long peakKb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::sscanf(line + 6, "%ld", &kb);
        }
    }
    if (f) {
        std::fclose(f);
    }
    return kb;
}

void BM_FirstCheck(benchmark::State& state)
{
    Platform& p = platform();
    graph::CollisionGridCache cache;
    for (auto _ : state) {
        cache.clear();
        auto infos = p.infos();
        graph::collisionCheck(infos, cache);
        benchmark::DoNotOptimize(infos.data());
    }
    auto infos = p.infos();
    graph::collisionCheck(infos, cache);
    int colliding = 0;
    for (const auto& i : infos) {
        colliding += i.collide;
    }
    state.counters["colliding"] = colliding;
}
BENCHMARK(BM_FirstCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CheckAfterOneMoved(benchmark::State& state)
{
    Platform& p = platform();
    graph::CollisionGridCache cache;
    auto warm = p.infos();
    graph::collisionCheck(warm, cache);
    int step = 0;
    for (auto _ : state) {
        // A die nudged back and forth inside its arch.
        p.models[2]->translate(Vector3(step++ % 2 ? -0.7f : 0.7f, 0, 0));
        auto infos = p.infos();
        graph::collisionCheck(infos, cache);
        benchmark::DoNotOptimize(infos.data());
    }
}
BENCHMARK(BM_CheckAfterOneMoved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("peak memory %.1f MB\n", peakKb() / 1024.0);
    return 0;
}
