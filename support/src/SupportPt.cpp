/*
 * Runs a temporary TMesh over each selected mesh and lets it append its support paths to the
 * shared list.
 */
#include "SupportPt.h"

#include <algorithm>

#include "TMesh.h"

namespace support {

void SupportPt::generate(const std::vector<int>* wanted)
{
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        if (wanted && std::find(wanted->begin(), wanted->end(), int(i)) == wanted->end()) continue;
        const std::shared_ptr<zrmesh::Mesh>& mesh = m_meshes[i].mesh;
        if (!mesh) continue;
        // The list position becomes the model index, so skipped meshes do not shift the numbering.
        TMesh working(mesh->m_vertices, mesh->m_indices, mesh->m_normals, m_meshes[i].matrix, int(i), m_param);
        working.sample(m_paths);
    }
}

} // namespace support
