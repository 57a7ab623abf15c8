#pragma once

#include <memory>
#include <string>

#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/ProgressCallback.h"
#include "zrmesh/SlcData.h"

namespace zrmesh {

// The one entry for reading and writing mesh files (STL, OBJ, zrm) and SLC
// contour files, chosen by the lower-cased file extension. No exception
// leaves it: loads give null on failure, saves -1.
class MeshLoader {
public:
    // A new mesh named after the path, with its bounding box computed.
    static std::shared_ptr<Mesh> loadMesh(const std::string& path, ProgressCallback callback, void* user);
    // 0 on success (also when the path or the list is empty: nothing is
    // written), -1 on failure. The binary flag serves STL only.
    static int saveMesh(const std::string& path, const PlacedMeshList& meshes, bool binary,
                        ProgressCallback callback, void* user);
    static std::shared_ptr<slc_data_t> loadSlcModel(const std::string& path, ProgressCallback callback, void* user);
    // 0 on success, the SLC writer's failure code otherwise.
    static int saveSlcModel(const std::shared_ptr<slc_data_t>& data, const std::string& path, const Matrix4& mat,
                            ProgressCallback callback, void* user);
};

} // namespace zrmesh
