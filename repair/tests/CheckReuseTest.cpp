// A check reuses what the last one found where the repair since then left
// it standing. Here every sequence of checks and repair steps runs twice,
// once reusing and once checking everything afresh each time, and after
// every step the two engines, their records, their progress and their
// meshes must agree to the bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DamagedMeshes.h"
#include "HoleFixtures.h"
#include "ModelRepairImpl.h"
#include "RecordDigest.h"
#include "RepairFixtures.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Parallel.h"

namespace {

using zrmesh::Mesh;
using zrmesh::Vector3;
using zrrepair::ModelRepairImpl;

// One digest per part of the state, so that a difference names its part.
using zrtest::Digest;
using State = std::map<std::string, uint64_t>;

void addRecord(State& out, const std::string& name, const zrmesh::meshCheck_t& c)
{
    Digest d;
    d.check(c);
    out[name] = d.h;
}

template <class Rows>
uint64_t rowsHash(const Rows& rows, size_t count)
{
    Digest h;
    for (size_t r = 0; r < count; ++r) {
        h.value(r);
        for (auto id : rows[r]) {
            h.value(id);
        }
    }
    return h.h;
}

// Everything of the engine a later step or a caller can read.
State engineState(const ModelRepairImpl& e)
{
    State out;
    const zrrepair::RepairMesh& m = e.repairMesh;
    Digest faces;
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const zrrepair::Face& f = m.faces[i];
        faces.bytes(f.vertexIds, sizeof f.vertexIds);
        faces.bytes(f.edgeIds, sizeof f.edgeIds);
        faces.value(m.faceArea(i));
        faces.value(f.shellId);
        faces.value(f.flags);
        faces.value(m.faceNormal(i));
        faces.value(m.facePerimeter(i));
    }
    out["faces"] = faces.h;
    Digest edges;
    edges.value(m.edgeFlags.size());
    for (size_t e = 0; e < m.edges.size(); ++e) {
        edges.value(m.edgeFlags.at(e));
        edges.value(m.edges[e].vMin);
        edges.value(m.edges[e].vMax);
    }
    out["edges"] = edges.h;
    Digest vertices;
    vertices.value(m.vertexCount());
    vertices.list(m.coords);
    out["vertices"] = vertices.h;
    out["vertexEdgeIds"] = rowsHash(m.vertexEdgeIds, m.vertexCount());
    struct {
        const zrrepair::RepairMesh& m;
        std::vector<uint32_t> operator[](size_t v) const { return m.vertexFaces(static_cast<uint32_t>(v)); }
    } vertexFaces{m};
    out["vertexFaceIds"] = rowsHash(vertexFaces, m.vertexCount());
    out["edgeFaceIds"] = rowsHash(m.edgeFaceIds, m.edges.size());
    out["adjFaceIds"] = rowsHash(m.adjFaceIds, m.faces.size());
    out["intersectFaceIds"] = rowsHash(m.intersectFaceIds, m.faces.size());
    out["overlapFaceIds"] = rowsHash(m.overlapFaceIds, m.faces.size());
    Digest lists;
    lists.list(e.errEdges);
    lists.list(e.overlapFaces);
    lists.list(e.intersectFaceList);
    lists.value(e.antiNormals.size());
    for (const auto& r : e.antiNormals) {
        lists.list(r);
    }
    lists.value(e.stitchEdges.size());
    for (const zrrepair::stitchEdge_t& s : e.stitchEdges) {
        lists.value(s.edgeId);
        lists.value(s.startVertexId);
        lists.value(s.endVertexId);
        lists.list(s.midVertexIds);
    }
    out["lists"] = lists.h;
    zrmesh::meshCheck_t asRecord;
    asRecord.shells = e.shells;
    asRecord.holes = e.holes;
    addRecord(out, "shells and holes", asRecord);
    if (const Mesh* mesh = m.mesh.get()) {
        Digest data;
        data.list(mesh->m_vertices);
        data.list(mesh->m_indices);
        data.list(mesh->m_normals);
        out["mesh data"] = data.h;
        Digest shellIds;
        shellIds.list(mesh->m_faceShellIds);
        shellIds.value(mesh->m_shellsNum);
        for (const zrmesh::FaceFlags& f : mesh->m_faceFlags) {
            shellIds.value(f.to_ulong());
        }
        out["mesh shells and flags"] = shellIds.h;
        Digest corners;
        corners.value(mesh->m_hasVertexAdj);
        corners.value(mesh->m_vertexAdjVertexs.size());
        std::vector<uint32_t> adj;
        for (size_t f = 0; f < mesh->faceCount(); ++f) {
            for (int k = 0; k < 3; ++k) {
                int32_t vertex = -1;
                corners.value(mesh->getVertexAdjVertexs(static_cast<int>(f), k, vertex, adj));
                corners.value(vertex);
                corners.list(adj);
            }
        }
        out["mesh corners"] = corners.h;
    }
    return out;
}

