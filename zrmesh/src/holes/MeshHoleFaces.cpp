// Faces of the bores found from loop axes, and the face-set operations.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "holes/FaceGrowth.h"
#include "ParallelFor.h"
#include "holes/HoleTools.h"
#include "zrmesh/MeshHole.h"

namespace zrmesh {

namespace holes {

namespace {

const Vector3& firstCorner(const MeshHole& hole, int32_t face)
{
    return hole.vertices[hole.indices[static_cast<size_t>(face) * 3]];
}

bool grewAndGoesOn(const std::vector<int32_t>& next, int, bool grew)
{
    return !next.empty() && grew;
}

} // namespace

const std::vector<int32_t>& faceNeighbours(const MeshHole& hole)
{
    std::vector<int32_t>& across = hole.scratch().neighbours;
    const size_t faces = static_cast<size_t>(hole.faceCount);
    if (across.size() != faces * 3) {
        across.assign(faces * 3, -1);
        parallelRanges(faces, workersFor(faces), [&](size_t begin, size_t end, unsigned) {
            for (size_t f = begin; f < end; ++f) {
                int32_t v[3];
                faceCorners(hole.indices, static_cast<int32_t>(f), v[0], v[1], v[2]);
                for (int k = 0; k < 3; ++k) {
                    across[f * 3 + static_cast<size_t>(k)] = hole.edgeFaceMap.find(v[(k + 1) % 3], v[k]);
                }
            }
        });
    }
    return across;
}

void growAlongAxis(const MeshHole& hole, WorkerScratch& scratch, const MeshHole::Axis& axis,
                   const std::vector<int32_t>& barrier, const std::vector<int32_t>& start, FaceCollector& result)
{
    auto take = [&](int32_t, int32_t e) {
        const Vector3& n = hole.faceNormals[static_cast<size_t>(e)];
        double v = std::fabs(n.dotProduct(axis.dir));
        if (!(v < 0.001 || std::fabs(v - 1.0) < 0.001)) {
            return false;
        }
        Vector3 r = radialDirection(firstCorner(hole, e), axis.center, axis.dir);
        // Straight away from the axis: the outside of a tube.
        return !(static_cast<double>(n.dotProduct(r)) > 0.99);
    };
    growRings(faceNeighbours(hole), scratch.rings, barrier, start, result, take, grewAndGoesOn);
}

void growByContinuity(const MeshHole& hole, WorkerScratch& scratch, int32_t seed, FaceCollector& result, float limit)
{
    auto take = [&](int32_t d, int32_t e) {
        return limit < hole.faceNormals[static_cast<size_t>(d)].dotProduct(hole.faceNormals[static_cast<size_t>(e)]);
    };
    growRings(faceNeighbours(hole), scratch.rings, {}, {seed}, result, take, grewAndGoesOn);
}

void mapFacesToSubMesh(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                       std::vector<Vector3>& subVertices, std::vector<int32_t>& subIndices)
{
    std::vector<int32_t> distinct;
    {
        FaceCollector seen(scratch.vertices);
        for (int32_t f : sortedFaces) {
            for (size_t c = 0; c < 3; ++c) {
                seen.insert(static_cast<int32_t>(hole.indices[static_cast<size_t>(f) * 3 + c]));
            }
        }
        distinct = seen.sorted();
    }
    subVertices.resize(distinct.size());
    for (size_t k = 0; k < distinct.size(); ++k) {
        scratch.remap[static_cast<size_t>(distinct[k])] = static_cast<int32_t>(k);
        subVertices[k] = hole.vertices[static_cast<size_t>(distinct[k])];
    }
    subIndices.resize(sortedFaces.size() * 3);
    for (size_t i = 0; i < sortedFaces.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            uint32_t v = hole.indices[static_cast<size_t>(sortedFaces[i]) * 3 + c];
            subIndices[i * 3 + c] = scratch.remap[v];
        }
    }
}

float projectArea(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                  const Vector3& dir)
{
    std::vector<Vector3> subVertices;
    std::vector<int32_t> subIndices;
    mapFacesToSubMesh(hole, scratch, sortedFaces, subVertices, subIndices);
    return MeshHole::calcProjectAreas(subVertices, subIndices, dir);
}

bool fitFacesByCylinder(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                        MeshHole::Cylinder& cylinder)
{
    std::vector<Vector3> subVertices;
    std::vector<int32_t> subIndices;
    mapFacesToSubMesh(hole, scratch, sortedFaces, subVertices, subIndices);
    return MeshHole::fitMeshByCylinder(std::move(subVertices), subIndices, cylinder);
}

Vector3 facesExtent(const MeshHole& hole, const std::vector<int32_t>& faces)
{
    if (faces.empty()) {
        return Vector3();
    }
    Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector3 hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int32_t f : faces) {
        for (size_t c = 0; c < 3; ++c) {
            const Vector3& p = hole.vertices[hole.indices[static_cast<size_t>(f) * 3 + c]];
            lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    return hi - lo;
}

} // namespace holes

void MeshHole::findHoleFaces()
{
    // Each loop axis grows on its own; the results join in axis order.
    const size_t axisCount = loopAxes.size();
    std::vector<std::vector<int32_t>> found(axisCount);
    const unsigned workers = axisCount > 1 ? std::min<unsigned>(workerCount(), static_cast<unsigned>(axisCount)) : 1;
    for (unsigned w = 0; w < workers; ++w) {
        scratch().worker(w);
    }
    holes::faceNeighbours(*this);
    parallelTasks(axisCount, workers, [&](size_t k, unsigned w) {
        found[k] = loopAxisFaces(k, scratch().worker(w));
    });
    for (const std::vector<int32_t>& faces : found) {
        loopHoleFaces.insert(faces.begin(), faces.end());
    }
    calcLoopAxisAveDir();
}

std::vector<int32_t> MeshHole::loopAxisFaces(size_t k, holes::WorkerScratch& s) const
{
    const Axis& axis = loopAxes[k];
    const VertexLoop& loop = loops[static_cast<size_t>(axisLoopIds[k])];
    const size_t n = loop.size();
    std::vector<int32_t> sideA, sideB;
    for (size_t j = 0; j < n; ++j) {
        sideA.push_back(edgeFaceMap.at(loop[j], loop[(j + 1) % n]));
        sideB.push_back(edgeFaceMap.at(loop[(j + 1) % n], loop[j]));
    }
    for (std::vector<int32_t>* side : {&sideA, &sideB}) {
        std::sort(side->begin(), side->end());
        side->erase(std::unique(side->begin(), side->end()), side->end());
    }

    std::vector<int32_t> grownA;
    {
        holes::FaceCollector ga(s.faces);
        for (int32_t f : sideA) {
            ga.insert(f);
        }
        holes::growAlongAxis(*this, s, axis, sideB, sideA, ga);
        grownA = ga.faces();
    }
    holes::FaceCollector all(s.faces);
    for (int32_t f : grownA) {
        all.insert(f);
    }
    grownA.clear();
    {
        holes::FaceCollector gb(s.faces);
        for (int32_t f : sideB) {
            gb.insert(f);
        }
        holes::growAlongAxis(*this, s, axis, sideA, sideB, gb);
        for (int32_t f : gb.faces()) {
            all.insert(f);
        }
    }

    auto level = [&](int32_t f, size_t c) {
        return (vertices[indices[static_cast<size_t>(f) * 3 + c]] - axis.center).dotProduct(axis.dir);
    };
    float top = -FLT_MAX;
    for (int32_t f : all.faces()) {
        for (size_t c = 0; c < 3; ++c) {
            top = std::max(top, level(f, c));
        }
    }
    // Faces wholly at the far axial end (the surface around the mouth) are
    // not bore faces.
    std::vector<int32_t> found;
    for (int32_t f : all.faces()) {
        for (size_t c = 0; c < 3; ++c) {
            if (level(f, c) < top - 0.001f) {
                found.push_back(f);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void MeshHole::extendFaces(const Axis& axis, FaceSet barrier, FaceSet start, FaceSet& result)
{
    holes::WorkerScratch& s = scratch().worker(0);
    holes::FaceCollector grown(s.faces);
    for (int32_t f : result) {
        grown.insert(f);
    }
    holes::growAlongAxis(*this, s, axis, holes::toList(barrier), holes::toList(start), grown);
    result.insert(grown.faces().begin(), grown.faces().end());
}

void MeshHole::selectFaceByContinuity(int32_t seed, FaceSet& result, float limit)
{
    holes::WorkerScratch& s = scratch().worker(0);
    holes::FaceCollector grown(s.faces);
    for (int32_t f : result) {
        grown.insert(f);
    }
    holes::growByContinuity(*this, s, seed, grown, limit);
    result.insert(grown.faces().begin(), grown.faces().end());
}

bool MeshHole::isOutCylinderFace(const Vector3& point, const Vector3& dir, int32_t face, float limit) const
{
    const Vector3& p = vertices[indices[static_cast<size_t>(face) * 3]];
    return limit < faceNormals[static_cast<size_t>(face)].dotProduct(holes::radialDirection(p, point, dir));
}

void MeshHole::mapToSubMesh(const FaceSet& faces, std::vector<Vector3>& subVertices,
                            std::vector<int32_t>& subIndices) const
{
    holes::mapFacesToSubMesh(*this, scratch().worker(0), holes::toList(faces), subVertices, subIndices);
}

float MeshHole::getProjectArea(const FaceSet& faces, const Vector3& dir) const
{
    return holes::projectArea(*this, scratch().worker(0), holes::toList(faces), dir);
}

Vector3 MeshHole::boundingBoxSize(const FaceSet& faces) const
{
    return holes::facesExtent(*this, holes::toList(faces));
}

} // namespace zrmesh
