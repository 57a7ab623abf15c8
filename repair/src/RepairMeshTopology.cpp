#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "BuildRows.h"
#include "RepairLog.h"
#include "RepairMesh.h"
#include "core/ParallelFor.h"

namespace zrrepair {

namespace {

void throwFaceCorner(size_t face, int32_t v, size_t count)
{
    throw std::out_of_range("face " + std::to_string(face) + " names vertex " + std::to_string(v) + " of " +
                            std::to_string(count));
}

} // namespace

void RepairMesh::clear()
{
    mesh.reset();
    std::vector<Vertex>().swap(vertices);
    std::vector<Face>().swap(faces);
    std::vector<Edge>().swap(edges);
    Coords().swap(coords);
    vertexEdgeIds.clear();
    vertexFaceIds.clear();
    edgeFaceIds.clear();
    adjFaceIds.clear();
    intersectFaceIds.clear();
    overlapFaceIds.clear();
}

void RepairMesh::clearTopology()
{
    std::vector<Edge>().swap(edges);
    edgeFaceIds.clear();
    vertexEdgeIds.reset(vertices.size());
    vertexFaceIds.reset(vertices.size());
    adjFaceIds.reset(faces.size());
}

void RepairMesh::createTopology()
{
    ZR_LOG("ModelRepairData::createTopology --- start\n");
    try {
        clearTopology();
        createFaceVertexTopology();
        createFaceEdgeTopology();
        createFace2FaceTopology();
        createVertexToEdge();
    } catch (...) {
        ZR_LOG("ModelRepairData::createTopology --- failed\n");
        throw;
    }
    ZR_LOG("ModelRepairData::createTopology --- end\n");
}

void RepairMesh::createFaceVertexTopology()
{
    const size_t vertexCount = vertices.size();
    // Counting sort: every vertex's faces come out in face order.
    std::vector<uint32_t> counts(vertexCount, 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        Face& f = faces[i];
        if (f.isDeleted()) {
            continue;
        }
        f.id = static_cast<int32_t>(i);
        for (int k = 0; k < 3; ++k) {
            int32_t v = f.vertexIds[k];
            if (v < 0 || static_cast<size_t>(v) >= vertexCount) {
                throwFaceCorner(i, v, vertexCount);
            }
            if ((k > 0 && v == f.vertexIds[0]) || (k > 1 && v == f.vertexIds[1])) {
                continue;
            }
            ++counts[static_cast<size_t>(v)];
        }
    }
    vertexFaceIds.allocate(counts);
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        if (f.isDeleted()) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            int32_t v = f.vertexIds[k];
            if ((k > 0 && v == f.vertexIds[0]) || (k > 1 && v == f.vertexIds[1])) {
                continue;
            }
            vertexFaceIds.rowData(static_cast<size_t>(v))[counts[static_cast<size_t>(v)]++] =
                static_cast<uint32_t>(i);
        }
    }
}

