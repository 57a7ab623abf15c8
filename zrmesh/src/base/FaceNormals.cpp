/*
 * Computes one normal per index triple, splitting the faces into chunks that may run on several
 * threads. A face's result goes to its own slot of the output, sized beforehand, so the workers
 * need no locking.
 */
#include "base/FaceNormals.h"

#include "zrmesh/FreshPages.h"
#include "zrmesh/Parallel.h"

namespace zrmesh {

void computeFaceNormals(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices,
                        std::vector<Vector3>& normals)
{
    size_t faces = indices.size() / 3;
    resizeTaken(normals, faces);
    const uint32_t* idx = indices.data();
    const Vector3* v = vertices.data();
    Vector3* out = normals.data();
    // Each face on its own: large meshes share the work out.
    unsigned workers = faces < 100000 ? 1 : threadCount();
    parallelChunks(faces, workers, [=](size_t, size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f) {
            out[f] = faceNormal(v[idx[3 * f]], v[idx[3 * f + 1]], v[idx[3 * f + 2]]);
        }
    });
}

} // namespace zrmesh
