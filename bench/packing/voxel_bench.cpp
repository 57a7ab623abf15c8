// Voxelizing and filling a dental-like arch (60 x 55 x 20 mm, the closed
// tube of the tests' fixture). Goal: a 5 million triangle arch voxelized
// and filled at 0.3 mm in under 0.3 s. The fill and the free degrees alone
// are timed on the shell at 0.3 mm (the smallest layout spacing) and 0.2 mm
// (the collision check's cells).
#include <benchmark/benchmark.h>

#include <memory>

#include "packing3D/PackItem.h"
#include "packing3D/Voxelizer.h"
#include "voxel_fixtures.h"

namespace {

// Made at the first call, which the benches place before their timed loops, so generating the mesh
// stays out of the figures.
const std::shared_ptr<zrmesh::Mesh>& bigArch()
{
    static const std::shared_ptr<zrmesh::Mesh> arch = vtest::makeArch(2500, 1000);
    return arch;
}

// A coarser mesh is enough here, since the benches using it time work on the voxel grid, with
// voxelizing done beforehand.
const std::shared_ptr<zrmesh::Mesh>& smallArch()
{
    static const std::shared_ptr<zrmesh::Mesh> arch = vtest::makeArch(400, 200);
    return arch;
}

// The item comes back unfilled; a caller that needs the inside set must call fillInner itself.
std::shared_ptr<packing3D::PackItem> shell(float voxel)
{
    auto item = std::make_shared<packing3D::PackItem>();
    packing3D::Voxelizer::voxelizeMesh(smallArch(), zrmesh::Matrix4::identity, smallArch()->m_boundingBox, voxel,
                                       item, true);
    return item;
}

void BM_VoxelizeAndFillArch(benchmark::State& state)
{
    const float voxel = float(state.range(0)) / 10.0f;
    const auto& arch = bigArch();
    int64_t cells = 0;
    for (auto _ : state) {
        // Each pass starts with a new item, so no cells from the previous pass are there to be
        // filled again.
        auto item = std::make_shared<packing3D::PackItem>();
        bool ok = packing3D::Voxelizer::voxelizeMesh(arch, zrmesh::Matrix4::identity, arch->m_boundingBox, voxel,
                                                     item, true);
        // The fill is skipped when voxelizing reports failure.
        ok = ok && item->fillInner(false);
        // Read after the fill, so the counter includes the inner cells as well as the shell.
        cells = item->bitCount;
        benchmark::DoNotOptimize(ok);
    }
    state.counters["triangles"] = double(arch->faceCount());
    state.counters["set cells"] = double(cells);
}
BENCHMARK(BM_VoxelizeAndFillArch)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same mesh and spacing as the bench above but without the fill, so the difference between the
// two times is roughly the fill's share on the large arch.
void BM_VoxelizeArch(benchmark::State& state)
{
    const float voxel = float(state.range(0)) / 10.0f;
    const auto& arch = bigArch();
    for (auto _ : state) {
        auto item = std::make_shared<packing3D::PackItem>();
        benchmark::DoNotOptimize(packing3D::Voxelizer::voxelizeMesh(arch, zrmesh::Matrix4::identity,
                                                                    arch->m_boundingBox, voxel, item, true));
    }
}
BENCHMARK(BM_VoxelizeArch)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillInner(benchmark::State& state)
{
    const auto surface = shell(float(state.range(0)) / 10.0f);
    for (auto _ : state) {
        state.PauseTiming();
        // Filling changes the item, so each pass fills its own copy of the shell, made while the
        // clock is stopped.
        auto item = std::make_shared<packing3D::PackItem>(*surface);
        state.ResumeTiming();
        benchmark::DoNotOptimize(item->fillInner(false));
    }
    state.counters["cells"] = double(surface->cellCount());
}
// The arguments are tenths of a millimetre: 3 is 0.3 mm and 2 is 0.2 mm.
BENCHMARK(BM_FillInner)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One item is filled before the loop and reused by all passes, so only getFreeDegree is timed, on
// a solid rather than a hollow shape.
void BM_GetFreeDegree(benchmark::State& state)
{
    auto item = shell(float(state.range(0)) / 10.0f);
    item->fillInner(false);
    for (auto _ : state) {
        item->getFreeDegree();
        benchmark::DoNotOptimize(item->freeDegreeKinds);
    }
}
BENCHMARK(BM_GetFreeDegree)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
