#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "holes/HoleTools.h"
#include "zrmesh/MeshHole.h"

namespace zrmesh {
namespace holes {

// The face-set operations on plain face lists, shared by the stages; the
// members of MeshHole with ordered sets are thin wrappers over these. Each
// takes the scratch of the thread it runs on.

// The faces as the growths read them, made once per search.
const LargeArray<FaceInfo>& faceInfo(const MeshHole& hole);
// Grows result (holding the start faces already) over faces parallel or
// across the axis that do not look straight away from it; each face new to
// the result goes to added.
void growAlongAxis(const MeshHole& hole, WorkerScratch& scratch, const MeshHole::Axis& axis,
                   const std::vector<int32_t>& barrier, const std::vector<int32_t>& start, FaceCollector& result,
                   const std::function<void(int32_t)>& added = nullptr);
// Grows result from the seed over edges whose faces differ by less than
// the limit (as a normal dot product).
void growByContinuity(const MeshHole& hole, WorkerScratch& scratch, int32_t seed, FaceCollector& result,
                      float limit);
// The faces (ascending) as a compact mesh.
void mapFacesToSubMesh(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                       std::vector<Vector3>& subVertices, std::vector<int32_t>& subIndices);
// Twice the projected area of the faces (ascending) along dir, leaving out
// the face skip.
float projectArea(const MeshHole& hole, const std::vector<int32_t>& sortedFaces, const Vector3& dir,
                  int32_t skip = -1);
bool fitFacesByCylinder(const MeshHole& hole, WorkerScratch& scratch, const std::vector<int32_t>& sortedFaces,
                        MeshHole::Cylinder& cylinder);
// Per-axis extent of the faces' corners; zero for no faces.
Vector3 facesExtent(const MeshHole& hole, const std::vector<int32_t>& faces);

inline std::vector<int32_t> toList(const MeshHole::FaceSet& faces)
{
    return std::vector<int32_t>(faces.begin(), faces.end());
}

} // namespace holes
} // namespace zrmesh
