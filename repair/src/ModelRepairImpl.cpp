#include "ModelRepairImpl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>


#include "BuildRows.h"
#include "Intersect.h"
#include "RepairLog.h"
#include "core/CollectInOrder.h"
#include "core/SmallIds.h"
#include "core/Prefault.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

using zrmesh::Vector3;
using zrmesh::shell_t;

namespace {

// Progress after each of the nine check steps, per check type.
constexpr int kCheckProgress[3][9] = {
    {20, 25, 30, 50, 60, 70, 80, 90, 95},
    {55, 60, 65, 70, 75, 80, 85, 90, 95},
    {4, 6, 8, 10, 12, 14, 16, 18, 20},
};

// True when a face list of `from` is longer than the room of the list it is
// copied over in `to`: the copy would hold both at once.
template <typename Item, typename Faces>
bool outgrows(const std::vector<Item>& to, const std::vector<Item>& from, Faces faces)
{
    for (size_t i = 0; i < std::min(to.size(), from.size()); ++i) {
        if (faces(from[i]).size() > faces(to[i]).capacity()) {
            return true;
        }
    }
    return false;
}

const std::vector<int32_t>& shellFaces(const shell_t& shell) { return shell.faces; }
const std::vector<int32_t>& regionFaces(const std::vector<int32_t>& region) { return region; }

} // namespace

void ModelRepairImpl::setMeshPtr(const std::shared_ptr<zrmesh::Mesh>& mesh, bool repairDegenerate)
{
    clear();
    repairMesh.init(mesh, repairDegenerate);
}

void ModelRepairImpl::clear()
{
    m_memo = CheckMemo();
    repairMesh.clear();
    std::vector<int32_t>().swap(errEdges);
    std::vector<int32_t>().swap(overlapFaces);
    std::vector<std::vector<int32_t>>().swap(antiNormals);
    std::vector<shell_t>().swap(shells);
    std::vector<int32_t>().swap(intersectFaceList);
    std::vector<zrmesh::hole_t>().swap(holes);
    std::vector<stitchEdge_t>().swap(stitchEdges);
}

bool ModelRepairImpl::checkModel(zrmesh::meshCheck_t& check, int checkType, ProgressCallback cb, void* user)
{
    const int* progress = (checkType >= 0 && checkType <= 2) ? kCheckProgress[checkType] : nullptr;
    const std::function<void(int)> report = [&](int step) {
        if (cb && progress) {
            cb(progress[step], user);
        }
    };
    // Until this check is complete there is no last check to lean on.
    CheckMemo last = std::move(m_memo);
    m_memo = CheckMemo();
    m_reused = Reused::Nothing;
    const bool reuse = reuseChecks && last.valid;
    if (reuse && last.holesFromCheck && lastCheckHolds(last)) {
        repeatCheck(check, last, report);
        m_memo = std::move(last);
        m_reused = Reused::Everything;
        return true;
    }
    // The mesh's corner table is written once the intersection pass is
    // over: held through it, the old table or the new one would set the
    // check's peak memory.
    dropCornerTable();
    // The shells of the faces the last check tested, read before this check
    // numbers the shells again.
    // The pair search reads only the shells of faces in one (numbers from
    // 0): any other number is kept as -1, and the numbers in as few bytes as
    // the largest needs, since this array lasts through the whole check.
    SmallIds oldShells;
    const bool lend = reuse && last.pairsValid;
    if (lend) {
        const std::vector<Face>& faces = repairMesh.faces;
        const size_t count = std::min(last.faces, faces.size());
        auto shellOf = [&faces](size_t i) { return (faces[i].flags & kFaceTested) ? faces[i].shellId : -1; };
        std::atomic<int32_t> largest{-1};
        zrmesh::parallelRanges(count, kRowSlice, [&](size_t first, size_t end) {
            int32_t top = -1;
            for (size_t i = first; i < end; ++i) {
                top = std::max(top, shellOf(i));
            }
            int32_t seen = largest.load();
            while (top > seen && !largest.compare_exchange_weak(seen, top)) {
            }
        });
        oldShells = SmallIds(count, largest.load(), -1);
        zrmesh::parallelRanges(count, kRowSlice, [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) {
                oldShells.set(i, std::max(shellOf(i), -1));
            }
        });
    }

    repairMesh.createTopology();
    report(0);
    checkIsolateAndDelFace(check.isolateFaces, check.delFaces);
    report(1);
    int32_t errEdgeCount = checkErrEdge();
    report(2);
    checkShells();
    report(3);
    checkNormal();
    report(4);
    checkHoles();
    report(5);
    checkNoiseShells();
    report(6);
    intersectStep(lend ? &last : nullptr, oldShells);
    // What the last check left goes before the corner table comes.
    oldShells.clear();
    last = CheckMemo();
    releaseFreedMemory();
    writeCornerTable();
    report(7);

    assembleRecord(check, errEdgeCount);
    report(8);
    rememberCheck(m_memo);
    return true;
}

