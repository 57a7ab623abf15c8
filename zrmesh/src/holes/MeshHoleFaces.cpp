// Faces of the bores found from loop axes, and the face-set operations.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "holes/FaceGrowth.h"
#include "zrmesh/Parallel.h"
#include "holes/HoleTools.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/MeshHole.h"

namespace zrmesh {

namespace holes {

namespace {

// Decides whether growRings starts another ring, for both growths below: the next ring must hold
// faces and the last one must have grown the result. The ring number is ignored.
bool grewAndGoesOn(const std::vector<int32_t>& next, int, bool grew)
{
    return !next.empty() && grew;
}

} // namespace

// Returns the per-face cache in the hole's scratch and fills it on demand. The element count is
// its sole key: it is refilled when the size differs from faceCount, not when vertices move. The
// edge table must already be built, as the neighbours come from it.
const LargeArray<FaceInfo>& faceInfo(const MeshHole& hole)
{
    LargeArray<FaceInfo>& info = hole.scratch().faces;
    const size_t faces = static_cast<size_t>(hole.faceCount);
    if (info.size() != faces) {
        info.resize(faces);
        parallelChunks(faces, workersFor(faces), [&](size_t, size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) {
                int32_t v[3];
                faceCorners(hole.indices, static_cast<int32_t>(f), v[0], v[1], v[2]);
                FaceInfo& fi = info[f];
                for (int k = 0; k < 3; ++k) {
                    // Across the edge v[k] -> v[k + 1]: the face running it back.
                    fi.across[k] = hole.edgeFaceMap.find(v[(k + 1) % 3], v[k]);
                    // The corners are copied in, so growth and area sums read one record per face
                    // instead of going through indices and vertices.
                    fi.corner[k] = hole.vertices[static_cast<size_t>(v[k])];
                }
                // A face beyond the end of faceNormals gets its normal computed here, so the cache
                // can be filled with a short or empty normal list.
                fi.normal = f < hole.faceNormals.size() ? hole.faceNormals[f] : hole.getFaceNormal(static_cast<int32_t>(f));
            }
        });
    }
    return info;
}

void growAlongAxis(const MeshHole& hole, WorkerScratch& scratch, const MeshHole::Axis& axis,
                   const std::vector<int32_t>& barrier, const std::vector<int32_t>& start, FaceCollector& result,
                   const std::function<void(int32_t)>& added)
{
    const LargeArray<FaceInfo>& info = faceInfo(hole);
    // Accepts a face by its own normal and place, whichever face it was reached from; the first
    // argument is therefore unnamed.
    auto take = [&](int32_t, int32_t e) {
        const FaceInfo& fe = info[static_cast<size_t>(e)];
        double v = std::fabs(fe.normal.dotProduct(axis.dir));
        // With unit vectors, v near 0 is a wall parallel to the axis (within about 0.06 degrees)
        // and v near 1 a flat face across it (within about 2.6 degrees). Slanted faces are
        // refused. A NaN normal fails both comparisons, so the negated test refuses it too.
        if (!(v < 0.001 || std::fabs(v - 1.0) < 0.001)) {
            return false;
        }
        Vector3 r = radialDirection(fe.corner[0], axis.center, axis.dir);
        // Straight away from the axis: the outside of a tube.
        return !(static_cast<double>(fe.normal.dotProduct(r)) > 0.99);
    };
    // An empty std::function throws when called, so without a callback the overload that takes
    // none is used.
    if (added) {
        growRings(info, scratch.faces, barrier, start, result, take, grewAndGoesOn, added);
    } else {
        growRings(info, scratch.faces, barrier, start, result, take, grewAndGoesOn);
    }
}

// Compares the normals of two neighbouring faces, not of each face with the seed, so a curved wall
// can be followed all the way round. With limit 0.9 a step may turn about 25 degrees: a wall of 36
// facets turns 10 per step (cosine 0.985) and passes throughout.
void growByContinuity(const MeshHole& hole, WorkerScratch& scratch, int32_t seed, FaceCollector& result, float limit)
{
    const LargeArray<FaceInfo>& info = faceInfo(hole);
    auto take = [&](int32_t d, int32_t e) {
        return limit < info[static_cast<size_t>(d)].normal.dotProduct(info[static_cast<size_t>(e)].normal);
    };
    growRings(info, scratch.faces, {}, {seed}, result, take, grewAndGoesOn);
}

// Builds a compact mesh of the given faces, its vertices numbered in ascending order of their old
// index. Faces (7,2,9) and (9,2,4) give the vertices 2, 4, 7, 9 and the indices 2,0,3, 3,0,1.
// Corner order is kept, so the winding survives.
void mapFacesToSubMesh(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                       std::vector<Vector3>& subVertices, std::vector<int32_t>& subIndices)
{
    // Sized on the first use of this worker's scratch and kept for later calls.
    if (scratch.vertices.empty()) {
        scratch.vertices.resize(static_cast<size_t>(hole.vertexCount));
        scratch.remap.assign(static_cast<size_t>(hole.vertexCount), 0);
    }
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
        // remap is not cleared between calls. Old entries do no harm, because the loop below reads
        // it just for vertices written here.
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

// Returns twice the projected area, as the cross product of two edges is twice their triangle:
// corners (0,0), (1,0), (0,1) add 1, not 0.5. The face skip is left out of the sum; a negative
// value leaves out none.
float projectArea(const MeshHole& hole, const std::vector<int32_t>& sortedFaces, const Vector3& dir, int32_t skip)
{
    // The same sum as over the faces' compact mesh: each corner turned the
    // same way, the faces added in ascending order; only no copy is made.
    const LargeArray<FaceInfo>& info = faceInfo(hole);
    Matrix3 m;
    m.makeupMatrix(dir, Vector3::unitZ);
    float sum = 0.0f;
    for (int32_t f : sortedFaces) {
        if (f == skip) {
            continue;
        }
        const Vector3* c = info[static_cast<size_t>(f)].corner;
        Vector3 p0 = m * c[0];
        Vector3 e1 = m * c[1] - p0;
        Vector3 e2 = m * c[2] - p0;
        // The absolute value makes faces turned towards dir and away from it add up instead of
        // cancelling.
        sum += std::fabs(e1.x * e2.y - e1.y * e2.x);
    }
    return sum;
}

bool fitFacesByCylinder(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                        MeshHole::Cylinder& cylinder)
{
    std::vector<Vector3> subVertices;
    std::vector<int32_t> subIndices;
    mapFacesToSubMesh(hole, scratch, sortedFaces, subVertices, subIndices);
    // The fit takes its points by value and shifts and turns them in place, so the temporary list
    // is handed over rather than copied.
    return MeshHole::fitMeshByCylinder(std::move(subVertices), subIndices, cylinder);
}

Vector3 facesExtent(const MeshHole& hole, const std::vector<int32_t>& faces)
{
    // Without this return the untouched start values would give an extent of minus infinity.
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

// Needs loopAxes with their axisLoopIds, the loops and the edge table in place, and adds to
// loopHoleFaces without clearing it.
void MeshHole::findHoleFaces()
{
    // Each loop axis grows on its own; the results join in axis order.
    const size_t axisCount = loopAxes.size();
    std::vector<std::vector<int32_t>> found(axisCount);
    const unsigned workers = axisCount > 1 ? std::min<unsigned>(threadCount(), static_cast<unsigned>(axisCount)) : 1;
    // Each worker's scratch is requested here on one thread, before the tasks request the same
    // slots side by side.
    for (unsigned w = 0; w < workers; ++w) {
        scratch().worker(w);
    }
    // The shared face cache must be filled before the tasks start. Otherwise several of them would
    // find the wrong size and resize it at once.
    holes::faceInfo(*this);
    parallelTasks(axisCount, workers, [&](size_t k, unsigned w) {
        // Each task writes its own slot of found, so no lock is needed.
        found[k] = loopAxisFaces(k, scratch().worker(w));
    });
    for (const std::vector<int32_t>& faces : found) {
        loopHoleFaces.insert(faces.begin(), faces.end());
    }
    calcLoopAxisAveDir();
}

// Finds the bore faces of one loop axis by growing from both sides of the loop, each side acting
// as the barrier of the other. Scratch space comes from s alone, so calls with different scratch
// can run side by side.
std::vector<int32_t> MeshHole::loopAxisFaces(size_t k, holes::WorkerScratch& s) const
{
    const Axis& axis = loopAxes[k];
    const VertexLoop& loop = loops[static_cast<size_t>(axisLoopIds[k])];
    const size_t n = loop.size();
    std::vector<int32_t> sideA, sideB;
    for (size_t j = 0; j < n; ++j) {
        // Side A holds the faces that run a loop edge forwards, side B those that run it
        // backwards. The modulo adds the closing edge: four vertices give 0-1, 1-2, 2-3, 3-0. An
        // edge missing from the table throws.
        sideA.push_back(edgeFaceMap.at(loop[j], loop[(j + 1) % n]));
        sideB.push_back(edgeFaceMap.at(loop[(j + 1) % n], loop[j]));
    }
    for (std::vector<int32_t>* side : {&sideA, &sideB}) {
        std::sort(side->begin(), side->end());
        // A face with two loop edges is listed twice. It must go once, because the loops below
        // push one level per listed face, and a repeat would put levels and faces out of step.
        // Sorting first brings the repeats together for unique.
        side->erase(std::unique(side->begin(), side->end()), side->end());
    }

    // The faces' levels along the axis are taken as each face joins, while
    // it is at hand: the highest level of all, and each face's lowest.
    const holes::LargeArray<holes::FaceInfo>& info = holes::faceInfo(*this);
    float top = -FLT_MAX;
    std::vector<float> lowest;
    auto levels = [&](int32_t f) {
        float low = FLT_MAX;
        for (const Vector3& p : info[static_cast<size_t>(f)].corner) {
            float t = (p - axis.center).dotProduct(axis.dir);
            top = std::max(top, t);
            low = std::min(low, t);
        }
        return low;
    };

    // Side A's growth goes straight into the union; side B's needs its own
    // set, as its rings stop when it stops growing.
    holes::FaceCollector all(s.faces);
    // lowest[i] belongs to the i-th face of all. The start faces are therefore entered with their
    // levels before the growth appends its own.
    for (int32_t f : sideA) {
        all.insert(f);
        lowest.push_back(levels(f));
    }
    holes::growAlongAxis(*this, s, axis, sideB, sideA, all, [&](int32_t f) { lowest.push_back(levels(f)); });
    {
        holes::FaceCollector gb(s.faces);
        std::vector<float> lowestB;
        for (int32_t f : sideB) {
            gb.insert(f);
            lowestB.push_back(levels(f));
        }
        holes::growAlongAxis(*this, s, axis, sideA, sideB, gb, [&](int32_t f) { lowestB.push_back(levels(f)); });
        for (size_t k = 0; k < gb.size(); ++k) {
            // A face that side A already reached has its level in lowest, so one is added just for
            // faces new to the union.
            if (all.insert(gb.faces()[k])) {
                lowest.push_back(lowestB[k]);
            }
        }
    }

    // Faces wholly at the far axial end (the surface around the mouth) are
    // not bore faces.
    std::vector<int32_t> found;
    for (size_t k = 0; k < all.size(); ++k) {
        // With faces reaching up to level 10, one with all corners at 10 is dropped, while a wall
        // triangle running from 0 to 10 is kept. Faces at the low end stay, as just the end that
        // dir points to is tested.
        if (lowest[k] < top - 0.001f) {
            found.push_back(all.faces()[k]);
        }
    }
    // Sorting makes the result independent of the order in which the rings grew.
    std::sort(found.begin(), found.end());
    return found;
}

// Enters the faces of result before growing, then merges the outcome back. It borrows worker 0's
// scratch, so it must not run beside a task that is using the same one.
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

// Works like extendFaces, with worker 0's scratch and the present result entered first, but
// follows the bend between neighbours from one seed and has no barrier.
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

// Judges the face by its first corner alone and reads faceNormals directly, so the normals must be
// filled. A limit of 0.99 admits about 8 degrees between the normal and the radial direction.
bool MeshHole::isOutCylinderFace(const Vector3& point, const Vector3& dir, int32_t face, float limit) const
{
    const Vector3& p = vertices[indices[static_cast<size_t>(face) * 3]];
    return limit < faceNormals[static_cast<size_t>(face)].dotProduct(holes::radialDirection(p, point, dir));
}

// Although const, this writes to worker 0's scratch, so two calls on one hole must not overlap.
void MeshHole::mapToSubMesh(const FaceSet& faces, std::vector<Vector3>& subVertices,
                            std::vector<int32_t>& subIndices) const
{
    holes::mapFacesToSubMesh(*this, scratch().worker(0), holes::toList(faces), subVertices, subIndices);
}

// Gives twice the area, like holes::projectArea, but builds a compact mesh first.
float MeshHole::getProjectArea(const FaceSet& faces, const Vector3& dir) const
{
    std::vector<Vector3> subVertices;
    std::vector<int32_t> subIndices;
    mapToSubMesh(faces, subVertices, subIndices);
    return calcProjectAreas(subVertices, subIndices, dir);
}

Vector3 MeshHole::boundingBoxSize(const FaceSet& faces) const
{
    return holes::facesExtent(*this, holes::toList(faces));
}

} // namespace zrmesh
