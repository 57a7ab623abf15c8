#include "ModelRepairImpl.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "BuildRows.h"
#include "RepairLog.h"
#include "core/ParallelFor.h"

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

} // namespace

void ModelRepairImpl::setMeshPtr(const std::shared_ptr<zrmesh::Mesh>& mesh, bool repairDegenerate)
{
    clear();
    repairMesh.init(mesh, repairDegenerate);
}

void ModelRepairImpl::clear()
{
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
    auto report = [&](int step) {
        if (cb && progress) {
            cb(progress[step], user);
        }
    };

    createTopology();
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
    checkIntersectFaces();
    report(7);

    check.errLevel = 0;
    check.errEdgeCount = errEdgeCount;
    check.faceCount = static_cast<int32_t>(repairMesh.faces.size());
    check.shells = shells;
    check.antiNormals = antiNormals;
    check.overlapFaces = overlapFaces;
    check.holes = holes;
    setIntersectFaces(check.intersectFaces);
    updateMeshDataAfterCheck();
    ZR_LOG("--------updateMeshDataAfterCheck-----------\n");
    report(8);
    return true;
}

void ModelRepairImpl::createTopology()
{
    repairMesh.createTopology();
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (!mesh) {
        return;
    }
    mesh->initVertexAdjVertexs();
    const size_t triangles = std::min(mesh->m_indices.size() / 3, repairMesh.faces.size());
    if (triangles == 0) {
        return;
    }
    // Each vertex's list once, then copied to every corner that uses it.
    IdLists<uint32_t> neighbours;
    buildRows(neighbours, repairMesh.vertices.size(), [this](size_t v, std::vector<uint32_t>& list) {
        repairMesh.getVertexNeighbours(static_cast<uint32_t>(v), list);
    });
    std::vector<zrmesh::FaceVertexAdj>& table = mesh->m_vertexAdjVertexs;
    // The table's entries are filled in place on several threads; its
    // setter would also write the shared present flag from each of them.
    parallelFor(triangles, kRowSlice, [&](size_t first, size_t last) {
        for (size_t t = first; t < last; ++t) {
            const Face& f = repairMesh.faces[t];
            zrmesh::FaceVertexAdj& entry = table[t];
            for (int k = 0; k < 3; ++k) {
                entry.vertexIds[k] = f.vertexIds[k];
                IdSpan<uint32_t> row = neighbours[static_cast<size_t>(f.vertexIds[k])];
                entry.adjVertexs[k].assign(row.begin(), row.end());
            }
        }
    });
    mesh->m_hasVertexAdj = true;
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
    isolateFaces.clear();
    delFaces.clear();
    const std::vector<Face>& faces = repairMesh.faces;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].isDeleted()) {
            delFaces.push_back(static_cast<int32_t>(i));
        } else if (repairMesh.adjFaceIds[i].empty()) {
            isolateFaces.push_back(static_cast<int32_t>(i));
        }
    }
}

int32_t ModelRepairImpl::checkErrEdge()
{
    repairMesh.clearEdgeVisitFlag();
    errEdges.clear();
    std::vector<Edge>& edges = repairMesh.edges;
    for (size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].flags & kEdgeOrphan) {
            continue;
        }
        size_t n = repairMesh.edgeFaceIds[e].size();
        if (n < 2) {
            edges[e].flags |= kEdgeBorder;
            errEdges.push_back(static_cast<int32_t>(e));
        } else if (n == 3) {
            edges[e].flags |= kEdgeThreeFaces;
        } else if (n > 3) {
            edges[e].flags |= kEdgeManyFaces;
        }
    }
    return static_cast<int32_t>(errEdges.size());
}