void ModelRepairImpl::assembleRecord(zrmesh::meshCheck_t& check, int32_t errEdgeCount)
{
    check.errLevel = 0;
    check.errEdgeCount = errEdgeCount;
    check.faceCount = static_cast<int32_t>(repairMesh.faces.size());
    // The last record's lists go before longer ones are copied over them,
    // and their pages with them; lists that fit are copied in place.
    const bool shellsGrow = outgrows(check.shells, shells, shellFaces);
    const bool regionsGrow = outgrows(check.antiNormals, antiNormals, regionFaces);
    if (shellsGrow) {
        std::vector<shell_t>().swap(check.shells);
    }
    if (regionsGrow) {
        std::vector<std::vector<int32_t>>().swap(check.antiNormals);
    }
    if (shellsGrow || regionsGrow) {
        releaseFreedMemory();
    }
    check.shells = shells;
    check.antiNormals = antiNormals;
    check.overlapFaces = overlapFaces;
    check.holes = holes;
    setIntersectFaces(check.intersectFaces);
    updateMeshDataAfterCheck();
    ZR_LOG("--------updateMeshDataAfterCheck-----------\n");
}

void ModelRepairImpl::rememberCheck(CheckMemo& memo)
{
    std::vector<Face>& faces = repairMesh.faces;
    memo.faces = faces.size();
    memo.vertices = repairMesh.vertexCount();
    memo.coords = repairMesh.coords.size();
    memo.edits = repairMesh.edits();
    memo.holesFromCheck = true;
    rememberCornerTable(memo);
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const uint8_t state = faceStateOf(faces[i]);
            faces[i].flags = (faces[i].flags & ~static_cast<uint32_t>(kFaceMemoGone | kFaceMemoLow)) |
                             (state == kGone ? kFaceMemoGone : state == 1 ? kFaceMemoLow : 0u);
        }
    });
    memo.valid = true;
}

void ModelRepairImpl::rememberCornerTable(CheckMemo& memo) const
{
    const zrmesh::Mesh* mesh = repairMesh.mesh.get();
    memo.cornerStamp = mesh && mesh->m_hasVertexAdj ? mesh->m_vertexAdjVertexs.stamp() : 0;
    memo.meshTriangles = mesh ? mesh->m_indices.size() / 3 : 0;
}

bool ModelRepairImpl::lastCheckHolds(const CheckMemo& last) const
{
    const std::vector<Face>& faces = repairMesh.faces;
    if (last.faces != faces.size() || last.vertices != repairMesh.vertexCount() ||
        last.coords != repairMesh.coords.size() || last.edits != repairMesh.edits()) {
        return false;
    }
    std::atomic<bool> same{true};
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t end) {
        if (!same.load(std::memory_order_relaxed)) {
            return;
        }
        for (size_t i = first; i < end; ++i) {
            if (faceStateOf(faces[i]) != memoStateOf(faces[i])) {
                same.store(false, std::memory_order_relaxed);
                return;
            }
        }
    });
    return same.load();
}

void ModelRepairImpl::repeatCheck(zrmesh::meshCheck_t& check, CheckMemo& last, const std::function<void(int)>& report)
{
    // The topology, shells, regions, holes and noise marks of the last
    // check are all still in place: only what a repair step may have used
    // up is given back, and what a check writes into the mesh written again.
    repairMesh.logTopologyKept();
    // The corner table is written again unless the mesh holds the very one
    // this engine wrote, for as many triangles.
    const zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (!mesh || last.cornerStamp == 0 || !mesh->m_hasVertexAdj || mesh->m_vertexAdjVertexs.stamp() != last.cornerStamp ||
        mesh->m_indices.size() / 3 != last.meshTriangles) {
        writeCornerTable();
        rememberCornerTable(last);
    }
    report(0);
    checkIsolateAndDelFace(check.isolateFaces, check.delFaces);
    report(1);
    const int32_t errEdgeCount = static_cast<int32_t>(errEdges.size());
    report(2);
    setFaceShellId();
    logShells();
    report(3);
    report(4);
    ZR_LOG("checkHoles-----begin ---- %d \n", static_cast<int>(shells.size()));
    if (!errEdges.empty()) {
        ZR_LOG("setHoleType-----begin =%d\n", static_cast<int>(holes.size()));
    }
    report(5);
    report(6);
    ZR_LOG("checkIntersectFaces-----start\n");
    std::vector<Face>& faces = repairMesh.faces;
    if (last.pairsValid) {
        zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) {
                faces[i].flags &= ~static_cast<uint32_t>(kFaceVisited | kFaceTested);
                if (isTested(i)) {
                    faces[i].flags |= kFaceTested;
                }
            }
        });
    }
    const Intersect said;
    for (const CutPair& p : last.pairs) {
        said.logAsTested(faces[p.first], faces[p.second]);
    }
    takePairs(last.pairs);
    ZR_LOG("checkIntersectFaces-----intersect=%d, overlap=%d\n", static_cast<int>(intersectFaceList.size()),
           static_cast<int>(overlapFaces.size()));
    report(7);
    assembleRecord(check, errEdgeCount);
    report(8);
}