std::vector<int> g_progress;
void record(int percent, void*) { g_progress.push_back(percent); }

// One step of a sequence on an engine; what it returns and reports is
// compared too.
using Step = std::function<void(ModelRepairImpl&, State&)>;

Step check(int type = 0)
{
    return [type](ModelRepairImpl& e, State& s) {
        zrmesh::meshCheck_t c;
        s["result"] = e.checkModel(c, type, record, nullptr);
        addRecord(s, "record", c);
    };
}

Step repairAuto(zrmesh::HOLEFIX_MOD mode = zrmesh::HOLEFIX_MINAREA)
{
    return [mode](ModelRepairImpl& e, State& s) {
        s["result"] = e.repairAuto(mode, 0.0025f, 1, record, nullptr);
    };
}

Step act(const std::function<uint64_t(ModelRepairImpl&)>& call)
{
    return [call](ModelRepairImpl& e, State& s) { s["result"] = call(e); };
}

// Flips the given faces that are live.
Step flip(std::vector<int> faces)
{
    return act([faces](ModelRepairImpl& e) {
        std::vector<int> live;
        for (int f : faces) {
            if (static_cast<size_t>(f) < e.repairMesh.faces.size() &&
                !e.repairMesh.faces[static_cast<size_t>(f)].isDeleted()) {
                live.push_back(f);
            }
        }
        return e.fixAntiNormals(live);
    });
}

std::vector<Step> modelManager()
{
    std::vector<Step> steps = {check()};
    for (int pass = 0; pass < 3; ++pass) {
        steps.push_back(repairAuto());
        steps.push_back(check());
    }
    steps.push_back(act([](ModelRepairImpl& e) { return e.updateRepairMeshData(); }));
    // A check after the final write reads the compacted mesh.
    steps.push_back(check());
    return steps;
}

// Flips the live faces on border edges, the same ones each time.
Step flipBorder(const std::shared_ptr<std::vector<int>>& faces)
{
    return act([faces](ModelRepairImpl& e) {
        if (faces->empty()) {
            for (int32_t edge : e.errEdges) {
                for (uint32_t f : e.repairMesh.edgeFaceIds[static_cast<size_t>(edge)]) {
                    faces->push_back(static_cast<int>(f));
                }
            }
            std::sort(faces->begin(), faces->end());
            faces->erase(std::unique(faces->begin(), faces->end()), faces->end());
        }
        return e.fixAntiNormals(*faces);
    });
}

std::vector<Step> singleSteps()
{
    auto border = std::make_shared<std::vector<int>>();
    return {
        check(),
        check(1),
        flip({3, 40}),
        check(),
        // Flipped there and back: nothing changed since the last check.
        flip({5, 6, 7}),
        flip({5, 6, 7}),
        check(2),
        // A hole search between a flip and its undoing found other holes.
        flipBorder(border),
        act([](ModelRepairImpl& e) {
            e.checkHoles();
            return e.holes.size();
        }),
        flipBorder(border),
        act([](ModelRepairImpl& e) {
            e.checkHoles();
            return e.holes.size();
        }),
        check(),
        // The caller changed the corner table the check wrote.
        act([](ModelRepairImpl& e) {
            std::vector<uint32_t> a{1}, b, c{2, 3};
            e.repairMesh.mesh->setVertexAdjVertexs(0, 0, 1, 2, a, b, c);
            return 0;
        }),
        check(),
        act([](ModelRepairImpl& e) {
            e.repairMesh.mesh->initVertexAdjVertexs();
            return 0;
        }),
        check(),
        act([](ModelRepairImpl& e) { return e.fixShell(0.002f, record, nullptr); }),
        check(),
        act([](ModelRepairImpl& e) { return e.fixStitch(record, nullptr); }),
        check(),
        act([](ModelRepairImpl& e) { return e.fixIntersectFace(true, record, nullptr); }),
        check(),
        act([](ModelRepairImpl& e) { return e.fixAllHole(zrmesh::HOLEFIX_AFM, record, nullptr); }),
        check(),
        act([](ModelRepairImpl& e) { return e.fixAllAntiNormals(record, nullptr); }),
        act([](ModelRepairImpl& e) { return e.updateMeshData(record, nullptr); }),
        check(),
        repairAuto(zrmesh::HOLEFIX_AFM),
        check(),
        check(),
    };
}

