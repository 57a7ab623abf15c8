#include "MeshHoleSearch.h"

namespace zrmesh {

// Placeholder until the bore detector lands: it finds nothing.
bool searchMeshHoles(const std::vector<Vector3>& /*vertices*/, const std::vector<uint32_t>& /*indices*/,
                     std::set<int32_t>& /*holeFaces*/, Vector3& /*holeAxis*/)
{
    return false;
}

} // namespace zrmesh
