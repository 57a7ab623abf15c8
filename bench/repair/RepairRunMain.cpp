// The check and automatic repair of one STL file as its own process, the
// way the peer comparison (bench/peers.sh) runs it beside admesh:
//
//   repair_run [--check] [--threads=N] [--records=FILE] in.stl [out.stl]
//       the model manager's sequence (a check, up to three passes of
//       automatic repair each followed by a check, the final write), or
//       with --check the check alone; writes the result as binary STL;
//       --records writes the progress values and a digest of every check
//       record, for comparing two builds (bench/repair_compare.sh)
//   repair_run --make-scan=FACES out.stl
//       writes the generated scan of the repair benchmarks
//   repair_run --make-scan-holes=FACES out.stl
//       the same scan with 64 small holes the automatic repair fills
//   repair_run --make-small=DIR
//       writes 65 small broken meshes into DIR
//
// Prints the seconds spent after loading and the peak resident size.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "ScanMesh.h"
#include "zrmesh/MeshLoader.h"
#include "zrmesh/Parallel.h"
#include "zrrepair/RepairModel.h"

namespace {

long peakKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

bool save(const std::shared_ptr<zrmesh::Mesh>& mesh, const std::string& path)
{
    zrmesh::PlacedMeshList list{{mesh, zrmesh::Matrix4()}};
    return zrmesh::MeshLoader::saveMesh(path, list, true, nullptr, nullptr) == 0;
}

// FNV-1a over the bytes of the values, in order.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    template <typename T>
    void add(const T& v)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof v; ++i) {
            h = (h ^ p[i]) * 1099511628211ull;
        }
    }
    template <typename T>
    void addAll(const std::vector<T>& list)
    {
        add(list.size());
        for (const T& v : list) {
            add(v);
        }
    }
};

void writeRecord(std::FILE* file, const zrmesh::meshCheck_t& c)
{
    Digest shells, anti, cuts, holes, rest;
    for (const zrmesh::shell_t& s : c.shells) {
        shells.addAll(s.faces);
        shells.add(s.volume);
        shells.add(s.area);
        shells.add(s.faceCount);
        shells.add(s.isClosed);
        shells.add(s.isNoise);
        shells.add(s.id);
    }
    for (const auto& region : c.antiNormals) {
        anti.addAll(region);
    }
    for (const auto& perShell : c.intersectFaces) {
        cuts.add(perShell.size());
        for (const zrmesh::intersectface_t& f : perShell) {
            cuts.add(f.faceId);
            cuts.addAll(f.intersectFaces);
        }
    }
    for (const zrmesh::hole_t& hole : c.holes) {
        holes.add(hole.shellId);
        holes.add(hole.type);
        holes.addAll(hole.vertexIds);
        for (const zrmesh::Vector3& p : hole.points) {
            holes.add(p.x);
            holes.add(p.y);
            holes.add(p.z);
        }
    }
    rest.addAll(c.overlapFaces);
    rest.addAll(c.isolateFaces);
    rest.addAll(c.delFaces);
    std::fprintf(file,
                 "check level %d edges %d faces %d shells %zu/%016llx anti %zu/%016llx cuts %zu/%016llx "
                 "holes %zu/%016llx rest %016llx\n",
                 c.errLevel, c.errEdgeCount, c.faceCount, c.shells.size(), (unsigned long long)shells.h,
                 c.antiNormals.size(), (unsigned long long)anti.h, c.intersectFaces.size(),
                 (unsigned long long)cuts.h, c.holes.size(), (unsigned long long)holes.h,
                 (unsigned long long)rest.h);
}

void progress(int percent, void* user)
{
    if (user) {
        std::fprintf(static_cast<std::FILE*>(user), "progress %d\n", percent);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: repair_run [--check] [--threads=N] [--records=FILE] in.stl [out.stl]\n"
                         "       repair_run --make-scan=FACES out.stl\n"
                         "       repair_run --make-scan-holes=FACES out.stl\n"
                         "       repair_run --make-small=DIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool checkOnly = false;
    std::string in, out, records;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check") {
            checkOnly = true;
        } else if (arg.compare(0, 10, "--threads=") == 0) {
            zrmesh::setThreadLimit(static_cast<unsigned>(std::stoul(arg.substr(10))));
        } else if (arg.compare(0, 10, "--records=") == 0) {
            records = arg.substr(10);
        } else if (arg.compare(0, 12, "--make-scan=") == 0 && i + 1 < argc) {
            return save(repairbench::makeScan(std::stoul(arg.substr(12))), argv[i + 1]) ? 0 : 1;
        } else if (arg.compare(0, 18, "--make-scan-holes=") == 0 && i + 1 < argc) {
            return save(repairbench::makeScan(std::stoul(arg.substr(18)), 64), argv[i + 1]) ? 0 : 1;
        } else if (arg.compare(0, 13, "--make-small=") == 0) {
            const std::string dir = arg.substr(13);
            for (int k = 0; k < 65; ++k) {
                // 2 000 to 34 000 faces, each with the scan's faults.
                const size_t faces = 2000 + static_cast<size_t>(k) * 500;
                if (!save(repairbench::makeScan(faces), dir + "/small" + std::to_string(k) + ".stl")) {
                    return 1;
                }
            }
            return 0;
        } else if (in.empty()) {
            in = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (in.empty()) {
        return usage();
    }
    std::shared_ptr<zrmesh::Mesh> mesh = zrmesh::MeshLoader::loadMesh(in, nullptr, nullptr);
    if (!mesh) {
        std::fprintf(stderr, "repair_run: cannot read %s\n", in.c_str());
        return 1;
    }
    std::FILE* log = nullptr;
    if (!records.empty() && !(log = std::fopen(records.c_str(), "w"))) {
        std::fprintf(stderr, "repair_run: cannot write %s\n", records.c_str());
        return 1;
    }
    // The model manager's callbacks: every check but the one after the
    // third pass, and every pass.
    zrrepair::ProgressCallback cb = log ? progress : nullptr;
    const auto start = std::chrono::steady_clock::now();
    // The engine logs freely; only the figures go to standard output.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    bool faults = false;
    {
        zrrepair::RepairModel model;
        model.setMeshPtr(mesh, true);
        zrmesh::meshCheck_t check;
        faults = model.checkModel(check, 0, cb, log);
        if (log) {
            writeRecord(log, check);
        }
        for (int pass = 1; !checkOnly && faults && pass <= 3; ++pass) {
            model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, cb, log);
            faults = model.checkModel(check, 0, pass < 3 ? cb : nullptr, log);
            if (log) {
                writeRecord(log, check);
            }
        }
        if (!checkOnly) {
            model.updateRepairMeshData();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (log) {
        std::fclose(log);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (!out.empty() && !save(mesh, out)) {
        std::fprintf(stderr, "repair_run: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("seconds %.3f peak_kb %ld faults %d faces %zu\n", seconds, peakKb(), faults ? 1 : 0,
                mesh->faceCount());
    return 0;
}
