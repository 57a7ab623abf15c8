/*
 * Builds the tables that link faces, edges and vertices, and patches them when a face is added or
 * deleted. A full build first lists the faces of each vertex, groups their half-edges there into
 * numbered edges, and from the edges derives the edges of each vertex and the neighbours of each
 * face. Each pass reads what an earlier one wrote, so their order is fixed. The large passes run
 * on several threads but give the same ids and row order as a single-threaded walk. Calls that
 * change faces, positions or tables count up m_edits, while visit flags and kept measures leave it
 * alone.
 */
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>

#include "BuildRows.h"
#include "RepairLog.h"
#include "RepairMesh.h"
#include "core/CountUp.h"
#include "core/DefaultInitAllocator.h"
#include "core/Prefault.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

namespace {

void throwFaceCorner(size_t face, int32_t v, size_t count)
{
    throw std::out_of_range("face " + std::to_string(face) + " names vertex " + std::to_string(v) + " of " +
                            std::to_string(count));
}

} // namespace

// Swapping with an empty temporary gives the memory back, which a plain clear() of a vector need
// not do. m_edits counts on and is not reset, so a count noted before the clear does not match
// afterwards.
void RepairMesh::clear()
{
    ++m_edits;
    mesh.reset();
    std::vector<Face>().swap(faces);
    std::vector<Edge>().swap(edges);
    std::vector<uint8_t>().swap(edgeFlags);
    Coords().swap(coords);
    vertexEdgeIds.clear();
    edgeFaceIds.clear();
    adjFaceIds.clear();
    intersectFaceIds.clear();
    overlapFaceIds.clear();
    std::unordered_map<uint32_t, FaceMeasures>().swap(m_keptMeasures);
}

// Drops only what createTopology derives. Faces, positions, kept measures and the intersect and
// overlap lists stay as they are.
void RepairMesh::clearTopology()
{
    ++m_edits;
    std::vector<Edge>().swap(edges);
    std::vector<uint8_t>().swap(edgeFlags);
    edgeFaceIds.clear();
    vertexEdgeIds.reset(vertexCount());
    // Rows past the last read empty: marking every face's slots free here
    // would write the whole pool once more before the build writes it.
    adjFaceIds.clear();
}

// A failure is logged and passed on, with the tables left as far as they were built; the next call
// starts again from clearTopology.
void RepairMesh::createTopology()
{
    ZR_LOG("ModelRepairData::createTopology --- start\n");
    try {
        clearTopology();
        // The faces of every vertex only serve to build the edges: kept,
        // they would sit through the whole check.
        IdLists<uint32_t> vertexFaceIds;
        createFaceVertexTopology(vertexFaceIds);
        createFaceEdgeTopology(vertexFaceIds);
        vertexFaceIds.clear();
        createVertexToEdge();
        // Needs the edge ids in the faces and the faces on each edge, both written by
        // createFaceEdgeTopology.
        createFace2FaceTopology();
    } catch (...) {
        ZR_LOG("ModelRepairData::createTopology --- failed\n");
        throw;
    }
    ZR_LOG("ModelRepairData::createTopology --- end\n");
}

// Writes the same pair of lines as a real build but touches no table.
void RepairMesh::logTopologyKept() const
{
    ZR_LOG("ModelRepairData::createTopology --- start\n");
    ZR_LOG("ModelRepairData::createTopology --- end\n");
}

