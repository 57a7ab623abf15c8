#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QString>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "graph/MeshModel.h"

namespace graph {

class NMRAutoPtr;

// Converts between 3MF packages and the scene's meshes through lib3mf's
// flat interface. One parser serves one load or one save.
//
// Codes: 0 success, 1 the library's interface version cannot be read or is
// not supported, 2 reading the package or building the library model
// failed, 3 the conversion or the writing failed.
class _3mfParser {
public:
    // Every mesh object that the build places, directly or through
    // components, becomes one model whose initial matrix carries the
    // placement and the package's unit; placements of one mesh object share
    // one mesh. Models made before a failure stay in the list.
    int loadModels(std::vector<MeshModelPtr>& models, const QString& path);
    // One mesh object per distinct mesh, one build item per pair. Written
    // beside the target and renamed over it only when complete.
    int saveModels(const zrmesh::PlacedMeshList& meshes, const QString& path);
    bool checkInterface();
    // lib3mf's verdict on the mesh as it is (nothing cleaned); the result is
    // true unless the code is 0 and the library says otherwise.
    int isManifoldAndOriented(const std::shared_ptr<zrmesh::Mesh>& mesh, bool& result);

    // lib3mf keeps its interface stable within a major version from the
    // minor version we were built against onwards.
    static bool isSupportedVersion(uint32_t major, uint32_t minor);
    // A 3MF transform (three rows: x, y, z factors then translation) under
    // the package's unit code, into millimetres.
    static zrmesh::Matrix4 convertMatrix(const float (&transform)[3][4], uint32_t unit);

private:
    bool readModel(void** model, const QString& path);
    bool convertModel(void** model, std::vector<MeshModelPtr>& models);
    bool convertObject(void** object, const zrmesh::Matrix4& matrix, std::vector<MeshModelPtr>& models);
    void convertMesh(void** meshObject, std::shared_ptr<zrmesh::Mesh>& mesh);

    bool convertModel(const zrmesh::PlacedMeshList& meshes, NMRAutoPtr& model);
    int convertObject(void** model, const std::shared_ptr<zrmesh::Mesh>& mesh, NMRAutoPtr& meshObject, bool clean);
    const zrmesh::Vector3* convertVertex(const std::shared_ptr<zrmesh::Mesh>& mesh, uint32_t& count, bool clean);
    const uint32_t* convertIndex(const std::shared_ptr<zrmesh::Mesh>& mesh, uint32_t& count, bool clean);
    bool writeModel(void** model, const QString& path);

    std::vector<zrmesh::Vector3> m_vertexBuffer;
    std::vector<uint32_t> m_indexBuffer;
    std::unordered_set<int> m_badVertices;
    std::unordered_map<uint32_t, std::shared_ptr<zrmesh::Mesh>> m_meshCache;
    // Of one read: models still to be made, component levels still to enter.
    uint64_t m_modelsLeft = 0;
    uint32_t m_depthLeft = 0;
    bool m_overBudget = false;
    bool m_tooDeep = false;
};

} // namespace graph
