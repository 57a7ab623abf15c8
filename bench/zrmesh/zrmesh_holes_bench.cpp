// The bore search on a generated model of about 5 million triangles: a
// plate whose top is a finely tessellated wavy surface (so that the bore
// mouths are bent loops), with a flat bottom and six through bores. Prints
// the search's time and the memory it took at its peak.
// Goal: under 5 s and under 1.5 GB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrmesh/MeshHole.h"

namespace {

// Builds a plate with six bores as one indexed mesh, runs the hole search on it once, and reports
// wall time, processor time and the growth of peak memory. The mesh is made before measuring
// starts. Around the search, the kernel's peak mark is reset and read as a base, the clocks are
// started, and standard output is silenced until the search object is gone.
constexpr double kPi = 3.14159265358979323846;

// The diagnostic lines of the search would break up the table.
class MutedStdout {
public:
    // Keeps a second descriptor for the real output before the body redirects number 1; the
    // destructor puts it back.
    MutedStdout() : m_saved(::dup(1))
    {
        // Text already buffered must leave before the switch, or it would end up in the null
        // device.
        std::fflush(stdout);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~MutedStdout()
    {
        // Flushed while output still goes to the null device; otherwise the search's buffered
        // lines would appear after the restore.
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// Peak resident memory since the last reset, in MB (Linux).
double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        // Skips the rest of an unwanted line, using the key as scratch space, so that the next
        // word read is a field name again.
        std::getline(status, key);
    }
    // Reached when the field is absent or the file cannot be opened.
    return 0.0;
}

// Processor time of all threads of the process so far, in seconds.
double cpuSeconds()
{
    // Sums user and system time over all threads, so it can exceed the wall time when the search
    // runs in parallel.
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

void resetPeak()
{
    // Writing 5 sets the peak mark back to the memory resident now, so the reading that follows
    // serves as the base.
    std::ofstream("/proc/self/clear_refs") << "5";
}

float wave(float x, float y)
{
    // Stays between 5.2 and 6.8, well above the flat bottom at 0.
    return 6.0f + 0.8f * std::sin(x * 0.21f) * std::cos(y * 0.17f);
}

// Grid lines: fine steps, with a wide gap at each bore's centre line so
// that every bore sits alone in one square cell.
std::vector<float> gridLines(int fine, float step, const std::vector<int>& gapsAfter, float gap)
{
    // Gives fine + 1 lines, cell k lying between lines k and k + 1. With fine = 4, step 0.05, gap
    // 6 and a gap after 2: 0, 0.05, 0.1, 6.1, 6.15.
    std::vector<float> out{0.0f};
    for (int k = 0; k < fine; ++k) {
        bool wide = false;
        for (int g : gapsAfter) {
            wide = wide || g == k;
        }
        out.push_back(out.back() + (wide ? gap : step));
    }
    return out;
}

std::shared_ptr<zrmesh::Mesh> makePlate(size_t triangles)
{
    // Each cell gives two triangles on top and two below, hence the 4: 5,000,000 yields 1118 cells
    // a side, and 5,010,200 triangles once bores and sides are added.
    const int fine = static_cast<int>(std::sqrt(static_cast<double>(triangles) / 4.0));
    const float step = 0.05f, gap = 6.0f, radius = 2.0f;
    const int segments = 64;
    const std::vector<int> gapsX = {fine / 4, fine / 2, 3 * fine / 4};
    const std::vector<int> gapsY = {fine / 3, 2 * fine / 3};
    std::vector<float> xs = gridLines(fine, step, gapsX, gap);
    std::vector<float> ys = gridLines(fine, step, gapsY, gap);
    const size_t nx = xs.size(), ny = ys.size();

    auto mesh = std::make_shared<zrmesh::Mesh>("plate with bores");
    auto& v = mesh->m_vertices;
    auto& idx = mesh->m_indices;
    v.reserve(2 * nx * ny + 6 * 2 * segments);
    idx.reserve(3 * (4 * (nx - 1) * (ny - 1) + 4 * (nx + ny) + 6 * 6 * segments));
    for (int level = 0; level < 2; ++level) {
        for (size_t j = 0; j < ny; ++j) {
            for (size_t i = 0; i < nx; ++i) {
                v.emplace_back(xs[i], ys[j], level == 0 ? wave(xs[i], ys[j]) : 0.0f);
            }
        }
    }
    auto grid = [&](size_t i, size_t j, bool top) {
        // Must match the order of the loops above: the whole top grid first, then the bottom one,
        // row by row.
        return static_cast<uint32_t>((top ? 0 : nx * ny) + j * nx + i);
    };
    auto face = [&](uint32_t a, uint32_t b, uint32_t c, bool flip) {
        idx.insert(idx.end(), {a, flip ? c : b, flip ? b : c});
    };
    auto isGap = [](const std::vector<int>& gaps, size_t k) {
        for (int g : gaps) {
            if (static_cast<size_t>(g) == k) {
                return true;
            }
        }
        return false;
    };

    for (size_t j = 0; j + 1 < ny; ++j) {
        for (size_t i = 0; i + 1 < nx; ++i) {
            if (isGap(gapsX, i) && isGap(gapsY, j)) {
                // Left open on both surfaces; the bore loop fills these cells.
                continue;
            }
            for (bool top : {true, false}) {
                face(grid(i, j, top), grid(i + 1, j, top), grid(i + 1, j + 1, top), !top);
                face(grid(i, j, top), grid(i + 1, j + 1, top), grid(i, j + 1, top), !top);
            }
        }
    }
    // Each bore: its rims on the wavy top and on the bottom, a wall between
    // them, and each rim fanned to the four corners of its cell.
    for (int gx : gapsX) {
        for (int gy : gapsY) {
            size_t i = static_cast<size_t>(gx), j = static_cast<size_t>(gy);
            float cx = (xs[i] + xs[i + 1]) * 0.5f, cy = (ys[j] + ys[j + 1]) * 0.5f;
            std::vector<uint32_t> rims[2];
            for (int level = 0; level < 2; ++level) {
                for (int k = 0; k < segments; ++k) {
                    double a = 2.0 * kPi * k / segments;
                    float x = cx + radius * static_cast<float>(std::cos(a));
                    float y = cy + radius * static_cast<float>(std::sin(a));
                    // Taken before the vertex is added, so it is that vertex's index.
                    rims[level].push_back(static_cast<uint32_t>(v.size()));
                    v.emplace_back(x, y, level == 0 ? wave(x, y) : 0.0f);
                }
            }
            for (int k = 0; k < segments; ++k) {
                int k1 = (k + 1) % segments;
                // Wound so that the wall faces the bore's axis, which is out of the solid.
                face(rims[0][k], rims[0][k1], rims[1][k], false);
                face(rims[0][k1], rims[1][k1], rims[1][k], false);
            }
            for (int level = 0; level < 2; ++level) {
                bool top = level == 0;
                uint32_t corners[4] = {grid(i + 1, j + 1, top), grid(i, j + 1, top), grid(i, j, top),
                                       grid(i + 1, j, top)};
                for (int k = 0; k < segments; ++k) {
                    int k1 = (k + 1) % segments;
                    // Each quarter of the rim belongs to one corner: segments 0 to 15 to corner 0,
                    // 16 to 31 to corner 1. Where the quarter changes, as from 15 to 16, a second
                    // triangle closes the gap along the cell's edge.
                    int q = (k * 4) / segments, q1 = (k1 * 4) / segments;
                    face(rims[level][k], corners[q], rims[level][k1], !top);
                    if (q1 != q) {
                        face(rims[level][k1], corners[q], corners[q1], !top);
                    }
                }
            }
        }
    }
    // The sides, along the outline counter-clockwise seen from above.
    std::vector<std::pair<size_t, size_t>> outline;
    // Each of the four runs leaves out its end corner, which the next run starts with, so no
    // corner appears twice.
    for (size_t i = 0; i + 1 < nx; ++i) {
        outline.emplace_back(i, 0);
    }
    for (size_t j = 0; j + 1 < ny; ++j) {
        outline.emplace_back(nx - 1, j);
    }
    for (size_t i = nx - 1; i > 0; --i) {
        outline.emplace_back(i, ny - 1);
    }
    for (size_t j = ny - 1; j > 0; --j) {
        outline.emplace_back(0, j);
    }
    for (size_t k = 0; k < outline.size(); ++k) {
        auto a = outline[k], b = outline[(k + 1) % outline.size()];
        face(grid(a.first, a.second, false), grid(b.first, b.second, false), grid(b.first, b.second, true), false);
        face(grid(a.first, a.second, false), grid(b.first, b.second, true), grid(a.first, a.second, true), false);
    }
    return mesh;
}

void BM_FindHoles(benchmark::State& state)
{
    // Built on the first call only; a further size registered below would still get this mesh.
    static std::shared_ptr<zrmesh::Mesh> mesh = makePlate(static_cast<size_t>(state.range(0)));
    double seconds = 0.0, cpu = 0.0, megabytes = 0.0;
    size_t holeFaces = 0;
    bool found = false;
    for (auto _ : state) {
        std::set<int32_t> faces;
        zrmesh::Vector3 axis;
        resetPeak();
        double base = peakMegabytes();
        double cpuStart = cpuSeconds();
        auto start = std::chrono::steady_clock::now();
        {
            // Declared before the search object and so destroyed after it, which keeps the output
            // muted through its destructor too.
            MutedStdout muted;
            zrmesh::MeshHole hole(mesh->m_vertices, mesh->m_indices, faces, axis);
            found = hole.findHoles();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = cpuSeconds() - cpuStart;
        megabytes = peakMegabytes() - base;
        holeFaces = faces.size();
        // Required by the manual timing chosen at registration.
        state.SetIterationTime(seconds);
    }
    state.counters["triangles"] = static_cast<double>(mesh->faceCount());
    state.counters["s"] = seconds;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = megabytes;
    state.counters["hole_faces"] = static_cast<double>(holeFaces);
    state.counters["found"] = found ? 1 : 0;
    std::printf("findHoles on %zu triangles: %.2f s (%.2f s of processor time), %.0f MB above the mesh "
                "(goal: < 5 s, < 1536 MB)\n",
                mesh->faceCount(), seconds, cpu, megabytes);
}

BENCHMARK(BM_FindHoles)->Arg(5000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
