#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ModelRepairImpl.h"
#include "RepairFixtures.h"
#include "zrmesh/Mesh.h"
#include "zrrepair/RepairModel.h"

// Broken meshes for the hole search, the filling and the automatic repair,
// and the checks their results must pass.
namespace zrtest {

// Runs the call with standard output captured; the repair logs freely.
template <typename Call>
auto quietly(Call&& call) -> decltype(call())
{
    testing::internal::CaptureStdout();
    struct Release {
        ~Release() { testing::internal::GetCapturedStdout(); }
    } release;
    return call();
}

// What the call printed.
inline std::string printed(const std::function<void()>& call)
{
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

inline void refresh(zrmesh::Mesh& mesh)
{
    mesh.generateNormal();
    mesh.initFacesFlags();
    mesh.updateBoundingBox();
}

// Removes the listed triangles; the vertices stay.
inline void removeTriangles(zrmesh::Mesh& mesh, std::vector<size_t> faces)
{
    std::sort(faces.begin(), faces.end());
    std::vector<uint32_t> kept;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        if (!std::binary_search(faces.begin(), faces.end(), f)) {
            kept.insert(kept.end(), mesh.m_indices.begin() + static_cast<std::ptrdiff_t>(3 * f),
                        mesh.m_indices.begin() + static_cast<std::ptrdiff_t>(3 * f + 3));
        }
    }
    mesh.m_indices.swap(kept);
    refresh(mesh);
}

// Punches a hole: removes every triangle with a corner closer than radius
// to the vertex.
inline void punchHole(zrmesh::Mesh& mesh, uint32_t vertex, float radius)
{
    const Vector3 centre = mesh.m_vertices.at(vertex);
    std::vector<size_t> faces;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        for (int k = 0; k < 3; ++k) {
            if (mesh.m_vertices[mesh.m_indices[3 * f + static_cast<size_t>(k)]].distance(centre) < radius) {
                faces.push_back(f);
                break;
            }
        }
    }
    removeTriangles(mesh, faces);
}

// Splits the edge from corner k of the face at the given fraction and
// fills the split with a sliver of (nearly) no area, as scans carry them:
// the face becomes two, and a needle triangle lies along the edge of the
// face across it.
inline void addSliver(zrmesh::Mesh& mesh, size_t face, int k, float t)
{
    uint32_t* f = &mesh.m_indices[3 * face];
    const uint32_t a = f[k];
    const uint32_t b = f[(k + 1) % 3];
    const uint32_t p = f[(k + 2) % 3];
    const uint32_t m = static_cast<uint32_t>(mesh.m_vertices.size());
    mesh.m_vertices.push_back(mesh.m_vertices[a] + (mesh.m_vertices[b] - mesh.m_vertices[a]) * t);
    f[0] = a;
    f[1] = m;
    f[2] = p;
    mesh.m_indices.insert(mesh.m_indices.end(), {m, b, p, a, b, m});
    refresh(mesh);
}

// A flat plate in z = 0 around a hole: the polygon (counter-clockwise seen
// from +z) framed by a strip of the given width along its outside. Vertex k
// is polygon corner k, vertex n + k the strip's corner beside it; the faces
// point to +z.
inline std::shared_ptr<zrmesh::Mesh> makeFramedHole(const std::vector<Vector3>& polygon, float width = 0.2f)
{
    const uint32_t n = static_cast<uint32_t>(polygon.size());
    std::vector<Vector3> v(polygon);
    auto outward = [&](uint32_t from, uint32_t to) {
        Vector3 e = polygon[to] - polygon[from];
        return Vector3(e.y, -e.x, 0.0f).normalisedCopy();
    };
    for (uint32_t i = 0; i < n; ++i) {
        // Mitred: the strip's corner lies at the width from both sides.
        Vector3 a = outward((i + n - 1) % n, i);
        Vector3 b = outward(i, (i + 1) % n);
        v.push_back(polygon[i] + (a + b) * (width / (1.0f + a.dotProduct(b))));
    }
    std::vector<Tri> tris;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t i1 = (i + 1) % n;
        tris.push_back({i1, i, n + i});
        tris.push_back({i1, n + i, n + i1});
    }
    return makeMesh(v, tris);
}