void ModelRepairImpl::createTopology()
{
    repairMesh.createTopology();
    writeCornerTable();
}

void ModelRepairImpl::writeCornerTable()
{
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (!mesh) {
        return;
    }
    const size_t meshTriangles = mesh->m_indices.size() / 3;
    const size_t triangles = std::min(meshTriangles, repairMesh.faces.size());
    // The old table goes first: held beside the new one it would set the
    // run's peak memory.
    dropCornerTable();
    if (triangles == 0) {
        mesh->initVertexAdjVertexs();
        return;
    }
    const std::vector<Face>& faces = repairMesh.faces;
    const std::vector<Edge>& edges = repairMesh.edges;
    // Right after the topology is built, the ends of a vertex's edges are
    // the corners of its live faces: one sorted list per vertex, which every
    // corner at the vertex shares. Edges join distinct pairs, so a list is
    // the vertex and the far ends of its edges (one of which may be the
    // vertex itself); the table keeps it without the vertex (unless that is
    // all it holds) and gives it back on reading. Lengths first, then the
    // lists, on every thread.
    const size_t vertexCount = repairMesh.vertexCount();
    std::vector<uint32_t> listStart(vertexCount + 1, 0);
    zrmesh::parallelRanges(vertexCount, kRowSlice, [&](size_t first, size_t last) {
        for (size_t v = first; v < last; ++v) {
            const IdSpan<int32_t> row = repairMesh.vertexEdgeIds[v];
            bool loop = false;
            for (int32_t e : row) {
                const Edge& edge = edges[static_cast<size_t>(e)];
                loop = loop || edge.vMin == edge.vMax;
            }
            const size_t others = row.size() - (loop ? 1 : 0);
            listStart[v + 1] = row.empty() ? 0u : static_cast<uint32_t>(std::max<size_t>(others, 1));
        }
    });
    for (size_t v = 0; v < vertexCount; ++v) {
        listStart[v + 1] += listStart[v];
    }
    std::vector<uint32_t> pool;
    reserveTouched(pool, listStart[vertexCount]);
    pool.resize(listStart[vertexCount]);
    zrmesh::parallelRanges(vertexCount, kRowSlice, [&](size_t first, size_t last) {
        for (size_t v = first; v < last; ++v) {
            const IdSpan<int32_t> row = repairMesh.vertexEdgeIds[v];
            if (row.empty()) {
                continue;
            }
            const uint32_t self = static_cast<uint32_t>(v);
            uint32_t* list = pool.data() + listStart[v];
            uint32_t* out = list;
            for (int32_t e : row) {
                const Edge& edge = edges[static_cast<size_t>(e)];
                if (edge.vMin != edge.vMax) {
                    *out++ = static_cast<uint32_t>(static_cast<uint32_t>(edge.vMin) == self ? edge.vMax : edge.vMin);
                }
            }
            if (out == list) {
                *out++ = self;
            }
            std::sort(list, out);
        }
    });
    std::vector<int32_t> cornerVertex;
    reserveTouched(cornerVertex, 3 * meshTriangles);
    cornerVertex.resize(3 * meshTriangles);
    zrmesh::parallelRanges(triangles, kRowSlice, [&](size_t first, size_t last) {
        for (size_t t = first; t < last; ++t) {
            for (int k = 0; k < 3; ++k) {
                cornerVertex[3 * t + static_cast<size_t>(k)] = faces[t].vertexIds[k];
            }
        }
    });
    mesh->m_vertexAdjVertexs.assignVertexLists(std::move(cornerVertex), triangles, std::move(listStart),
                                               std::move(pool));
    mesh->m_hasVertexAdj = true;
}

void ModelRepairImpl::dropCornerTable()
{
    if (zrmesh::Mesh* mesh = repairMesh.mesh.get()) {
        mesh->m_hasVertexAdj = false;
        mesh->m_vertexAdjVertexs.clear();
    }
}

bool ModelRepairImpl::getVertexAdjVertexs(int face, int corner, int& vertex, std::vector<uint32_t>& adj) const
{
    if (!repairMesh.mesh || face < 0 || static_cast<size_t>(face) >= repairMesh.faces.size() || corner < 0 ||
        corner > 2) {
        return false;
    }
    vertex = repairMesh.faces[static_cast<size_t>(face)].vertexIds[corner];
    repairMesh.getVertexNeighbours(static_cast<uint32_t>(vertex), adj);
    return true;
}

