// The check and the automatic repair, run as the model manager runs them, on
// fixtures and on randomly damaged meshes, with several thread counts: every
// record, every progress value and the written mesh must match the results
// recorded from the plain single-threaded implementation (digests below).
// Any change to what the repair does shows up here; a faster path that
// changes nothing does not.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DamagedMeshes.h"
#include "RecordDigest.h"
#include "HoleFixtures.h"
#include "RepairFixtures.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Parallel.h"
#include "zrrepair/RepairModel.h"

namespace {

using zrmesh::Mesh;
using zrmesh::Vector3;
using zrtest::Tri;
using zrtest::Digest;
using zrtest::damagedMesh;

// The callback is a plain function and the calls below pass nullptr as its context, so the
// percentages go through this one shared list. It must be cleared before each run, and two
// sequences cannot run at once.
std::vector<int> g_progress;
void record(int percent, void*) { g_progress.push_back(percent); }

// The model manager's sequence, with progress and the corner adjacency of
// the first check digested too.
uint64_t runSequence(const std::shared_ptr<Mesh>& source)
{
    // Everything below works on this copy, which is also the mesh digested at the end; the
    // caller's source is only read.
    auto mesh = std::make_shared<Mesh>(*source);
    Digest d;
    // Values left over from the previous case would otherwise enter this case's digest.
    g_progress.clear();
    zrtest::quietly([&] {
        zrrepair::RepairModel model;
        model.clear();
        model.setMeshPtr(mesh, true);
        zrmesh::meshCheck_t check;
        // The returned flag is true while the mesh still has faults; it is digested and also
        // decides whether the repair loop runs at all.
        bool faults = model.checkModel(check, 0, record, nullptr);
        d.value(faults);
        d.check(check);
        // The corner walk has to stay between the first check and the first repair, because it
        // digests the adjacency of the mesh as it was handed in. The order is face by face,
        // corners 0 to 2.
        for (size_t f = 0; f < mesh->faceCount(); ++f) {
            for (int k = 0; k < 3; ++k) {
                // Both outputs start from fixed values for each corner, so a lookup that fails
                // without writing them still digests the same on every run.
                int32_t vertex = -1;
                std::vector<uint32_t> adj;
                bool had = mesh->getVertexAdjVertexs(static_cast<int>(f), k, vertex, adj);
                d.value(had);
                d.value(vertex);
                d.list(adj);
            }
        }
        // At most three repairs run, and the loop ends early once a check finds no faults. A mesh
        // that comes clean in pass 2 gets two repairs and three checks in all; one without faults
        // at the first check gets no repair.
        for (int pass = 1; faults && pass <= 3; ++pass) {
            d.value(model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, record, nullptr));
            // The check after the third repair reports no progress. Passing the callback there too
            // would lengthen the progress list, and so change the digest, of each mesh that
            // reaches pass 3.
            faults = model.checkModel(check, 0, pass < 3 ? record : nullptr, nullptr);
            d.value(faults);
            d.check(check);
        }
        // This final write runs whether or not faults remain, and has to come before the mesh is
        // digested below.
        d.value(model.updateRepairMeshData());
        return 0;
    });
    // The percentages of all calls go in as one list, so their order and number count as well as
    // their values.
    d.list(g_progress);
    d.mesh(*mesh);
    return d.h;
}

// The name is the key into recorded() and must match its row exactly. The builder is called again
// for each thread count, so it has to give the same mesh every time.
struct Case {
    std::string name;
    std::function<std::shared_ptr<Mesh>()> make;
};