using Reuses = std::map<ModelRepairImpl::Reused, int>;

// What the call printed; an exception passes through with the output let go.
std::string printedBy(const std::function<void()>& call)
{
    testing::internal::CaptureStdout();
    std::string out;
    try {
        call();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Runs the steps on a reusing engine and on one that checks afresh and
// expects the same after every step; counts what the reusing engine's
// checks took over.
Reuses expectSameRuns(const std::string& name, const std::function<std::shared_ptr<Mesh>()>& make,
                      const std::vector<Step>& steps)
{
    SCOPED_TRACE(name);
    Reuses reuses;
    ModelRepairImpl reusing;
    ModelRepairImpl afresh;
    afresh.reuseChecks = false;
    auto meshA = make();
    auto meshB = std::make_shared<Mesh>(*meshA);
    zrtest::quietly([&] {
        reusing.setMeshPtr(meshA, true);
        afresh.setMeshPtr(meshB, true);
        return 0;
    });
    for (size_t k = 0; k < steps.size(); ++k) {
        State a;
        State b;
        std::vector<int> progressA;
        std::vector<int> progressB;
        const std::string printedA = printedBy([&] {
            g_progress.clear();
            steps[k](reusing, a);
            progressA.swap(g_progress);
        });
        const std::string printedB = printedBy([&] {
            g_progress.clear();
            steps[k](afresh, b);
            progressB.swap(g_progress);
        });
        for (auto& part : engineState(reusing)) {
            a[part.first] = part.second;
        }
        for (auto& part : engineState(afresh)) {
            b[part.first] = part.second;
        }
        for (const auto& part : b) {
            EXPECT_EQ(a[part.first], part.second) << "step " << k << ": " << part.first;
        }
        EXPECT_EQ(progressA, progressB) << "step " << k;
        // The lines the check prints, less their source positions.
        auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            size_t at = 0;
            while (at < text.size()) {
                size_t end = text.find('\n', at);
                std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                size_t colon = line.find("]: ");
                out.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
                at = end == std::string::npos ? text.size() : end + 1;
            }
            return out;
        };
        EXPECT_EQ(lines(printedA), lines(printedB)) << "step " << k;
        if (::testing::Test::HasFailure()) {
            return reuses;
        }
        if (a.count("record")) {
            ++reuses[reusing.lastCheckReused()];
        }
    }
    return reuses;
}

// A closed grid box, and beside it a strip that shares one of the box's
// edges and passes through the box's bottom: two shells, since that edge has
// three faces, whose cuts are none of the check's business until a box face
// at the edge goes and the two are one shell.
std::shared_ptr<Mesh> boxAndStrip()
{
    auto mesh = zrtest::makeGridBox(4, 10.0f);
    // An edge of the top side along y = 0: (0, 0, 10) to (2.5, 0, 10).
    uint32_t a = 0;
    uint32_t b = 0;
    for (uint32_t v = 0; v < mesh->m_vertices.size(); ++v) {
        const Vector3& p = mesh->m_vertices[v];
        if (p == Vector3(0.0f, 0.0f, 10.0f)) {
            a = v;
        }
        if (p == Vector3(2.5f, 0.0f, 10.0f)) {
            b = v;
        }
    }
    // A fan of twelve thin faces hanging from the edge down through z = 0.
    const uint32_t base = static_cast<uint32_t>(mesh->m_vertices.size());
    for (int k = 0; k <= 12; ++k) {
        const float t = static_cast<float>(k) / 12.0f;
        mesh->m_vertices.emplace_back(0.5f + 1.5f * t, 8.0f + t, -4.0f);
    }
    mesh->m_indices.insert(mesh->m_indices.end(), {a, b, base});
    for (uint32_t k = 0; k < 12; ++k) {
        mesh->m_indices.insert(mesh->m_indices.end(), {b, base + k + 1, base + k});
    }
    zrtest::refresh(*mesh);
    return mesh;
}

std::vector<std::pair<std::string, std::function<std::shared_ptr<Mesh>()>>> meshes()
{
    std::vector<std::pair<std::string, std::function<std::shared_ptr<Mesh>()>>> out = {
        {"cube", [] { return zrtest::makeCube(); }},
        {"inside-out cube", [] { return zrtest::makeCube(10.0f, Vector3(), true); }},
        {"slit plate", [] { return zrtest::makeSlitPlate(); }},
        {"framed hole", [] { return zrtest::makeFramedHole({Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(4, 3, 0),
                                                             Vector3(1, 4, 0)}); }},
        {"two overlapping cubes",
         [] {
             auto m = zrtest::makeCube(10.0f);
             zrtest::appendMesh(*m, *zrtest::makeCube(10.0f, Vector3(5, 5, 5)));
             zrtest::refresh(*m);
             return m;
         }},
        {"box and strip", boxAndStrip},
    };
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        out.push_back({"damaged " + std::to_string(seed), [seed] { return zrtest::damagedMesh(seed); }});
    }
    // Enough faces for every step to split its work.
    out.push_back({"large damaged 202", [] { return zrtest::damagedMesh(202, 70); }});
    return out;
}