void ModelRepairImpl::checkIsolateAndDelFace(std::vector<int32_t>& isolateFaces,
                                             std::vector<int32_t>& delFaces) const
{
    const std::vector<Face>& faces = repairMesh.faces;
    delFaces = collectInOrder(faces.size(), [&](size_t i) { return faces[i].isDeleted(); });
    isolateFaces = collectInOrder(faces.size(),
                                  [&](size_t i) { return !faces[i].isDeleted() && repairMesh.adjFaceIds[i].empty(); });
}

int32_t ModelRepairImpl::checkErrEdge()
{
    std::vector<uint8_t>& edgeFlags = repairMesh.edgeFlags;
    errEdges = collectInOrder(edgeFlags.size(), [&](size_t e) {
        uint8_t& flags = edgeFlags[e];
        flags &= static_cast<uint8_t>(~kEdgeVisited);
        if (flags & kEdgeOrphan) {
            return false;
        }
        size_t n = repairMesh.edgeFaceIds[e].size();
        if (n < 2) {
            flags |= kEdgeBorder;
            return true;
        }
        if (n == 3) {
            flags |= kEdgeThreeFaces;
        } else if (n > 3) {
            flags |= kEdgeManyFaces;
        }
        return false;
    });
    return static_cast<int32_t>(errEdges.size());
}

bool ModelRepairImpl::isWatertight(const shell_t& shell) const
{
    if (shell.faces.empty()) {
        return false;
    }
    for (int32_t fi : shell.faces) {
        for (int32_t e : repairMesh.faces[static_cast<size_t>(fi)].edgeIds) {
            IdSpan<uint32_t> onEdge = repairMesh.edgeFaceIds[static_cast<size_t>(e)];
            if (onEdge.size() != 2 || repairMesh.faces[onEdge[0]].shellId != shell.id ||
                repairMesh.faces[onEdge[1]].shellId != shell.id) {
                return false;
            }
        }
    }
    return true;
}

void ModelRepairImpl::checkNoiseShells()
{
    std::vector<char> watertight(shells.size(), 0);
    for (shell_t& shell : shells) {
        bool closed = shell.isClosed && isWatertight(shell);
        watertight[static_cast<size_t>(shell.id)] = closed ? 1 : 0;
        // An inside-out closed shell is as big as its mirror image: it is
        // flipped below, not thrown away.
        double volume = closed ? std::fabs(static_cast<double>(shell.volume)) : static_cast<double>(shell.volume);
        if (shell.faceCount <= 9 && (volume <= 0.002 || (volume < 0.1 && !shell.isClosed))) {
            shell.isNoise = true;
        }
    }

    // A closed shell of negative volume points inward as a whole. Shells
    // that already hold a region to flip are left to that region; the next
    // check sees them whole.
    std::vector<char> hasRegion(shells.size(), 0);
    for (const std::vector<int32_t>& region : antiNormals) {
        if (!region.empty()) {
            int32_t s = repairMesh.faces[static_cast<size_t>(region.front())].shellId;
            if (s >= 0 && static_cast<size_t>(s) < shells.size()) {
                hasRegion[static_cast<size_t>(s)] = 1;
            }
        }
    }
    // When every shell is noise the repair keeps the largest, which then is
    // the model and is turned like any other.
    const bool allNoise =
        std::all_of(shells.begin(), shells.end(), [](const shell_t& shell) { return shell.isNoise; });
    for (const shell_t& shell : shells) {
        size_t s = static_cast<size_t>(shell.id);
        bool kept = !shell.isNoise || (allNoise && s == 0);
        if (watertight[s] && kept && shell.volume < 0.0f && !hasRegion[s]) {
            antiNormals.push_back(shell.faces);
        }
    }
}

void ModelRepairImpl::updateMeshDataAfterCheck()
{
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    const std::vector<Face>& faces = repairMesh.faces;
    if (!mesh || faces.empty() || repairMesh.vertexCount() == 0) {
        return;
    }
    if (mesh->m_faceShellIds.size() < faces.size()) {
        reserveTouched(mesh->m_faceShellIds, faces.size());
        mesh->m_faceShellIds.resize(faces.size(), -1);
    }
    // A freshly read mesh may carry no flags at all.
    if (mesh->m_faceFlags.size() < faces.size()) {
        reserveTouched(mesh->m_faceFlags, faces.size());
        mesh->m_faceFlags.resize(faces.size());
    }
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            mesh->m_faceShellIds[i] = faces[i].shellId;
            if (faces[i].isDeleted()) {
                mesh->setFaceBitFlag(static_cast<int>(i), zrmesh::FaceBitBad, true);
            }
        }
    });
}

} // namespace zrrepair