void ModelRepairImpl::checkShells()
{
    std::vector<Face>& faces = repairMesh.faces;
    repairMesh.clearFaceVisitFlag();
    repairMesh.clearEdgeVisitFlag();
    shells.clear();
    std::vector<char> inShell(faces.size(), 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].isDeleted() || inShell[i]) {
            continue;
        }
        faces[i].flags |= kFaceVisited;
        shell_t shell;
        searchShell(static_cast<uint32_t>(i), shell, inShell);
        if (shell.faces.empty()) {
            continue;
        }
        shell.faceCount = static_cast<int32_t>(shell.faces.size());
        double area = 0.0;
        for (int32_t f : shell.faces) {
            inShell[static_cast<size_t>(f)] = 1;
            area += faces[static_cast<size_t>(f)].area;
        }
        shell.area = static_cast<float>(area);
        calShellVolums(shell);
        shell.isClosed = true;
        shell.isNoise = false;
        shells.push_back(std::move(shell));
    }

    std::stable_sort(shells.begin(), shells.end(), [](const shell_t& a, const shell_t& b) {
        if (a.faceCount != b.faceCount) {
            return a.faceCount > b.faceCount;
        }
        if (a.area != b.area) {
            return a.area > b.area;
        }
        return a.volume > b.volume;
    });

    repairMesh.clearFaceVisitFlag();
    repairMesh.clearEdgeVisitFlag();
    size_t inShells = 0;
    for (size_t s = 0; s < shells.size(); ++s) {
        shells[s].id = static_cast<int32_t>(s);
        for (int32_t f : shells[s].faces) {
            faces[static_cast<size_t>(f)].flags |= kFaceVisited;
        }
        inShells += shells[s].faces.size();
    }
    setFaceShellId();
    ZR_LOG(" get %d shell---- count=%d --- %d  \n", static_cast<int>(shells.size()), static_cast<int>(inShells),
           static_cast<int>(faces.size()));
}

void ModelRepairImpl::searchShell(uint32_t start, shell_t& shell, const std::vector<char>& inShell)
{
    std::vector<Face>& faces = repairMesh.faces;
    std::vector<Edge>& edges = repairMesh.edges;
    std::vector<uint32_t> stack{start};
    std::vector<uint32_t> overlaid;
    while (!stack.empty()) {
        uint32_t fi = stack.back();
        stack.pop_back();
        if (inShell[fi]) {
            continue;
        }
        shell.faces.push_back(static_cast<int32_t>(fi));
        const Face& f = faces[fi];
        for (int k = 0; k < 3; ++k) {
            int32_t e = f.edgeIds[k];
            Edge& edge = edges[static_cast<size_t>(e)];
            if (edge.flags & (kEdgeVisited | kEdgeOrphan)) {
                continue;
            }
            IdSpan<uint32_t> onEdge = repairMesh.edgeFaceIds[static_cast<size_t>(e)];
            if (onEdge.size() != 2) {
                edge.flags |= kEdgeVisited;
                continue;
            }
            uint32_t gi = onEdge[0] == fi ? onEdge[1] : onEdge[0];
            Face& g = faces[gi];
            if (g.isDeleted() || g.isVisited() || inShell[gi]) {
                continue;
            }
            if (g.getOppositeVertex(e) == f.getOppositeVertex(e)) {
                // Another face over the same three vertices.
                g.flags |= kFaceVisited;
                shell.faces.push_back(static_cast<int32_t>(gi));
            } else if (isTwoAdjFaceOverlay(e, f, g)) {
                overlaid.push_back(gi);
                edge.flags |= kEdgeVisited;
            } else {
                stack.push_back(gi);
                g.flags |= kFaceVisited;
                edge.flags |= kEdgeVisited;
            }
        }
    }
    // A face folded onto this shell may still start a shell of its own.
    for (uint32_t gi : overlaid) {
        if (inShell[gi]) {
            continue;
        }
        Face& g = faces[gi];
        g.flags &= ~static_cast<uint32_t>(kFaceVisited);
        for (int32_t e : g.edgeIds) {
            edges[static_cast<size_t>(e)].flags &= ~static_cast<uint32_t>(kEdgeVisited);
        }
    }
}