// A flat plate with a slit: one side of the slit is the single edge from
// vertex 1 = (0, 0) to vertex 2 = (3, 0), the other the chain 1, 4 = (1, 0),
// 5 = (2, 0), 2. The plate is one shell around it, its faces point to +z;
// face 2 is the face on the long edge.
inline std::shared_ptr<zrmesh::Mesh> makeSlitPlate()
{
    std::vector<Vector3> v = {{-1, 0, 0}, {0, 0, 0},   {3, 0, 0},  {4, 0, 0},  {1, 0, 0},   {2, 0, 0},
                              {-1, 1, 0}, {0, 1, 0},   {3, 1, 0},  {4, 1, 0},  {-1, -1, 0}, {0, -1, 0},
                              {1.5f, -1, 0}, {3, -1, 0}, {4, -1, 0}};
    std::vector<Tri> t = {
        // Above the slit.
        {0, 1, 7}, {0, 7, 6}, {1, 2, 8}, {1, 8, 7}, {2, 3, 9}, {2, 9, 8},
        // Below it.
        {10, 11, 1}, {10, 1, 0}, {11, 4, 1}, {11, 12, 4}, {12, 5, 4}, {12, 13, 5}, {13, 2, 5},
        {13, 14, 3}, {13, 3, 2}};
    return makeMesh(v, t);
}

// Every directed edge occurs once, and so does its reverse: the surface is
// closed, manifold at its edges and consistently oriented.
inline ::testing::AssertionResult isClosedAndOriented(const zrmesh::Mesh& mesh)
{
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        for (int k = 0; k < 3; ++k) {
            uint32_t a = mesh.m_indices[3 * f + static_cast<size_t>(k)];
            uint32_t b = mesh.m_indices[3 * f + static_cast<size_t>((k + 1) % 3)];
            if (a == b) {
                return ::testing::AssertionFailure() << "face " << f << " repeats vertex " << a;
            }
            ++directed[{a, b}];
        }
    }
    for (const auto& entry : directed) {
        if (entry.second != 1) {
            return ::testing::AssertionFailure()
                   << "edge " << entry.first.first << "-" << entry.first.second << " used " << entry.second << " times";
        }
        if (!directed.count({entry.first.second, entry.first.first})) {
            return ::testing::AssertionFailure() << "edge " << entry.first.first << "-" << entry.first.second
                                                 << " has no face on its other side";
        }
    }
    return ::testing::AssertionSuccess();
}

// Loads the mesh into the engine and checks it.
inline zrmesh::meshCheck_t checkEngine(zrrepair::ModelRepairImpl& engine, const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    zrmesh::meshCheck_t r;
    quietly([&] {
        engine.setMeshPtr(mesh, true);
        return engine.checkModel(r, 0, nullptr, nullptr);
    });
    return r;
}

struct RepairRun {
    zrmesh::meshCheck_t first;
    zrmesh::meshCheck_t last;
    bool faultsRemain = false;
    int passes = 0;
    bool written = false;
};

// The repair as the model manager runs it: a check, up to three passes of
// automatic repair each followed by a check, and the final write.
inline RepairRun repairLikeTheModelManager(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    RepairRun run;
    zrrepair::RepairModel model;
    quietly([&] {
        model.clear();
        model.setMeshPtr(mesh, true);
        run.faultsRemain = model.checkModel(run.first, 0, nullptr, nullptr);
        run.last = run.first;
        for (; run.passes < 3 && run.faultsRemain; ++run.passes) {
            model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr);
            run.faultsRemain = model.checkModel(run.last, 0, nullptr, nullptr);
        }
        run.written = model.updateRepairMeshData();
        return 0;
    });
    return run;
}

} // namespace zrtest