// Runs every mesh through the steps on one thread and on all; returns how
// often the reusing engine's checks took over results.
Reuses expectSameForEveryMesh(const std::string& what, const std::function<std::vector<Step>()>& makeSteps)
{
    Reuses total;
    for (unsigned threads : {1u, 0u}) {
        zrmesh::setThreadLimit(threads);
        for (const auto& m : meshes()) {
            const std::string name = m.first + ", " + what + ", threads " + std::to_string(threads);
            for (const auto& r : expectSameRuns(name, m.second, makeSteps())) {
                total[r.first] += r.second;
            }
        }
    }
    zrmesh::setThreadLimit(0);
    return total;
}

} // namespace

TEST(CheckReuse, TheModelManagersRepairGivesWhatWholeChecksGive)
{
    Reuses reused = expectSameForEveryMesh("manager", modelManager);
    // Both kinds of reuse happened often, or the comparison showed little.
    EXPECT_GT(reused[ModelRepairImpl::Reused::Everything], 100);
    EXPECT_GT(reused[ModelRepairImpl::Reused::CutPairs], 30);
}

TEST(CheckReuse, SingleRepairStepsGiveWhatWholeChecksGive)
{
    Reuses reused = expectSameForEveryMesh("single steps", singleSteps);
    EXPECT_GT(reused[ModelRepairImpl::Reused::Everything], 200);
    EXPECT_GT(reused[ModelRepairImpl::Reused::CutPairs], 100);
}

// Two shells become one when a face at their shared edge goes: the cuts
// between them, never tested before, are found.
TEST(CheckReuse, ShellsThatJoinAreTestedAgainstEachOther)
{
    std::vector<Step> steps = {check(),
                               act([](ModelRepairImpl& e) {
                                   // The box's face on the shared edge, top side.
                                   const std::vector<zrrepair::Face>& faces = e.repairMesh.faces;
                                   for (size_t f = 0; f < faces.size(); ++f) {
                                       const int32_t* v = faces[f].vertexIds;
                                       const Vector3& p0 = e.repairMesh.coords[static_cast<size_t>(v[0])];
                                       const Vector3& p1 = e.repairMesh.coords[static_cast<size_t>(v[1])];
                                       const Vector3& p2 = e.repairMesh.coords[static_cast<size_t>(v[2])];
                                       if (p0.z == 10.0f && p1.z == 10.0f && p2.z == 10.0f &&
                                           (p0.y == 0.0f ? 1 : 0) + (p1.y == 0.0f ? 1 : 0) + (p2.y == 0.0f ? 1 : 0) == 2 &&
                                           std::max(p0.x, std::max(p1.x, p2.x)) <= 2.5f) {
                                           e.repairMesh.deleteFace(static_cast<uint32_t>(f));
                                           return uint64_t(f);
                                       }
                                   }
                                   return uint64_t(0);
                               }),
                               check()};
    expectSameRuns("box and strip", boxAndStrip, steps);

    // The joining is what the fixture shows: two shells and no cuts, then
    // one shell with cuts.
    ModelRepairImpl engine;
    zrmesh::meshCheck_t first;
    zrmesh::meshCheck_t second;
    State ignored;
    zrtest::quietly([&] {
        engine.setMeshPtr(boxAndStrip(), true);
        engine.checkModel(first, 0, nullptr, nullptr);
        steps[1](engine, ignored);
        return engine.checkModel(second, 0, nullptr, nullptr);
    });
    EXPECT_EQ(first.shells.size(), 2u);
    EXPECT_TRUE(first.intersectFaces.empty());
    EXPECT_EQ(second.shells.size(), 1u);
    EXPECT_FALSE(second.intersectFaces.empty());
}