void RepairMesh::createFaceEdgeTopology()
{
    std::vector<Edge>().swap(edges);
    edgeFaceIds.clear();
    if (faces.size() * 3 > static_cast<size_t>(INT32_MAX)) {
        throw std::length_error("too many faces for the edge table");
    }

    // Every half-edge (face g, slot s), numbered 3g + s, is met at the
    // smaller vertex of its edge; there the half-edges of one edge are
    // grouped and each one is given the lowest number of its group, which is
    // where the edge is first used.
    parallelFor(vertices.size(), kRowSlice, [this](size_t first, size_t last) {
        std::vector<std::pair<int32_t, int32_t>> local; // (other end, half-edge)
        std::vector<size_t> order;
        for (size_t m = first; m < last; ++m) {
            const int32_t vm = static_cast<int32_t>(m);
            local.clear();
            for (uint32_t g : vertexFaceIds[m]) {
                const Face& f = faces[g];
                for (int s = 0; s < 3; ++s) {
                    int32_t a = f.vertexIds[s];
                    int32_t b = f.vertexIds[(s + 1) % 3];
                    if (a == vm && b >= vm) {
                        local.emplace_back(b, static_cast<int32_t>(3 * g + s));
                    } else if (b == vm && a > vm) {
                        local.emplace_back(a, static_cast<int32_t>(3 * g + s));
                    }
                }
            }
            if (local.size() <= 16) {
                for (size_t i = 0; i < local.size(); ++i) {
                    size_t j = 0;
                    while (local[j].first != local[i].first) {
                        ++j;
                    }
                    int32_t h = local[i].second;
                    faces[static_cast<size_t>(h / 3)].edgeIds[h % 3] = local[j].second;
                }
            } else {
                std::sort(local.begin(), local.end());
                for (size_t i = 0, j = 0; i < local.size(); ++i) {
                    if (local[i].first != local[j].first) {
                        j = i;
                    }
                    int32_t h = local[i].second;
                    faces[static_cast<size_t>(h / 3)].edgeIds[h % 3] = local[j].second;
                }
            }
        }
    });

    // In half-edge order a group's first member comes before the others, so
    // edge ids follow the order of first use.
    size_t edgeCount = 0;
    for (size_t g = 0; g < faces.size(); ++g) {
        if (!faces[g].isDeleted()) {
            for (int s = 0; s < 3; ++s) {
                edgeCount += faces[g].edgeIds[s] == static_cast<int32_t>(3 * g + s) ? 1 : 0;
            }
        }
    }
    edges.reserve(edgeCount);
    std::vector<uint32_t> counts;
    counts.reserve(edgeCount);
    for (size_t g = 0; g < faces.size(); ++g) {
        Face& f = faces[g];
        if (f.isDeleted()) {
            continue;
        }
        for (int s = 0; s < 3; ++s) {
            int32_t half = static_cast<int32_t>(3 * g + s);
            int32_t rep = f.edgeIds[s];
            int32_t id;
            if (rep == half) {
                id = static_cast<int32_t>(edges.size());
                edges.emplace_back(f.vertexIds[s], f.vertexIds[(s + 1) % 3], id);
                counts.push_back(0);
            } else {
                id = faces[static_cast<size_t>(rep / 3)].edgeIds[rep % 3];
            }
            f.edgeIds[s] = id;
            ++counts[static_cast<size_t>(id)];
        }
    }

    edgeFaceIds.allocate(counts);
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t g = 0; g < faces.size(); ++g) {
        const Face& f = faces[g];
        if (f.isDeleted()) {
            continue;
        }
        for (int s = 0; s < 3; ++s) {
            size_t e = static_cast<size_t>(f.edgeIds[s]);
            uint32_t* row = edgeFaceIds.rowData(e);
            // Faces come in order, so a repeat would be the last one written.
            if (counts[e] == 0 || row[counts[e] - 1] != g) {
                row[counts[e]++] = static_cast<uint32_t>(g);
            }
        }
    }
}

void RepairMesh::createFace2FaceTopology()
{
    buildRows(adjFaceIds, faces.size(), [this](size_t i, std::vector<uint32_t>& list) {
        const Face& f = faces[i];
        if (f.isDeleted()) {
            return;
        }
        for (int k = 0; k < 3; ++k) {
            for (uint32_t g : edgeFaceIds[static_cast<size_t>(f.edgeIds[k])]) {
                if (g != i) {
                    list.push_back(g);
                }
            }
        }
        uniqueInOrder(list);
    });
}

void RepairMesh::createVertexToEdge()
{
    for (size_t a = 0; a < vertices.size(); ++a) {
        vertices[a].id = static_cast<int32_t>(a);
    }
    buildRows(vertexEdgeIds, vertices.size(), [this](size_t a, std::vector<int32_t>& list) {
        const int32_t va = static_cast<int32_t>(a);
        for (uint32_t fi : vertexFaceIds[a]) {
            const Face& f = faces.at(fi);
            if (f.isDeleted()) {
                continue;
            }
            for (int32_t e : f.edgeIds) {
                if (edges.at(static_cast<size_t>(e)).hasVertex(va)) {
                    list.push_back(e);
                }
            }
        }
        uniqueInOrder(list);
    });
}

uint32_t RepairMesh::getEdgeId(IdSpan<int32_t> edgeIds, int32_t a, int32_t b) const
{
    for (int32_t e : edgeIds) {
        if (edges.at(static_cast<size_t>(e)).joins(a, b)) {
            return static_cast<uint32_t>(e);
        }
    }
    return kNotFound;
}

