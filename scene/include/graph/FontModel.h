#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <QString>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "graph/Color.h"
#include "graph/LayoutFontModel.h"
#include "graph/Object.h"
#include "graph/RenderMesh.h"

namespace graph {

class Model;
class Scene;

// What a label says and how it stands, in mm.
struct FontModelParam {
    QString text;
    // The font's em is scaled to this.
    float size = 0.0f;
    // Thickness of the glyphs.
    float height = 0.0f;
    // How far the glyphs reach into the surface.
    float depth = 0.0f;
    // Cut into the model instead of standing out of it.
    bool engraved = false;

    // Exact float comparison.
    bool operator==(const FontModelParam& o) const
    {
        return text == o.text && size == o.size && height == o.height && depth == o.depth && engraved == o.engraved;
    }
    bool operator!=(const FontModelParam& o) const { return !(*this == o); }
};

// A text label: a line of glyph meshes that sits on a model, running along
// its outline at the picked height, or floats under the mouse. On a model
// its combined mesh is in scene coordinates and its matrix the identity;
// floating, the mesh is in label coordinates and the matrix places it. All
// rebuilding is lazy, behind the stale flags. The link to its model does
// not own it. GUI thread only.
class FontModel : public Object {
public:
    explicit FontModel(Scene* scene = nullptr);
    FontModel(const FontModel& other);
    ~FontModel() override = default;

    // Readies a placement entry for every mesh model; others are skipped.
    void initialize(const std::vector<std::shared_ptr<Model>>& models);
    // False, changing nothing, for equal parameters.
    bool setParam(const FontModelParam& param);
    const FontModelParam& param() const { return m_param; }
    // A null model floats the label at the point, facing along the normal.
    void setPosition(const zrmesh::Vector3& point, const zrmesh::Vector3& normal,
                     const std::shared_ptr<Model>& model);
    const zrmesh::Vector3& position() const { return m_position; }
    const zrmesh::Vector3& normal() const { return m_normal; }
    std::shared_ptr<Model> model() const { return m_model.lock(); }
    bool validFontModel() const { return model() != nullptr; }

    void needUpdate() override;
    zrmesh::Matrix4 fullMatrix();
    void updateMatrix();

    // Moves the part with its model; m is applied after its current placement.
    // Labels on a model keep their scene coordinates, so this does nothing.
    virtual void transform(const zrmesh::Matrix4& m);

    // The combined mesh (scene coordinates on a model); empty without text.
    virtual std::shared_ptr<zrmesh::Mesh> mesh();
    // Empty while the mesh has no vertices.
    virtual zrmesh::AABB aabb();
    // The alpha has no effect.
    virtual void render(float alpha);
    Color renderColor() const;

    // Glyphs per character and their advances, as last built.
    const std::vector<std::shared_ptr<zrmesh::Mesh>>& glyphMeshes() const { return m_glyphs; }
    const std::vector<float>& advances() const { return m_advances; }
    bool glyphsStale() const { return m_glyphsStale; }
    bool meshStale() const { return m_meshStale; }
    bool matrixStale() const { return m_matrixStale; }

private:
    void updateGlyphs();
    void updateRenderMesh();
    void notifyScene();

    bool m_glyphsStale = true;
    bool m_meshStale = false;
    FontModelParam m_param;
    zrmesh::Vector3 m_position;
    zrmesh::Vector3 m_normal{0.0f, 0.0f, -1.0f};
    std::shared_ptr<zrmesh::Mesh> m_combined;
    // Takes the combined mesh at the first draw, so labels can be built
    // without a context.
    RenderMesh m_renderMesh;
    // Keyed by address only: the placement keeps nothing of a model alive.
    std::unordered_map<const Model*, LayoutFontModel> m_layouts;
    std::vector<std::shared_ptr<zrmesh::Mesh>> m_glyphs;
    std::vector<float> m_advances;
    bool m_matrixStale = false;
    zrmesh::Matrix4 m_matrix;
    std::weak_ptr<Model> m_model;
    Scene* m_scene = nullptr;
};

using FontModelPtr = std::shared_ptr<FontModel>;
using FontModelPtrs = std::vector<FontModelPtr>;

} // namespace graph
