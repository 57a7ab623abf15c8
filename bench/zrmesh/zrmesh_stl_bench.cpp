// Load-and-weld and save of generated binary STL files of 2 and 5 million
// triangles (and an ASCII save of 2 million). Prints MB/s, triangles per
// second and the ratio of each step's time to its I/O floor: only reading
// the same file's bytes, or only writing as many bytes, synced and renamed
// as a save does. Goal: 5 million triangles load and weld at 8 million
// triangles per second or more.
//
// Files go to $SV_BENCH_DIR (default /tmp) and are made once per run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrmesh/STLParser.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string benchDir()
{
    const char* dir = std::getenv("SV_BENCH_DIR");
    return dir && *dir ? dir : "/tmp";
}

// The parser prints its lines on standard output; keep them out of the
// benchmark's table.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// A torus of rows x cols quads, two triangles each, written row by row as a
// scanner does: neighbouring triangles share corners.
std::shared_ptr<zrmesh::Mesh> makeTorus(size_t triangles)
{
    size_t quads = triangles / 2;
    size_t rows = static_cast<size_t>(std::sqrt(static_cast<double>(quads) / 2.0));
    size_t cols = quads / rows;
    auto mesh = std::make_shared<zrmesh::Mesh>("torus");
    mesh->m_vertices.reserve(rows * cols);
    const double bigR = 40.0, smallR = 12.5, twoPi = 6.283185307179586;
    for (size_t r = 0; r < rows; ++r) {
        double u = twoPi * static_cast<double>(r) / static_cast<double>(rows);
        for (size_t c = 0; c < cols; ++c) {
            double v = twoPi * static_cast<double>(c) / static_cast<double>(cols);
            double ring = bigR + smallR * std::cos(v);
            mesh->m_vertices.emplace_back(static_cast<float>(ring * std::cos(u)), static_cast<float>(ring * std::sin(u)),
                                          static_cast<float>(smallR * std::sin(v) + 20.0));
        }
    }
    mesh->m_indices.reserve(6 * rows * cols);
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < cols; ++c) {
            auto id = [&](size_t rr, size_t cc) { return static_cast<uint32_t>((rr % rows) * cols + (cc % cols)); };
            uint32_t a = id(r, c), b = id(r + 1, c), d = id(r, c + 1), e = id(r + 1, c + 1);
            for (uint32_t i : {a, b, e, a, e, d}) {
                mesh->m_indices.push_back(i);
            }
        }
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

struct Fixture {
    std::string path;
    size_t triangles = 0;
    uint64_t bytes = 0;
    std::shared_ptr<zrmesh::Mesh> mesh;
};

const Fixture& fixture(size_t triangles)
{
    static std::map<size_t, Fixture> made;
    auto it = made.find(triangles);
    if (it != made.end()) {
        return it->second;
    }
    Fixture fx;
    fx.mesh = makeTorus(triangles);
    fx.triangles = fx.mesh->faceCount();
    fx.path = benchDir() + "/zrmesh_bench_" + std::to_string(triangles) + ".stl";
    {
        QuietStdout quiet;
        zrmesh::STLParser parser;
        if (parser.saveMesh(fx.path, {{fx.mesh, zrmesh::Matrix4::identity}}, true, nullptr) != 0) {
            std::fprintf(stderr, "cannot write %s\n", fx.path.c_str());
            std::exit(1);
        }
    }
    fx.bytes = 84 + 50 * static_cast<uint64_t>(fx.triangles);
    return made.emplace(triangles, std::move(fx)).first->second;
}

// The read floor: every byte of the file through the same kind of stream,
// in 1 MB blocks; the best of three.
double readFloor(const std::string& path)
{
    double best = 1e30;
    std::vector<char> block(size_t(1) << 20);
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        std::ifstream in(path, std::ios::binary);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            benchmark::DoNotOptimize(block.data());
        }
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// The write floor: the same number of bytes written, synced and renamed as
// a save does; the best of three.
double writeFloor(uint64_t bytes)
{
    double best = 1e30;
    std::vector<char> block(size_t(1) << 20, 'x');
    std::string target = benchDir() + "/zrmesh_bench_floor.bin";
    std::string temp = target + ".tmp";
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            for (uint64_t left = bytes; left > 0;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
                out.write(block.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        int fd = ::open(temp.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        std::rename(temp.c_str(), target.c_str());
        best = std::min(best, secondsSince(start));
    }
    std::remove(target.c_str());
    return best;
}

void report(benchmark::State& state, const Fixture& fx, double seconds, double floor)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.bytes));
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(fx.triangles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_io_floor"] = seconds / static_cast<double>(state.iterations()) / floor;
    state.counters["floor_ms"] = floor * 1000.0;
}

void BM_StlLoadWeld(benchmark::State& state)
{
    const Fixture& fx = fixture(static_cast<size_t>(state.range(0)));
    double floor = readFloor(fx.path);
    double seconds = 0.0;
    for (auto _ : state) {
        zrmesh::Mesh mesh;
        int result = 0;
        {
            QuietStdout quiet;
            zrmesh::STLParser parser;
            auto start = Clock::now();
            result = parser.loadMesh(mesh, fx.path, nullptr);
            seconds += secondsSince(start);
        }
        if (result != 0 || mesh.faceCount() != fx.triangles) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(mesh.m_vertices.data());
        state.PauseTiming();
        mesh = zrmesh::Mesh();
        state.ResumeTiming();
    }
    report(state, fx, seconds, floor);
}

uint64_t saveOnce(const std::string& path, const Fixture& fx, bool binary)
{
    QuietStdout quiet;
    zrmesh::STLParser parser;
    if (parser.saveMesh(path, {{fx.mesh, zrmesh::Matrix4::identity}}, binary, nullptr) != 0) {
        return 0;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<uint64_t>(in.tellg());
}

void BM_StlSave(benchmark::State& state, bool binary)
{
    const Fixture& fx = fixture(static_cast<size_t>(state.range(0)));
    std::string path = benchDir() + "/zrmesh_bench_save.stl";
    // One save first tells the size of the file, and so the write floor.
    Fixture shown = fx;
    shown.bytes = saveOnce(path, fx, binary);
    double floor = writeFloor(shown.bytes);
    double seconds = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        uint64_t written = saveOnce(path, fx, binary);
        seconds += secondsSince(start);
        if (written != shown.bytes) {
            state.SkipWithError("save failed");
            break;
        }
    }
    std::remove(path.c_str());
    report(state, shown, seconds, floor);
}

void BM_StlSaveBinary(benchmark::State& state)
{
    BM_StlSave(state, true);
}

void BM_StlSaveAscii(benchmark::State& state)
{
    BM_StlSave(state, false);
}

} // namespace

BENCHMARK(BM_StlLoadWeld)->Arg(2000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StlSaveBinary)->Arg(2000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StlSaveAscii)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
