#pragma once

#include <memory>
#include <string>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Rect.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/Color.h"
#include "graph/FontModel.h"
#include "graph/GraphTypes.h"
#include "graph/HoleStructure.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"
#include "graph/Support.h"
#include "graph/SupportBatchRender.h"
#include "graph/SupportRaft.h"

namespace graph {

class RenderMesh;
class Scene;

// One printable body on the platform with what hangs on it. The full
// transform is matrix x initial matrix: the initial matrix places the body as
// it came (file, project, cut), the editing matrix accumulates the edits.
// Translation, rotation and scale are bookkeeping kept by the operations, not
// a decomposition of the matrix: the editor's resets rely on them.
class Model : public Object {
public:
    Model() = default;
    // Copies placement, boxes and volumes; not the scene, the parts or the
    // collide flag.
    Model(const Model& other);
    ~Model() override;

    // Also clears the supports' and the raft's flags.
    void clearDirtyFlag() override;
    // Asks the scene for a redraw of the models.
    void needUpdate() override;
    // A dirty model makes the scene dirty; a clean one leaves it as it is.
    void needResave() override;

    // Draws the body; the clip heights cut it in scene z.
    virtual void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower) = 0;
    virtual void renderForImage() {}
    virtual void renderProjectionImage() {}
    virtual bool isUnrenderable() const { return false; }
    virtual Scene* scene() { return m_scene; }
    // The cached box of the transformed body; the kinds recompute it when stale.
    virtual const zrmesh::AABB& aabb() const { return m_aabb; }
    // The cached box of the body with its supports, labels and raft (not
    // its drain holes).
    virtual const zrmesh::AABB& allAABB() const;
    virtual zrmesh::Rect projectionRect(const zrmesh::Matrix4& modelView, const double* projection,
                                        const int* viewport, bool withSupports) const;
    virtual std::string name() const { return std::string(); }
    virtual std::string pureName() const { return std::string(); }
    virtual std::shared_ptr<Model> duplicate() const { return nullptr; }
    // The chain stops at a stale flag, so several edits between two frames
    // mark dirty and ask for a redraw once.
    virtual void needUpdateAABB();
    virtual void needUpdateAllAABB();
    // Ray in scene coordinates; the nearest hit within the clip heights.
    virtual bool pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower) = 0;
    virtual bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                               const zrmesh::Matrix4& modelView, const double* projection, const int* viewport) = 0;
    virtual void setCollide(bool collide);
    virtual bool isCollide() const { return m_collide; }
    // The body alone, untransformed.
    virtual float volume() { return m_volume; }
    // Sets the body's volume; the total keeps its cached value.
    virtual void calcVolume() {}
    // Body, supports and raft as placed, each scaled by |det| of its
    // matrix's upper 3x3 block; drain holes do not count.
    virtual float allVolume();
    virtual void updateAllVolume();
    virtual std::shared_ptr<zrmesh::Mesh> mergeFontModel() { return nullptr; }
    // Multiplies the current OpenGL matrix by m.
    virtual void transform(const zrmesh::Matrix4& m) const;
    // Centre of the body in its own, untransformed coordinates.
    virtual zrmesh::Vector3 modelCenter() const = 0;

    int sequence() const { return m_sequence; }
    void setSequence(int sequence) { m_sequence = sequence; }

    zrmesh::Matrix4 fullTransformedMatrix() const { return m_matrix * m_initMatrix; }
    const zrmesh::Matrix4& initMatrix() const { return m_initMatrix; }
    const zrmesh::Matrix4& transformedMatrix() const { return m_matrix; }
    void setInitMatrix(const zrmesh::Matrix4& m);
    zrmesh::Vector3 initPosition() const;
    zrmesh::Vector3 initScale() const;
    // Axis x angle (radians) of the initial matrix's rotation.
    zrmesh::Vector3 initRotation() const;

    // Offsets below 1e-6 on every axis do nothing. Holes and raft always
    // follow; supports only when asked (the support replacement moves the
    // model alone before swapping its supports).
    void translate(const zrmesh::Vector3& offset, bool supportsFollow = true);
    void setTranslation(const zrmesh::Vector3& target, bool supportsFollow = true);
    const zrmesh::Vector3& translation() const { return m_translation; }

    // Angle in radians about a unit axis.
    void rotate(const zrmesh::Vector3& axis, float angle, RotatePolicy policy, const zrmesh::Vector3& centre,
                bool modelOnly = false);
    void rotate(const zrmesh::Matrix3& rotation, RotatePolicy policy, const zrmesh::Vector3& centre,
                bool modelOnly = false);
    // Turns the model about its own centre until its rotation is the target.
    void setRotation(const zrmesh::Matrix3& target, bool modelOnly = false);
    const zrmesh::Matrix3& rotation() const { return m_rotation; }

    // Parts always follow a scale.
    void scale(const zrmesh::Vector3& factors, ScalePolicy policy, const zrmesh::Vector3& centre);
    // The target is the signed absolute scale: a positive target undoes a mirror.
    void setScale(const zrmesh::Vector3& target, ScalePolicy policy, const zrmesh::Vector3& centre);
    const zrmesh::Vector3& scaleFactor() const { return m_scale; }

    // A scale by -1 on one axis about the centre; an axis beyond Z scales by 1.
    void mirror(AxisType axis, const zrmesh::Vector3& centre);

    // Replaces the editing matrix and re-derives the bookkeeping from it;
    // the parts stay where they are. The matrix must be affine.
    void setTransformedMatrix(const zrmesh::Matrix4& m);

    ExtruderType extruder() const { return m_extruder; }
    void setExtruder(ExtruderType extruder);

    const std::vector<SupportPtr>& supports() const { return m_supports; }
    const std::vector<HoleStructurePtr>& holes() const { return m_holes; }
    const SupportRaftPtr& supportRaft() const { return m_raft; }
    const std::vector<FontModelPtr>& fontModels() const { return m_labels; }

    // Parts, found by identity. Removing a part also takes it out of the
    // selection and the hover.
    void addSupport(const SupportPtr& support);
    // An absent support still leaves the batch and stales the total volume.
    void removeSupport(const SupportPtr& support);
    // The supports keep their parent links.
    void clearSupport();
    void needRepaintSupport() { m_supportBatch.needUpdate(); }
    void addHole(const HoleStructurePtr& hole);
    void removeHole(const HoleStructurePtr& hole);
    void clearHoles();
    // Null removes the raft.
    void setSupportRaft(const SupportRaftPtr& raft);
    // No presence check: a label added twice is listed twice (null is ignored).
    void addFontModel(const FontModelPtr& label);
    void removeFontModel(const FontModelPtr& label);
    void clearFontModel();
    const SupportBatchRender& supportBatch() const { return m_supportBatch; }

    // The supports' pieces placed in the scene, then the raft (even
    // without a mesh); the list is replaced. Returns the entry count.
    int getSupportInfo(zrmesh::PlacedMeshList& meshes) const;
    int getSupportInfo(std::vector<support::MeshTypeInfo>& pieces) const;
    int getHoleMeshInfo(zrmesh::PlacedMeshList& meshes) const;
    // Straight down from the point onto the raft; height is the raft's
    // thickness on a hit, else 0.
    bool isHitSupportRaft(const zrmesh::Vector3& point, float& height);

    // Collide colour first; state colours only where the scene highlights models.
    Color getModelColor() const;
    // The front material of the state colour.
    virtual void prepareModelColor() const;
    virtual void renderSupport(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower);
    virtual void renderHole(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower);
    virtual void renderSupportRaft(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower);
    virtual void renderSupportMesh(const RenderMesh& mesh);
    virtual void renderSupportForImage();
    virtual void renderHoleForImage();
    // The labels are in scene coordinates: this undoes the model transform
    // the kinds set before they call it.
    void renderFontModel();

    // Nearest support within the clip heights (0.01 of slack); distances
    // are from the ray's origin in scene coordinates.
    virtual bool pointPickSupport(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower);
    // The same, skipping the support being dragged.
    virtual bool pointPickSupport(PickInfo& info, const zrmesh::Ray& ray, const SupportPtr& skip, float upper,
                                  float lower);
    // Nearest hole; the clip heights are not used.
    virtual bool pointPickHole(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower);
    // Append to the list; true when it is non-empty afterwards.
    virtual bool rectanglePickSupport(std::vector<PickInfo>& infos, const zrmesh::Vector2& corner1,
                                      const zrmesh::Vector2& corner2, const zrmesh::Matrix4& modelView,
                                      const double* projection, const int* viewport);
    virtual bool rectanglePickHole(std::vector<PickInfo>& infos, const zrmesh::Vector2& corner1,
                                   const zrmesh::Vector2& corner2, const zrmesh::Matrix4& modelView,
                                   const double* projection, const int* viewport);

    // Copies of the parts onto the copy of this model.
    virtual void duplicateSupports(const std::shared_ptr<Model>& copy) const;
    virtual void duplicateHoles(const std::shared_ptr<Model>& copy) const;
    virtual void duplicateRaft(const std::shared_ptr<Model>& copy) const;

