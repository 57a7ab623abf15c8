#pragma once

#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "FacePickGrid.h"
#include "SupportPath.h"
#include "support/ModelInfo.h"
#include "support/SupportParam.h"

namespace support {

// Gives every support path of a mesh model the outward normal at its top
// point and removes the paths whose top sits on a hole face. Paths of SLC
// models are left as they are.
class SupportNormal {
public:
    // The models must outlive the object.
    explicit SupportNormal(const ModelInfo& models);
    ~SupportNormal();

    static void generatePathNormal(std::vector<SupportPath>& paths, const ModelInfo& models,
                                   const SupportParam& param);

    // Places mesh model j and builds its pick grid, once.
    void prepareMesh(size_t j);
    void updatePaths(std::vector<SupportPath>& paths, float layerHeight);

    // The lowest crossing of the vertical line through point with a face
    // reaching into the window point.z +- distance; every face is tested.
    static bool pointPick(const zrmesh::Vector3& point, const zrmesh::Mesh& mesh,
                          const std::vector<zrmesh::Vector3>& placed, float distance, zrmesh::Vector3& position,
                          zrmesh::Vector3& normal, int& face);

private:
    struct PlacedMesh;

    const ModelInfo& m_models;
    std::vector<std::unique_ptr<PlacedMesh>> m_placed;
};

} // namespace support
