#pragma once

#include <vector>

#include "SupportPath.h"
#include "support/ModelInfo.h"
#include "support/SupportParam.h"

namespace support {

// Support points taken straight from the triangle meshes: per mesh, the
// tip vertices, the ridge polylines and the face regions, appended to the
// path list mesh after mesh.
class SupportPt {
public:
    SupportPt(const std::vector<MeshInfoAABB>& meshes, const SupportParam& param, std::vector<SupportPath>& paths)
        : m_meshes(meshes), m_param(param), m_paths(paths)
    {
    }

    // Every mesh, or only those whose index is listed in wanted (the other
    // meshes' paths would be filtered out afterwards anyway).
    void generate(const std::vector<int>* wanted = nullptr);

private:
    const std::vector<MeshInfoAABB>& m_meshes;
    const SupportParam& m_param;
    std::vector<SupportPath>& m_paths;
};

} // namespace support