// Seven fixtures and 28 damaged meshes make 35 cases, one for each row of recorded(). A case added
// here without a row fails with "no record".
std::vector<Case> cases()
{
    std::vector<Case> out = {
        {"cube", [] { return zrtest::makeCube(); }},
        {"inside-out cube", [] { return zrtest::makeCube(10.0f, Vector3(), true); }},
        {"tetrahedron and an inside-out one",
         [] {
             auto m = zrtest::makeTetrahedron(2.0f);
             zrtest::appendMesh(*m, *zrtest::makeInsideOutTetrahedron(1.0f, Vector3(5, 0, 0)));
             // Normals and flags are set after the append, so that both calls work on the joined
             // mesh.
             m->generateNormal();
             m->initFacesFlags();
             return m;
         }},
        {"grid box with a hole and a flip",
         [] {
             auto m = zrtest::makeGridBox(5);
             // The flip comes before the removal, so index 7 refers to the grid as it was built.
             zrtest::flipTriangle(*m, 7);
             zrtest::removeTriangles(*m, {20, 21, 22});
             return m;
         }},
        {"framed hole", [] { return zrtest::makeFramedHole({Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(4, 3, 0),
                                                             Vector3(1, 4, 0)}); }},
        {"slit plate", [] { return zrtest::makeSlitPlate(); }},
        {"two overlapping cubes",
         [] {
             auto m = zrtest::makeCube(10.0f);
             zrtest::appendMesh(*m, *zrtest::makeCube(10.0f, Vector3(5, 5, 5)));
             m->generateNormal();
             m->initFacesFlags();
             return m;
         }},
    };
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // The seed is captured by value because the builder runs long after this loop has ended.
        out.push_back({"damaged " + std::to_string(seed), [seed] { return damagedMesh(seed); }});
    }
    // Larger, though still run on the calling thread.
    for (uint32_t seed = 101; seed <= 103; ++seed) {
        out.push_back({"large damaged " + std::to_string(seed), [seed] { return damagedMesh(seed, 70); }});
    }
    // Large enough to wake the pool: on one thread its loops take their
    // plain forms, on more the shared ones.
    out.push_back({"pooled damaged 105", [] { return damagedMesh(105, 76); }});
    return out;
}

// Recorded once from the plain implementation, by case name.
const std::vector<std::pair<std::string, uint64_t>>& recorded();

} // namespace