void RepairMesh::clearFaceVisitFlag()
{
    for (Face& f : faces) {
        f.flags &= ~static_cast<uint32_t>(kFaceVisited);
    }
}

void RepairMesh::clearEdgeVisitFlag()
{
    for (Edge& e : edges) {
        e.flags &= ~static_cast<uint32_t>(kEdgeVisited);
    }
}

void RepairMesh::deleteFace(uint32_t index)
{
    Face& face = faces.at(index);
    face.flags |= kFaceDeleted;
    for (int k = 0; k < 3; ++k) {
        int32_t b = face.vertexIds[k];
        int32_t e = face.edgeIds[k];
        Edge& edge = edges.at(static_cast<size_t>(e));
        edgeFaceIds.removeAll(static_cast<size_t>(e), index);
        vertexFaceIds.removeAll(static_cast<size_t>(b), index);
        if (edgeFaceIds[static_cast<size_t>(e)].empty()) {
            edge.flags |= kEdgeOrphan;
            // Only the edge's start corner lets go of it; the other end keeps
            // it until the next topology rebuild.
            vertexEdgeIds.removeAll(static_cast<size_t>(b), e);
        }
    }
    std::vector<uint32_t> neighbours = adjFaceIds[index].toVector();
    for (uint32_t g : neighbours) {
        if (g >= faces.size()) {
            throw std::out_of_range("neighbour face " + std::to_string(g) + " of " + std::to_string(faces.size()));
        }
        adjFaceIds.removeAll(g, index);
    }
}

void RepairMesh::checkVertexId(int32_t v) const
{
    if (v < 0 || static_cast<size_t>(v) >= vertices.size()) {
        throw std::out_of_range("vertex " + std::to_string(v) + " of " + std::to_string(vertices.size()));
    }
}

void RepairMesh::addNewFace(Face& face, int32_t id)
{
    for (int k = 0; k < 3; ++k) {
        checkVertexId(face.vertexIds[k]);
        checkVertexId(face.vertexIds[(k + 1) % 3]);
    }
    const uint32_t newId = static_cast<uint32_t>(id);
    for (int k = 0; k < 3; ++k) {
        int32_t b = face.vertexIds[k];
        int32_t c = face.vertexIds[(k + 1) % 3];
        vertexFaceIds.appendUnique(static_cast<size_t>(b), newId);
        uint32_t e = getEdgeId(vertexEdgeIds[static_cast<size_t>(b)], b, c);
        if (e != kNotFound) {
            face.edgeIds[k] = static_cast<int32_t>(e);
            IdSpan<uint32_t> onEdge = edgeFaceIds[e];
            if (onEdge.size() == 1) {
                uint32_t u = onEdge.front();
                adjFaceIds.appendUnique(u, newId);
                adjFaceIds.appendUnique(newId, u);
            }
            edgeFaceIds.appendUnique(e, newId);
        } else {
            int32_t edgeId = static_cast<int32_t>(edges.size());
            edges.emplace_back(b, c, edgeId);
            edgeFaceIds.append(static_cast<size_t>(edgeId), newId);
            vertexEdgeIds.appendUnique(static_cast<size_t>(c), edgeId);
            vertexEdgeIds.appendUnique(static_cast<size_t>(b), edgeId);
            face.edgeIds[k] = edgeId;
        }
    }
    faces.push_back(face);
}

int32_t RepairMesh::addVertex(const zrmesh::Vector3& position)
{
    int32_t id = static_cast<int32_t>(coords.size());
    coords.push_back(position);
    vertices.emplace_back(static_cast<uint32_t>(id), id);
    return id;
}

void RepairMesh::getVertexNeighbours(uint32_t vertex, std::vector<uint32_t>& out) const
{
    out.clear();
    for (int32_t e : vertexEdgeIds[vertex]) {
        const Edge& edge = edges.at(static_cast<size_t>(e));
        out.push_back(static_cast<uint32_t>(edge.vMin));
        out.push_back(static_cast<uint32_t>(edge.vMax));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace zrrepair