// Fills one row per vertex with the live faces that use it, in ascending order. One pass counts
// the row lengths, the next writes the faces into place: faces (0,1,2) and (2,1,3) give counts 1,
// 2, 2, 1, and the row of vertex 1 becomes 0, 1.
void RepairMesh::createFaceVertexTopology(IdLists<uint32_t>& vertexFaceIds)
{
    const size_t vertexCount = this->vertexCount();
    const size_t faceCount = faces.size();
    // The distinct corners of a live face; repeated ones count once.
    auto corners = [this](size_t i, int32_t out[3]) {
        const Face& f = faces[i];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            int32_t v = f.vertexIds[k];
            // Face (5,5,7) yields only 5 and 7. Listed twice under vertex 5, it would put each of
            // its half-edges into the edge grouping twice, and the second write would clear
            // isFirst again, losing the edge.
            if ((k > 0 && v == f.vertexIds[0]) || (k > 1 && v == f.vertexIds[1])) {
                continue;
            }
            out[n++] = v;
        }
        return n;
    };
    // Every later pass reads positions by corner without a check.
    // Checked on every thread; the first face in order that fails is the
    // one told.
    auto badCorner = [&](size_t i) {
        const Face& f = faces[i];
        for (int k = 0; k < 3 && !f.isDeleted(); ++k) {
            if (f.vertexIds[k] < 0 || static_cast<size_t>(f.vertexIds[k]) >= vertexCount) {
                return k;
            }
        }
        return -1;
    };
    // faceCount stands for "none found".
    std::atomic<size_t> firstBad{faceCount};
    zrmesh::parallelRanges(faceCount, kRowSlice, [&](size_t first, size_t last) {
        // Faces past a known bad one cannot be the first, so the scan stops there, while lower
        // ones are still looked at. A stale relaxed read only costs a few extra checks.
        for (size_t i = first; i < last && i < firstBad.load(std::memory_order_relaxed); ++i) {
            if (badCorner(i) >= 0) {
                size_t seen = firstBad.load();
                // An atomic minimum: a failed exchange reloads seen, and the loop ends once a
                // lower index is stored. With 900 stored, a thread that found 40 replaces it, and
                // one that found 500 afterwards gives up.
                while (i < seen && !firstBad.compare_exchange_weak(seen, i)) {
                }
                return;
            }
        }
    });
    if (firstBad < faceCount) {
        const size_t i = firstBad;
        throwFaceCorner(i, faces[i].vertexIds[badCorner(i)], vertexCount);
    }
    // Counted and scattered on all threads; each row then sorted, which
    // gives the face order of a plain pass.
    auto forEachLiveCorner = [&](auto&& visit) {
        zrmesh::parallelRanges(faceCount, kRowSlice, [&](size_t first, size_t last) {
            int32_t c[3];
            for (size_t i = first; i < last; ++i) {
                if (!faces[i].isDeleted()) {
                    for (int k = 0, n = corners(i, c); k < n; ++k) {
                        visit(i, static_cast<size_t>(c[k]));
                    }
                }
            }
        });
    };
    RawVector<uint32_t> counts = rawVector<uint32_t>(vertexCount);
    std::fill(counts.begin(), counts.end(), 0u);
    withCounts([&](auto shared) {
        forEachLiveCorner([&](size_t, size_t v) { countUp(shared, counts[v]); });
        vertexFaceIds.allocateForFill(counts);
        // The same array now serves as the next free slot of each row. After the second pass it
        // holds the row lengths again, which the sort below relies on.
        std::fill(counts.begin(), counts.end(), 0u);
        forEachLiveCorner([&](size_t i, size_t v) {
            // The count before the increment is the slot, so no two faces of one vertex share a
            // place. Which face gets which slot depends on the threads, hence the sort.
            uint32_t slot = countUp(shared, counts[v]);
            vertexFaceIds.rowData(v)[slot] = static_cast<uint32_t>(i);
        });
    });
    zrmesh::parallelRanges(vertexCount, kRowSlice, [&](size_t first, size_t last) {
        for (size_t v = first; v < last; ++v) {
            uint32_t* row = vertexFaceIds.rowData(v);
            std::sort(row, row + counts[v]);
        }
    });
}

