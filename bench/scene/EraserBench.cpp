// One eraser stroke (a solid erase with a 30 mm sphere) on a 2 million
// triangle arch through the boolean kit, goal under 1 s.
#include <cstdio>

#include <benchmark/benchmark.h>

#include <QString>

#include <graph/Eraser.h>
#include <graph/MeshModel.h>

#include "CutMeshes.h"
#include "EditManagerImpl.h"

namespace {

void BM_EraseArch(benchmark::State& state)
{
    graph::EditManagerImpl edit;
    if (!edit.initialize(QStringLiteral(SV_BIN_DIR "/rovivozoriv.so"))) {
        state.SkipWithError("the boolean kit did not load");
        return;
    }
    static const auto arch = cutmesh::arch(2000, 500); // about 2 million triangles
    const graph::ModelPtrs models{std::make_shared<graph::MeshModel>(arch)};
    graph::EraserParam param;
    param.eraseKind = 1;
    param.shape = 1;
    param.size = 30.0f;
    param.height = 30.0f;
    graph::Eraser brush;
    brush.setParam(param);
    // On the front of the arch, across its crest.
    brush.setPosition(zrmesh::Vector3(0.0f, -2.0f, 12.0f));
    const zrmesh::PlacedMesh placed = brush.getMeshInfo();
    for (auto _ : state) {
        graph::ModelPtrs erased, replaced;
        const int result = edit.eraseModel(models, erased, replaced, placed, param, [](int, void*) {}, nullptr);
        if (result != 0 || erased.empty()) {
            state.SkipWithError("the erase failed");
            break;
        }
        const auto mesh = std::static_pointer_cast<graph::MeshModel>(erased.front())->getModelMesh();
        std::printf("%zu triangles -> %zu\n", arch->faceCount(), mesh->faceCount());
    }
    edit.uninitialize();
}

BENCHMARK(BM_EraseArch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
