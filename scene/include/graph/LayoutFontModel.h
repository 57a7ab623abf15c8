#pragma once

#include <memory>
#include <vector>

#include <support/IntPoint.h>
#include <support/ModelInfo.h>
#include <support/TriMesh.h>
#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

namespace graph {

class Model;

// Places a label's characters around one model: along the outline of the
// model's cross-section at the picked height, in a frame turned about the
// picked point until its normal is horizontal, each character facing
// outwards and sunk into the surface. The working data is refilled by every
// placement and dropped after it, so nothing of the model stays alive here.
class LayoutFontModel {
public:
    // One matrix per placed character, taking its glyph mesh to the world;
    // the count placed. 0 leaves matrices as they were.
    int getModelsLayout(const std::shared_ptr<Model>& model, const zrmesh::Vector3& point,
                        const zrmesh::Vector3& normal, float depth, float size, float height,
                        const std::vector<float>& advances, std::vector<zrmesh::Matrix4>& matrices);
    // Refills the working data: the mesh model's faces that cross the
    // aligned frame's plane at the point's height, ready for slicing.
    void convertModel(const std::shared_ptr<Model>& model, const zrmesh::Vector3& normal,
                      const zrmesh::Vector3& point);
    // The outer rings of the cross-section at the point's height in the
    // aligned frame.
    void getIntersectRings(const zrmesh::Vector3& point, std::vector<support::Path>& rings) const;
    void clear();

    const zrmesh::AABB& box() const { return m_box; }
    const std::vector<support::TriMesh>& meshes() const { return m_meshes; }
    const std::vector<zrmesh::Matrix4>& alignments() const { return m_alignments; }

private:
    zrmesh::AABB m_box = zrmesh::AABB::invalid;
    std::vector<support::TriMesh> m_meshes;
    std::vector<support::SlcInfo> m_slcModels;
    std::vector<zrmesh::Matrix4> m_alignments;
};

} // namespace graph
