// Packing and collision figures on generated grids. Layout goal for 6
// arches and 18 dies on 192 x 120 mm: under 3 s at 1 mm, under 30 s at
// 0.3 mm (this times the packer's share after voxelizing and filling);
// collision goal: a check of two arches at 0.2 mm well under 1.5 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "pack_fixtures.h"
#include "packing3D/Packing.h"
#include "packing3D/PackItem.h"
#include "packing3D/VoxelCollideCheck.h"
#include "packing3D/Voxelizer.h"
#include "voxel_fixtures.h"

namespace {

using Items = std::vector<std::shared_ptr<packing3D::PackItem>>;

// Built at the first call and kept for the whole process, so later calls hand back the same mesh;
// both benches here read it and must leave it unchanged.
const std::shared_ptr<zrmesh::Mesh>& arch()
{
    static const std::shared_ptr<zrmesh::Mesh> mesh = vtest::makeArch(400, 200);
    return mesh;
}

// Voxelizing marks the shell first and fillInner then works on that shell, so the two calls cannot
// be swapped.
std::shared_ptr<packing3D::PackItem> archItem(float voxel)
{
    auto item = std::make_shared<packing3D::PackItem>();
    packing3D::Voxelizer::voxelizeMesh(arch(), zrmesh::Matrix4::identity, arch()->m_boundingBox, voxel, item, true);
    item->fillInner(false);
    return item;
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PackArchesAndDies(benchmark::State& state)
{
    // The argument is in tenths of a millimetre: 10 gives 1 mm cells and 3 gives 0.3 mm.
    const float voxel = float(state.range(0)) / 10.0f;
    const auto t0 = std::chrono::steady_clock::now();
    const auto archTemplate = archItem(voxel);
    // A die is 10 x 10 x 20 mm in whole cells, rounded down: 10 x 10 x 20 at 1 mm, 33 x 33 x 66 at
    // 0.3 mm. The lower bound keeps at least one cell if a coarser spacing is tried.
    const int die = std::max(1, int(10.0f / voxel)), dieZ = std::max(1, int(20.0f / voxel));
    const double prepared = secondsSince(t0);
    int parked = 0;
    float fill = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        Items items;
        for (int i = 0; i < 24; ++i) {
            // The arches are copies of one template, which saves voxelizing six times; they must
            // be separate objects because each gets its own itemId.
            auto item = i < 6 ? std::make_shared<packing3D::PackItem>(*archTemplate) : vtest::solidItem(die, die, dieZ, voxel);
            item->itemId = uint16_t(i);
            item->enableRotX(false);
            item->enableRotY(false);
            if (i >= 6) {
                item->getFreeDegree();
            }
            items.push_back(item);
        }
        state.ResumeTiming();
        packing3D::Packing packer(items, 192.0f, 120.0f, 20.0f + 2.0f * voxel, voxel, false, true);
        // A fixed seed makes repeated runs comparable.
        packer.setSeed(1);
        packer.doPackZ0(100, nullptr, nullptr);
        float height = 0.0f;
        std::vector<uint32_t> floor;
        std::vector<packing3D::packmaterial_t> materials;
        const auto& results = packer.getResult(fill, height, floor, materials);
        // A negative x or y counts as parked; a coordinate of exactly 0 does not.
        parked = int(std::count_if(results.begin(), results.end(), [](const packing3D::packResult_t& r) {
            return r.x < 0.0f || r.y < 0.0f;
        }));
    }
    state.counters["arch prepare s"] = prepared;
    state.counters["parked"] = parked;
    state.counters["fill rate"] = fill;
}
BENCHMARK(BM_PackArchesAndDies)->Arg(10)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Two arches 40 mm apart in x, so their grids meet in part of the box.
void BM_CollideTwoArches(benchmark::State& state)
{
    const float voxel = 0.2f;
    auto a = archItem(voxel);
    // Copied before getFreeDegree2 runs on a, so b does not carry what that call leaves there.
    auto b = std::make_shared<packing3D::PackItem>(*a);
    a->getFreeDegree2();
    const zrmesh::Vector3 size = arch()->m_boundingBox.getSize();
    b->isFixed = true;
    b->fixedPos = zrmesh::Vector3(40.2f, 0.2f, 0.2f);
    a->fixedPos = zrmesh::Vector3(0.2f, 0.2f, 0.2f);
    // The box shared by both arches: from b's lower corner to a's upper one. For an arch 60 mm
    // wide, x runs from 40.2 to 60.2. It needs an arch wider than the 40 mm shift.
    const zrmesh::Vector3 boxMin(40.2f, 0.2f, 0.2f), boxMax(size.x + 0.2f, size.y + 0.2f, size.z + 0.2f);
    bool hit = false;
    for (auto _ : state) {
        // The grid spans both arches plus one 0.2 mm cell at either end, 100.4 mm in x for a 60 mm
        // arch. It is made anew in each pass, so its construction is part of the time.
        packing3D::voxelCollideCheck check(size.x + 40.0f + 0.4f, size.y + 0.4f, size.z + 0.4f, voxel);
        std::vector<int> hits;
        hit = check.isCollide(a, Items{b}, boxMin, boxMax, hits);
    }
    state.counters["collide"] = hit ? 1 : 0;
}
BENCHMARK(BM_CollideTwoArches)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