void ModelRepairImpl::calShellVolums(shell_t& shell) const
{
    const std::vector<Face>& faces = repairMesh.faces;
    const Coords& coords = repairMesh.coords;
    double cx = 0.0;
    double cy = 0.0;
    double cz = 0.0;
    for (int32_t fi : shell.faces) {
        for (int32_t v : faces[static_cast<size_t>(fi)].vertexIds) {
            const Vector3& p = coords.at(static_cast<size_t>(v));
            cx += p.x;
            cy += p.y;
            cz += p.z;
        }
    }
    double n = 3.0 * static_cast<double>(shell.faces.size());
    Vector3 centre(static_cast<float>(cx / n), static_cast<float>(cy / n), static_cast<float>(cz / n));
    double volume = 0.0;
    for (int32_t fi : shell.faces) {
        volume += faces[static_cast<size_t>(fi)].calSignedVolume(coords, centre);
    }
    shell.volume = static_cast<float>(volume);
}

bool ModelRepairImpl::isTwoAdjFaceOverlay(int32_t edge, const Face& f, const Face& g) const
{
    if (std::fabs(static_cast<double>(f.normal.dotProduct(g.normal))) <= 0.99) {
        return false;
    }
    const Coords& coords = repairMesh.coords;
    const Edge& e = repairMesh.edges.at(static_cast<size_t>(edge));
    Vector3 pa = coords.at(static_cast<size_t>(e.vMin));
    Vector3 ab = coords.at(static_cast<size_t>(e.vMax)) - pa;
    Vector3 sideF = (f.getOppositePnt(coords, edge) - pa).crossProduct(ab);
    Vector3 sideG = (g.getOppositePnt(coords, edge) - pa).crossProduct(ab);
    return sideF.dotProduct(sideG) > 0.0f;
}

void ModelRepairImpl::setFaceShellId()
{
    std::vector<Face>& faces = repairMesh.faces;
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (mesh) {
        mesh->m_faceShellIds.assign(faces.size(), -1);
        mesh->m_shellsNum = static_cast<uint32_t>(shells.size());
    }
    for (const shell_t& shell : shells) {
        for (int32_t fi : shell.faces) {
            faces[static_cast<size_t>(fi)].shellId = shell.id;
            if (mesh) {
                mesh->m_faceShellIds[static_cast<size_t>(fi)] = shell.id;
            }
        }
    }
}

int32_t ModelRepairImpl::checkNormal()
{
    std::vector<Face>& faces = repairMesh.faces;
    antiNormals.clear();
    repairMesh.clearFaceVisitFlag();
    std::vector<int32_t> labels(faces.size(), 0);
    std::vector<antiNormal_t> regions;
    std::vector<uint32_t> stack;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].isVisited() || faces[i].isDeleted()) {
            continue;
        }
        antiNormal_t region;
        seachFaceByNormal(static_cast<uint32_t>(i), faces[i].shellId, region, stack);
        for (int32_t f : region.faces) {
            labels[static_cast<size_t>(f)] = static_cast<int32_t>(regions.size());
        }
        regions.push_back(std::move(region));
    }

    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (regions[a].area != regions[b].area) {
            return regions[a].area > regions[b].area;
        }
        return regions[a].faces.size() > regions[b].faces.size();
    });
    std::vector<antiNormal_t> sorted(regions.size());
    for (size_t pos = 0; pos < order.size(); ++pos) {
        sorted[pos] = std::move(regions[order[pos]]);
        for (int32_t f : sorted[pos].faces) {
            labels[static_cast<size_t>(f)] = static_cast<int32_t>(pos);
        }
    }

    int32_t reversedFaces = 0;
    for (size_t i = 1; i < sorted.size(); ++i) {
        int64_t neighbour = getAdjFaceByNormal(sorted[i].faces, labels, static_cast<int32_t>(i));
        if (neighbour < 0) {
            continue;
        }
        size_t a = static_cast<size_t>(labels[static_cast<size_t>(neighbour)]);
        if (a < i && !sorted[a].isReversed) {
            sorted[i].isReversed = true;
            antiNormals.push_back(sorted[i].faces);
            reversedFaces += static_cast<int32_t>(sorted[i].faces.size());
        }
    }
    return reversedFaces;
}

