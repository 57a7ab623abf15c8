// The hole search and one automatic repair pass on a large open scan: a
// bumpy dome of about the requested face count (default 5 million), open
// along its base like a dental scan, with holes punched into it, slivers
// and flipped faces. Prints the time of the check (of which the hole search
// and classification), of one repair pass and of the final write, with the
// holes found and the faults left.
//
//   repair_holes_bench [--faces=N] [benchmark options]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Mesh.h"
#include "zrrepair/RepairModel.h"

namespace {

using repairbench::quiet;
using repairbench::seconds;

size_t g_faces = 5000000;

using zrmesh::Vector3;

std::shared_ptr<zrmesh::Mesh> makeOpenScan(size_t faces)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("open scan");
    const size_t n = static_cast<size_t>(std::sqrt(static_cast<double>(faces) / 2.0));
    const double size = 60.0;
    mesh->m_vertices.reserve((n + 1) * (n + 1) + 4096);
    for (size_t i = 0; i <= n; ++i) {
        for (size_t j = 0; j <= n; ++j) {
            double x = size * (static_cast<double>(i) / static_cast<double>(n) - 0.5);
            double y = size * (static_cast<double>(j) / static_cast<double>(n) - 0.5);
            double z = 20.0 * std::exp(-(x * x + y * y) / 600.0) + 0.3 * std::sin(0.7 * x) * std::cos(0.5 * y);
            mesh->m_vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        }
    }
    auto id = [&](size_t i, size_t j) { return static_cast<uint32_t>(i * (n + 1) + j); };
    // Holes: squares of k x k cells left out, k from 1 to 6, on a grid.
    auto inHole = [&](size_t i, size_t j) {
        size_t ci = i % 97, cj = j % 89;
        size_t k = 1 + (i / 97 + j / 89) % 6;
        return i > 10 && j > 10 && i + 10 < n && j + 10 < n && ci < k && cj < k;
    };
    mesh->m_indices.reserve(3 * 2 * n * n + 4096);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            if (inHole(i, j)) {
                continue;
            }
            uint32_t a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            if ((i * 7919 + j * 104729) % 50000 == 1) {
                // A flipped face.
                mesh->m_indices.insert(mesh->m_indices.end(), {a, c, b, a, c, d});
            } else if ((i * 31 + j * 17) % 20000 == 3) {
                // A sliver along the diagonal of the cell.
                uint32_t m = static_cast<uint32_t>(mesh->m_vertices.size());
                mesh->m_vertices.push_back(mesh->m_vertices[a] + (mesh->m_vertices[c] - mesh->m_vertices[a]) * 0.4f);
                mesh->m_indices.insert(mesh->m_indices.end(), {a, b, m, m, b, c, a, m, c, a, c, d});
            } else {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, b, c, a, c, d});
            }
        }
    }
    mesh->generateNormal();
    mesh->initFacesFlags();
    mesh->updateBoundingBox();
    return mesh;
}

const zrmesh::Mesh& scan()
{
    static std::shared_ptr<zrmesh::Mesh> mesh = makeOpenScan(g_faces);
    return *mesh;
}

void BM_HolesAndRepairPass(benchmark::State& state)
{
    zrmesh::setThreadLimit(static_cast<unsigned>(state.range(0)));
    const zrmesh::Mesh& source = scan();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<zrmesh::Mesh>(source);
        auto model = std::make_unique<zrrepair::RepairModel>();
        auto engine = std::make_unique<zrrepair::ModelRepairImpl>();
        zrmesh::meshCheck_t record;
        state.ResumeTiming();

        quiet(true);
        auto t = std::chrono::steady_clock::now();
        model->setMeshPtr(copy, true);
        model->checkModel(record, 0, nullptr, nullptr);
        double check = seconds(t);
        t = std::chrono::steady_clock::now();
        model->repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr);
        double pass = seconds(t);
        zrmesh::meshCheck_t after;
        bool faulty = model->checkModel(after, 0, nullptr, nullptr);
        t = std::chrono::steady_clock::now();
        model->updateRepairMeshData();
        double write = seconds(t);
        quiet(false);

        state.PauseTiming();
        // The hole search alone, on an engine checked the same way.
        quiet(true);
        auto separate = std::make_shared<zrmesh::Mesh>(source);
        engine->setMeshPtr(separate, true);
        zrmesh::meshCheck_t scratch;
        engine->checkModel(scratch, 0, nullptr, nullptr);
        t = std::chrono::steady_clock::now();
        engine->checkHoles();
        double holes = seconds(t);
        quiet(false);
        size_t fill = 0, stitch = 0, open = 0, borderPoints = 0;
        for (const zrmesh::hole_t& h : record.holes) {
            (h.type == 1 ? fill : h.type == 2 ? stitch : open) += 1;
            borderPoints = std::max(borderPoints, h.points.size());
        }
        state.counters["faces"] = static_cast<double>(record.faceCount);
        state.counters["check_s"] = check;
        state.counters["hole_search_s"] = holes;
        state.counters["repair_pass_s"] = pass;
        state.counters["final_write_s"] = write;
        state.counters["holes_to_fill"] = static_cast<double>(fill);
        state.counters["gaps"] = static_cast<double>(stitch);
        state.counters["open_borders"] = static_cast<double>(open);
        state.counters["longest_loop"] = static_cast<double>(borderPoints);
        state.counters["holes_left"] = static_cast<double>(after.holes.size());
        state.counters["faults_left"] = faulty ? 1.0 : 0.0;
        model.reset();
        engine.reset();
        state.ResumeTiming();
    }
    zrmesh::setThreadLimit(0);
}

BENCHMARK(BM_HolesAndRepairPass)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return repairbench::runBenchmarks(argc, argv, g_faces); }