// Numbers the edges by first use, writes the ids into the faces and fills the faces on each edge.
// It needs vertexFaceIds with ascending rows and without repeats, as createFaceVertexTopology
// leaves them.
void RepairMesh::createFaceEdgeTopology(const IdLists<uint32_t>& vertexFaceIds)
{
    std::vector<Edge>().swap(edges);
    std::vector<uint8_t>().swap(edgeFlags);
    edgeFaceIds.clear();
    const size_t faceCount = faces.size();
    // Edge ids are stored as int32_t and there can be as many edges as half-edges. The limit also
    // keeps each half-edge number below kEnd. 715827882 faces still pass, one more throws.
    if (faceCount * 3 > static_cast<size_t>(INT32_MAX)) {
        throw std::length_error("too many faces for the edge table");
    }
    constexpr uint32_t kEnd = ~0u;

    // Every half-edge (face g, slot s), numbered 3g + s, is met at the
    // smaller vertex of its edge. There the half-edges of one edge are
    // grouped: the group's first member, where the edge is first used,
    // represents it, and the members are chained in face order.
    RawVector<uint32_t> next = rawVector<uint32_t>(3 * faceCount);
    RawVector<uint8_t> isFirst = rawVector<uint8_t>(3 * faceCount);
    // Only isFirst needs a fill, because slots of deleted faces are never written but may be read.
    // next is read only along chains that start at a first member, and those entries have been
    // written.
    std::fill(isFirst.begin(), isFirst.end(), uint8_t(0));
    // A half-edge is handled only at its smaller vertex, so threads write different entries of
    // isFirst and next and need no lock.
    zrmesh::parallelRanges(vertexCount(), kRowSlice, [&](size_t first, size_t last) {
        std::vector<std::pair<int32_t, uint32_t>> local; // (other end, half-edge)
        for (size_t m = first; m < last; ++m) {
            const int32_t vm = static_cast<int32_t>(m);
            local.clear();
            for (uint32_t g : vertexFaceIds[m]) {
                const Face& f = faces[g];
                for (uint32_t s = 0; s < 3; ++s) {
                    int32_t a = f.vertexIds[s];
                    int32_t b = f.vertexIds[(s + 1) % 3];
                    // For vertex 2 and face 4 = (2,7,5), slot 0 adds (7, 12) and slot 2 adds (5,
                    // 14). Slot 1 runs from 7 to 5 and waits for vertex 5. An edge with both ends
                    // at vm is taken by this branch alone.
                    if (a == vm && b >= vm) {
                        local.emplace_back(b, 3 * g + s);
                    } else if (b == vm && a > vm) {
                        local.emplace_back(a, 3 * g + s);
                    }
                }
            }
            // Half-edges come in face order; a stable grouping by the other
            // end keeps that order inside each group.
            auto byOtherEnd = [](const std::pair<int32_t, uint32_t>& x, const std::pair<int32_t, uint32_t>& y) {
                return x.first < y.first;
            };
            if (local.size() <= 32) {
                // An insertion sort that swaps only on a strictly smaller end, so it is as stable
                // as the sort used for longer lists.
                for (size_t i = 1; i < local.size(); ++i) {
                    for (size_t j = i; j > 0 && byOtherEnd(local[j], local[j - 1]); --j) {
                        std::swap(local[j], local[j - 1]);
                    }
                }
            } else {
                std::stable_sort(local.begin(), local.end(), byOtherEnd);
            }
            for (size_t i = 0; i < local.size(); ++i) {
                // Sorted entries (5,14), (7,12), (7,30) make two edges: 14 opens and closes its
                // own group, 12 opens the next one and points to 30, and 30 ends that chain with
                // kEnd.
                bool opens = i == 0 || local[i].first != local[i - 1].first;
                bool closes = i + 1 == local.size() || local[i + 1].first != local[i].first;
                isFirst[local[i].second] = opens ? 1 : 0;
                next[local[i].second] = closes ? kEnd : local[i + 1].second;
            }
        }
    });

    // Edge ids follow the order of first use: slices of faces count their
    // first uses, and each slice numbers its own from its offset.
    const size_t slices = std::max<size_t>(1, std::min<size_t>(64 * zrmesh::threadCount(), faceCount / kRowSlice));
    std::vector<size_t> sliceBase(slices + 1, 0);
    zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
        for (size_t sl = first; sl < last; ++sl) {
            size_t n = 0;
            for (size_t g = faceCount * sl / slices; g < faceCount * (sl + 1) / slices; ++g) {
                if (!faces[g].isDeleted()) {
                    n += isFirst[3 * g] + isFirst[3 * g + 1] + isFirst[3 * g + 2];
                }
            }
            // Stored one place up, so that the running sum below turns counts into start ids:
            // counts 5, 3, 4 become 0, 5, 8, 12, where the last entry is the number of edges.
            sliceBase[sl + 1] = n;
        }
    });
    for (size_t sl = 0; sl < slices; ++sl) {
        sliceBase[sl + 1] += sliceBase[sl];
    }
    const size_t edgeCount = sliceBase[slices];
    reserveGrowable(edges, edgeCount);
    edges.resize(edgeCount);
    reserveGrowable(edgeFlags, edgeCount);
    edgeFlags.resize(edgeCount);
    // Each edge's faces go straight into its row as the edge is made.
    edgeFaceIds.allocateForFill(edgeCount);
    // One spill per slice keeps the threads from sharing a list. They are handed over one by one
    // after the parallel part has ended.
    std::vector<FixedIdLists<uint32_t, 2>::Spill> spills(slices);
    zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
        std::vector<uint32_t> onEdge;
        for (size_t sl = first; sl < last; ++sl) {
            int32_t id = static_cast<int32_t>(sliceBase[sl]);
            // The bounds must match those of the counting pass exactly, or the id ranges of two
            // slices would overlap or leave gaps.
            for (size_t g = faceCount * sl / slices; g < faceCount * (sl + 1) / slices; ++g) {
                const Face& f = faces[g];
                if (f.isDeleted()) {
                    continue;
                }
                for (uint32_t s = 0; s < 3; ++s) {
                    uint32_t h = static_cast<uint32_t>(3 * g + s);
                    if (!isFirst[h]) {
                        continue;
                    }
                    // The ends are given in the direction of the first face that uses the edge.
                    edges[static_cast<size_t>(id)] = Edge(f.vertexIds[s], f.vertexIds[(s + 1) % 3]);
                    // Faces come in order, so a face twice on one edge would
                    // be two members in a row.
                    onEdge.clear();
                    // The chain may lead to faces of other slices. That is no conflict between
                    // threads, since each half-edge lies in one chain only. Half-edge 14 is slot 2
                    // of face 4.
                    for (uint32_t m = h; m != kEnd; m = next[m]) {
                        faces[m / 3].edgeIds[m % 3] = id;
                        if (onEdge.empty() || onEdge.back() != m / 3) {
                            onEdge.push_back(m / 3);
                        }
                    }
                    edgeFaceIds.fillRow(static_cast<size_t>(id), onEdge.data(), onEdge.size(), spills[sl]);
                    ++id;
                }
            }
        }
    });
    for (auto& spill : spills) {
        edgeFaceIds.takeSpill(spill);
    }
}