void ModelRepairImpl::seachFaceByNormal(uint32_t seed, int32_t shellId, antiNormal_t& region,
                                        std::vector<uint32_t>& stack)
{
    std::vector<Face>& faces = repairMesh.faces;
    double area = 0.0;
    stack.clear();
    stack.push_back(seed);
    while (!stack.empty()) {
        uint32_t fi = stack.back();
        stack.pop_back();
        Face& f = faces[fi];
        if (f.isVisited()) {
            continue;
        }
        f.flags |= kFaceVisited;
        region.faces.push_back(static_cast<int32_t>(fi));
        area += f.area;
        for (int32_t e : f.edgeIds) {
            for (uint32_t gi : repairMesh.edgeFaceIds[static_cast<size_t>(e)]) {
                const Face& g = faces[gi];
                if (!g.isDeleted() && !g.isVisited() && g.shellId == shellId &&
                    static_cast<double>(f.normal.dotProduct(g.normal)) >= -0.7) {
                    stack.push_back(gi);
                }
            }
        }
    }
    region.area = static_cast<float>(area);
}

int64_t ModelRepairImpl::getAdjFaceByNormal(const std::vector<int32_t>& regionFaces,
                                            const std::vector<int32_t>& labels, int32_t label) const
{
    int64_t smallest = -1;
    for (int32_t fi : regionFaces) {
        int32_t shellId = repairMesh.faces[static_cast<size_t>(fi)].shellId;
        for (uint32_t gi : repairMesh.adjFaceIds[static_cast<size_t>(fi)]) {
            if (labels[gi] != label && repairMesh.faces[gi].shellId == shellId &&
                (smallest < 0 || gi < smallest)) {
                smallest = gi;
            }
        }
    }
    return smallest;
}

void ModelRepairImpl::checkHoles()
{
    ZR_LOG("checkHoles-----begin ---- %d \n", static_cast<int>(shells.size()));
    holes.clear();
    stitchEdges.clear();
    // Boundary loops are not searched yet: every shell stays closed.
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
    for (const shell_t& shell : shells) {
        size_t s = static_cast<size_t>(shell.id);
        if (watertight[s] && !shell.isNoise && shell.volume < 0.0f && !hasRegion[s]) {
            antiNormals.push_back(shell.faces);
        }
    }
}

void ModelRepairImpl::checkIntersectFaces()
{
    ZR_LOG("checkIntersectFaces-----start\n");
    intersectFaceList.clear();
    overlapFaces.clear();
    // Faces are not tested against each other yet.
    ZR_LOG("checkIntersectFaces-----intersect=%d, overlap=%d\n", static_cast<int>(intersectFaceList.size()),
           static_cast<int>(overlapFaces.size()));
}

void ModelRepairImpl::setIntersectFaces(std::vector<std::vector<zrmesh::intersectface_t>>& out) const
{
    out.clear();
    if (intersectFaceList.empty()) {
        return;
    }
    out.resize(shells.size());
    for (int32_t fi : intersectFaceList) {
        const Face& f = repairMesh.faces.at(static_cast<size_t>(fi));
        if (f.shellId < 0 || static_cast<size_t>(f.shellId) >= out.size()) {
            continue;
        }
        zrmesh::intersectface_t entry;
        entry.faceId = fi;
        entry.intersectFaces = repairMesh.intersectFaceIds[static_cast<size_t>(fi)].toVector();
        out[static_cast<size_t>(f.shellId)].push_back(std::move(entry));
    }
    ZR_LOG("--------setIntersectFaces-----------\n");
}

void ModelRepairImpl::updateMeshDataAfterCheck()
{
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    const std::vector<Face>& faces = repairMesh.faces;
    if (!mesh || faces.empty() || repairMesh.vertices.empty()) {
        return;
    }
    if (mesh->m_faceShellIds.size() < faces.size()) {
        mesh->m_faceShellIds.resize(faces.size(), -1);
    }
    // A freshly read mesh may carry no flags at all.
    if (mesh->m_faceFlags.size() < faces.size()) {
        mesh->m_faceFlags.resize(faces.size());
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        mesh->m_faceShellIds[i] = faces[i].shellId;
        if (faces[i].isDeleted()) {
            mesh->setFaceBitFlag(static_cast<int>(i), zrmesh::FaceBitBad, true);
        }
    }
}

} // namespace zrrepair