protected:
    // Supports, holes and raft, in that order.
    void partsFollow(const zrmesh::Matrix4& m, bool supports, bool holesAndRaft);
    // The body's centre carried through the full transform.
    zrmesh::Vector3 transformedCenter() const;
    // Pushes the matrix and all attributes: blended without depth writes
    // or lighting in the translucent pass, lit with depth writes otherwise.
    static void beginPartRender(ModelRenderMode mode);

    // Caches, rebuilt lazily by the const box accessors.
    mutable bool m_boxStale = false;
    mutable bool m_allBoxStale = false;
    bool m_totalVolumeStale = true;
    int m_sequence = 0;
    float m_volume = 0.0f;
    float m_totalVolume = 0.0f;
    mutable zrmesh::AABB m_aabb;
    mutable zrmesh::AABB m_allAABB;
    zrmesh::Matrix4 m_initMatrix;
    zrmesh::Matrix4 m_matrix;
    zrmesh::Matrix3 m_rotation;
    zrmesh::Vector3 m_translation;
    zrmesh::Vector3 m_scale = zrmesh::Vector3::unitScale;
    ExtruderType m_extruder = EXTRUDER_NONE;
    // Not owned; set by the scene alone.
    Scene* m_scene = nullptr;
    std::vector<SupportPtr> m_supports;
    std::vector<HoleStructurePtr> m_holes;
    bool m_collide = false;
    SupportRaftPtr m_raft;
    std::vector<FontModelPtr> m_labels;
    SupportBatchRender m_supportBatch;

private:
    friend class Scene;
};

using ModelPtr = std::shared_ptr<Model>;
using ModelPtrs = std::vector<ModelPtr>;

} // namespace graph