// Collects the other faces on the three edges, slot by slot. Two faces that share two edges meet
// twice, so repeats are dropped while the order of first meeting stays.
void RepairMesh::createFace2FaceTopology()
{
    buildRows(adjFaceIds, faces.size(), [this](size_t i, std::vector<uint32_t>& list) {
        const Face& f = faces[i];
        // Must come before the edge lookup: the build gives a deleted face no edge ids, so those
        // it holds may not fit the new table.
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
    // A vertex meets an edge first in the edge's first face, where the edge
    // was numbered, and a live face holds an edge in one slot only: so the
    // edges in the order a walk over the vertex's faces first meets them are
    // its edges by ascending id. Dealt from the edge list, not collected from
    // the faces twice.
    const size_t vertexCount = this->vertexCount();
    const size_t edgeCount = edges.size();
    RawVector<uint32_t> counts = rawVector<uint32_t>(vertexCount);
    std::fill(counts.begin(), counts.end(), 0u);
    auto forEachEnd = [&](auto&& visit) {
        zrmesh::parallelRanges(edgeCount, kRowSlice, [&](size_t first, size_t last) {
            for (size_t e = first; e < last; ++e) {
                visit(static_cast<size_t>(edges[e].vMin), e);
                visit(static_cast<size_t>(edges[e].vMax), e);
            }
        });
    };
    withCounts([&](auto shared) { forEachEnd([&](size_t v, size_t) { countUp(shared, counts[v]); }); });
    vertexEdgeIds.allocateForFill(counts);
    std::fill(counts.begin(), counts.end(), 0u);
    // A single thread, or few edges, can do with plain increments and needs no sort.
    if (zrmesh::threadCount() <= 1 || edgeCount <= kRowSlice) {
        // In edge order each row comes out ascending.
        for (size_t e = 0; e < edgeCount; ++e) {
            const size_t a = static_cast<size_t>(edges[e].vMin);
            const size_t b = static_cast<size_t>(edges[e].vMax);
            vertexEdgeIds.rowData(a)[counts[a]++] = static_cast<int32_t>(e);
            vertexEdgeIds.rowData(b)[counts[b]++] = static_cast<int32_t>(e);
        }
        return;
    }
    forEachEnd([&](size_t v, size_t e) {
        // Returns the count before the addition, so two threads at one vertex get different slots.
        // Relaxed order is enough because nothing but the uniqueness of the slot depends on it
        // here.
        const uint32_t slot = __atomic_fetch_add(&counts[v], 1u, __ATOMIC_RELAXED);
        vertexEdgeIds.rowData(v)[slot] = static_cast<int32_t>(e);
    });
    zrmesh::parallelRanges(vertexCount, kRowSlice, [&](size_t first, size_t last) {
        for (size_t v = first; v < last; ++v) {
            int32_t* row = vertexEdgeIds.rowData(v);
            // Slots were dealt in whatever order the threads came; sorting gives the same
            // ascending rows as the single-threaded branch.
            std::sort(row, row + counts[v]);
        }
    });
}

// Searches only the ids handed in, so the edge has to be in that row to be found. An id past the
// edge table throws.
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
    for (uint8_t& flags : edgeFlags) {
        flags &= static_cast<uint8_t>(~kEdgeVisited);
    }
}

// The face keeps its place and is only marked, so the indices of other faces stay valid. It is
// taken off its edges and out of its neighbours' rows, while its own neighbour row and edge ids
// stay as they were.
void RepairMesh::deleteFace(uint32_t index)
{
    Face& face = faces.at(index);
    ++m_edits;
    face.flags |= kFaceDeleted;
    for (int k = 0; k < 3; ++k) {
        int32_t b = face.vertexIds[k];
        int32_t e = face.edgeIds[k];
        // The checked access comes first, so a bad edge id throws before it is used as a row
        // number.
        uint8_t& flags = edgeFlags.at(static_cast<size_t>(e));
        edgeFaceIds.removeAll(static_cast<size_t>(e), index);
        if (edgeFaceIds[static_cast<size_t>(e)].empty()) {
            flags |= kEdgeOrphan;
            // Only the edge's start corner lets go of it; the other end keeps
            // it until the next topology rebuild.
            vertexEdgeIds.removeAll(static_cast<size_t>(b), e);
        }
    }
    // Copied, because the loop edits the table this row belongs to.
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
    if (v < 0 || static_cast<size_t>(v) >= vertexCount()) {
        throw std::out_of_range("vertex " + std::to_string(v) + " of " + std::to_string(vertexCount()));
    }
}

// The tables record id, but push_back decides where the face lands, so id must equal faces.size()
// at the call. The edge ids are also written into the caller's face.
void RepairMesh::addNewFace(Face& face, int32_t id)
{
    // All corners are checked before the first edit, so a bad vertex id leaves the mesh unchanged.
    for (int k = 0; k < 3; ++k) {
        checkVertexId(face.vertexIds[k]);
        checkVertexId(face.vertexIds[(k + 1) % 3]);
    }
    const uint32_t newId = static_cast<uint32_t>(id);
    ++m_edits;
    for (int k = 0; k < 3; ++k) {
        int32_t b = face.vertexIds[k];
        int32_t c = face.vertexIds[(k + 1) % 3];
        uint32_t e = getEdgeId(vertexEdgeIds[static_cast<size_t>(b)], b, c);
        if (e != kNotFound) {
            face.edgeIds[k] = static_cast<int32_t>(e);
            IdSpan<uint32_t> onEdge = edgeFaceIds[e];
            // Has to be read before the new face joins the edge. Only an edge with exactly one
            // face so far makes a pair of neighbours: a third face on an edge is linked to neither
            // of the others here, whereas a full rebuild links all three.
            if (onEdge.size() == 1) {
                uint32_t u = onEdge.front();
                adjFaceIds.appendUnique(u, newId);
                adjFaceIds.appendUnique(newId, u);
            }
            edgeFaceIds.appendUnique(e, newId);
        } else {
            // The size before the insert is the new index. edges and edgeFlags grow together so
            // that one id fits both.
            int32_t edgeId = static_cast<int32_t>(edges.size());
            edges.emplace_back(b, c);
            edgeFlags.push_back(0);
            edgeFaceIds.append(static_cast<size_t>(edgeId), newId);
            vertexEdgeIds.appendUnique(static_cast<size_t>(c), edgeId);
            vertexEdgeIds.appendUnique(static_cast<size_t>(b), edgeId);
            face.edgeIds[k] = edgeId;
        }
    }
    // Comes last, so the stored copy already has its edge ids.
    faces.push_back(face);
}

int32_t RepairMesh::addVertex(const zrmesh::Vector3& position)
{
    int32_t id = static_cast<int32_t>(coords.size());
    ++m_edits;
    coords.push_back(position);
    return id;
}

// The first call for a face fixes its area and perimeter from the current positions. Later calls
// change nothing, so the values outlast moved vertices.
void RepairMesh::keepMeasures(uint32_t f)
{
    Face& face = faces.at(f);
    if (!(face.flags & kFaceMeasureKept)) {
        m_keptMeasures[f] = FaceMeasures{face.calArea(coords), face.calPerimeter(coords)};
        face.flags |= kFaceMeasureKept;
    }
}

// Replaces kept values too, and sets the flag so that a later keepMeasures leaves them alone. A
// bad index throws before a map entry is made.
void RepairMesh::setMeasures(uint32_t f, float area, float perimeter)
{
    Face& face = faces.at(f);
    m_keptMeasures[f] = FaceMeasures{area, perimeter};
    face.flags |= kFaceMeasureKept;
}

// Goes by way of the edges, since the vertex-to-face rows are dropped after the build. A face
// usually turns up on two edges of the vertex, so the list is sorted and repeats removed.
std::vector<uint32_t> RepairMesh::vertexFaces(uint32_t vertex) const
{
    std::vector<uint32_t> out;
    for (int32_t e : vertexEdgeIds[vertex]) {
        for (uint32_t f : edgeFaceIds[static_cast<size_t>(e)]) {
            out.push_back(f);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Both ends of each edge go in, so the result includes the vertex itself: edges 3-5 and 1-3 of
// vertex 3 give 1, 3, 5. A vertex without edges gives an empty list.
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