TEST(RepairRecord, EveryThreadCountGivesTheRecordedResults)
{
    const std::vector<Case> all = cases();
    // Setting the variable to anything, even an empty value, prints the single-threaded digests as
    // rows ready for the table instead of comparing them. The runs with 3 and 0 are still compared
    // with the table as compiled.
    const bool print = std::getenv("SV_PRINT_REPAIR_RECORDS") != nullptr;
    for (unsigned threads : {1u, 3u, 0u}) {
        zrmesh::setThreadLimit(threads);
        for (const Case& c : all) {
            SCOPED_TRACE(c.name + ", threads " + std::to_string(threads));
            const uint64_t got = runSequence(c.make());
            if (print && threads == 1u) {
                std::printf("        {\"%s\", 0x%016" PRIx64 "ull},\n", c.name.c_str(), got);
                continue;
            }
            // A case without a row must fail rather than pass unnoticed, hence the flag beside the
            // comparison.
            bool found = false;
            for (const auto& r : recorded()) {
                if (r.first == c.name) {
                    EXPECT_EQ(got, r.second);
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "no record";
        }
    }
    // The limit is not tied to an object and would outlast the test. The checks above are EXPECT,
    // which do not return on failure, so this line is reached after a mismatch too.
    zrmesh::setThreadLimit(0);
}

// What a single repair step writes into the mesh (the manager's sequence
// overwrites it with the final write, so the records above never see it):
// the same at every thread count, one thread being the plain loop.
TEST(RepairRecord, SingleStepsWriteTheSameMeshAtEveryThreadCount)
{
    using Step = std::function<bool(zrrepair::RepairModel&)>;
    // The steps run in this order on one mesh, each starting from what the one before it wrote.
    // Reordering them changes what the later ones are given.
    const std::vector<Step> steps = {
        [](zrrepair::RepairModel& m) { return m.repairShells(nullptr, nullptr); },
        [](zrrepair::RepairModel& m) { return m.repairAllAntiNormals(nullptr, nullptr); },
        [](zrrepair::RepairModel& m) { return m.repairStitch(nullptr, nullptr); },
        [](zrrepair::RepairModel& m) { return m.repairAllHole(zrmesh::HOLEFIX_MINAREA, nullptr, nullptr); },
        [](zrrepair::RepairModel& m) { return m.repairIntersectFace(false, nullptr, nullptr); },
    };
    const std::shared_ptr<Mesh> source = damagedMesh(104, 70);
    std::vector<uint64_t> first;
    // The value 1 has to come first, since the first round supplies the digests that the other two
    // are compared with.
    for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        zrmesh::setThreadLimit(threads);
        auto mesh = std::make_shared<Mesh>(*source);
        std::vector<uint64_t> written;
        zrtest::quietly([&] {
            zrrepair::RepairModel model;
            model.setMeshPtr(mesh, true);
            for (const Step& step : steps) {
                zrmesh::meshCheck_t check;
                model.checkModel(check, 0, nullptr, nullptr);
                // A fresh digest for each step keeps the entries apart: if the lists first differ
                // at index 2, the stitching step is where the results part.
                Digest d;
                d.value(step(model));
                d.mesh(*mesh);
                for (const zrmesh::FaceFlags& flags : mesh->m_faceFlags) {
                    d.value(flags.to_ulong());
                }
                written.push_back(d.h);
            }
            return 0;
        });
        if (first.empty()) {
            first = written;
        } else {
            EXPECT_EQ(written, first);
        }
    }
    zrmesh::setThreadLimit(0);
}

namespace {

// The rows are searched in order by name. A digest tells only that something differs, not whether
// it was a check, a progress value or the mesh.
const std::vector<std::pair<std::string, uint64_t>>& recorded()
{
    // Being static, the table is built at the first call and outlives it, so the returned
    // reference stays valid.
    static const std::vector<std::pair<std::string, uint64_t>> table = {
        {"cube", 0x2862ec19b45c6ffbull},
        {"inside-out cube", 0x4f55b8b838256aa1ull},
        {"tetrahedron and an inside-out one", 0x7ff5339bf04d57beull},
        {"grid box with a hole and a flip", 0xe42d56cbc06173dfull},
        {"framed hole", 0x8365aa7f9a011272ull},
        {"slit plate", 0xdfc93b252d5b2f16ull},
        {"two overlapping cubes", 0x0946421c444f364full},
        {"damaged 1", 0x737602392ea5efd5ull},
        {"damaged 2", 0xe9231e2eaa9bf6d8ull},
        {"damaged 3", 0x753857410f2d44abull},
        {"damaged 4", 0xa8426739214a9009ull},
        {"damaged 5", 0x9f0154cc52fcae8dull},
        {"damaged 6", 0x2279e97d0e98328bull},
        {"damaged 7", 0xeb4c10ba3cc8fe45ull},
        {"damaged 8", 0x75c2e3de3d2e664dull},
        {"damaged 9", 0x38f43d0c6459abf8ull},
        {"damaged 10", 0x04409f1a8608cc75ull},
        {"damaged 11", 0x5e13084a102702e4ull},
        {"damaged 12", 0xcb18e07a05794cc7ull},
        {"damaged 13", 0xe8465712c31a7594ull},
        {"damaged 14", 0xc3551e35e5f26c20ull},
        {"damaged 15", 0x061e90708d75fb04ull},
        {"damaged 16", 0x33407b87f5491657ull},
        {"damaged 17", 0x3a8078a35a0e6d7dull},
        {"damaged 18", 0xad93b2c1f447c462ull},
        {"damaged 19", 0x9101ee7ab47ceae3ull},
        {"damaged 20", 0xa4e00cb9ba6af3e1ull},
        {"damaged 21", 0x1520a33fa2c0e3e7ull},
        {"damaged 22", 0x4449a95864d17c88ull},
        {"damaged 23", 0x9d0c8239df37444cull},
        {"damaged 24", 0x3dd3488e0e16b2b5ull},
        {"large damaged 101", 0xe9bc2cf7ff6f928dull},
        {"large damaged 102", 0xa2fd498491dab040ull},
        {"large damaged 103", 0xc55ed3d30e8e8848ull},
        {"pooled damaged 105", 0x2ca43bc7f78813bcull},
    };
    return table;
}

} // namespace
