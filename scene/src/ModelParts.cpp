// The parts that hang on a model: keeping them, their meshes for savers,
// colours, drawing, picking, copies and the volumes.
#include "graph/Model.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <GL/glew.h>

#include "GlMaterial.h"
#include "SupportRectanglePick.h"
#include "graph/ColorManager.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Lets a hit lying on a clip plane survive rounding: with an upper limit of 10, z 10.005 passes
// and 10.02 does not.
const float kClipSlack = 0.01f;

bool withinClip(float z, float upper, float lower)
{
    return z >= lower - kClipSlack && z <= upper + kClipSlack;
}

// |det| of the upper 3x3 block: how the matrix scales volumes.
double volumeScale(const Matrix4& m)
{
    // Doubling all three axes gives 8. The absolute value makes a mirrored placement count the
    // same as a plain one.
    zrmesh::Matrix3 block;
    m.extract3x3Matrix(block);
    return std::fabs(static_cast<double>(block.determinant()));
}

// Clears the hover if it is on this part, so the pick container does not hold on to a part the
// model has dropped. A hover on something else stays.
void unhover(const std::shared_ptr<Object>& part)
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    if (picks->hoverObject() == part) {
        picks->setHoverObject(nullptr);
    }
}

// Removes one match at most and tells whether there was one, which callers use to skip updates
// when nothing changed.
template <class T>
bool eraseFirst(std::vector<T>& list, const T& item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}


} // namespace

void Model::addSupport(const SupportPtr& support)
{
    // Null and repeated supports are ignored, so a support is listed, drawn and counted once.
    if (!support || std::find(m_supports.begin(), m_supports.end(), support) != m_supports.end()) {
        return;
    }
    m_supports.push_back(support);
    setDirtyFlag();
    needUpdateAllAABB();
    m_supportBatch.addSupport(support);
    // The volume is not computed here: the flag defers it to the next allVolume call, so adding
    // many supports costs one sum.
    m_totalVolumeStale = true;
}

void Model::removeSupport(const SupportPtr& support)
{
    if (!support) {
        return;
    }
    // The picks, hover and parent link are released just when the support really was in this
    // model's list.
    if (eraseFirst(m_supports, support)) {
        Singleton<PickContainer>::instance()->removeSupport(support);
        unhover(support);
        support->setParentModel(nullptr, false);
        setDirtyFlag();
        needUpdateAllAABB();
    }
    // Outside the test above, so the batch drops the support even if the list did not hold it.
    m_supportBatch.removeSupport(support);
    m_totalVolumeStale = true;
}

void Model::clearSupport()
{
    if (m_supports.empty()) {
        return;
    }
    PickContainer* picks = Singleton<PickContainer>::instance();
    // Picks and hover are released while the list still holds the supports, before it is cleared.
    for (const SupportPtr& s : m_supports) {
        picks->removeSupport(s);
        unhover(s);
    }
    m_supports.clear();
    m_supportBatch.clearSupport();
    setDirtyFlag();
    needUpdateAllAABB();
    m_totalVolumeStale = true;
}

void Model::addHole(const HoleStructurePtr& hole)
{
    if (!hole || std::find(m_holes.begin(), m_holes.end(), hole) != m_holes.end()) {
        return;
    }
    m_holes.push_back(hole);
    setDirtyFlag();
    needUpdate();
    m_totalVolumeStale = true;
}

void Model::removeHole(const HoleStructurePtr& hole)
{
    if (!hole || !eraseFirst(m_holes, hole)) {
        // For a hole this model does not own, picks and hover stay as they are.
        return;
    }
    Singleton<PickContainer>::instance()->removeHole(hole);
    unhover(hole);
    setDirtyFlag();
    needUpdate();
    m_totalVolumeStale = true;
}

void Model::clearHoles()
{
    if (m_holes.empty()) {
        return;
    }
    PickContainer* picks = Singleton<PickContainer>::instance();
    for (const HoleStructurePtr& h : m_holes) {
        picks->removeHole(h);
        unhover(h);
    }
    m_holes.clear();
    setDirtyFlag();
    needUpdate();
    m_totalVolumeStale = true;
}

void Model::setSupportRaft(const SupportRaftPtr& raft)
{
    // A null raft is accepted and removes the present one.
    m_raft = raft;
    setDirtyFlag();
    needUpdate();
    // The raft is part of the box that frames, lays out and checks the model.
    needUpdateAllAABB();
    m_totalVolumeStale = true;
}

void Model::addFontModel(const FontModelPtr& label)
{
    if (!label) {
        return;
    }
    // Unlike supports, labels are not tested for repeats: one added twice needs two removals. They
    // change the box but not the volume, so no volume flag is set.
    m_labels.push_back(label);
    needUpdateAllAABB();
}

void Model::removeFontModel(const FontModelPtr& label)
{
    if (eraseFirst(m_labels, label)) {
        needUpdateAllAABB();
    }
}

void Model::clearFontModel()
{
    m_labels.clear();
    needUpdateAllAABB();
}

// Refills the list with the placed pieces of all supports, followed by the raft if there is one,
// and returns the count. The reserve is a guess of three pieces per support; more still fit.
int Model::getSupportInfo(zrmesh::PlacedMeshList& meshes) const
{
    meshes.clear();
    meshes.reserve(m_supports.size() * 3 + 1);
    for (const SupportPtr& s : m_supports) {
        for (const support::MeshTypeInfo& piece : s->getNestMeshList()) {
            meshes.emplace_back(piece.mesh, piece.matrix);
        }
    }
    if (m_raft) {
        meshes.emplace_back(m_raft->mesh(), m_raft->transformMatrix());
    }
    return static_cast<int>(meshes.size());
}

// Gives the support pieces with their type information and leaves the raft out, so the count can
// be one less than the other overload's.
int Model::getSupportInfo(std::vector<support::MeshTypeInfo>& pieces) const
{
    pieces.clear();
    pieces.reserve(m_supports.size() * 3);
    for (const SupportPtr& s : m_supports) {
        std::vector<support::MeshTypeInfo> nest = s->getNestMeshList();
        pieces.insert(pieces.end(), nest.begin(), nest.end());
    }
    return static_cast<int>(pieces.size());
}

int Model::getHoleMeshInfo(zrmesh::PlacedMeshList& meshes) const
{
    meshes.clear();
    meshes.reserve(m_holes.size());
    for (const HoleStructurePtr& h : m_holes) {
        meshes.push_back(h->getMeshInfo());
    }
    return static_cast<int>(meshes.size());
}

// Looks straight down from the point. On a hit, height is the raft's own height and not the z of
// the hit; on a miss or without a raft it is 0.
bool Model::isHitSupportRaft(const Vector3& point, float& height)
{
    height = 0.0f;
    if (!m_raft) {
        return false;
    }
    PickInfo info;
    bool hit = m_raft->pointPick(info, zrmesh::Ray(point, Vector3(0.0f, 0.0f, -1.0f)));
    if (hit) {
        height = m_raft->height();
    }
    return hit;
}

float Model::allVolume()
{
    // Sums again only after a change has set the flag. updateAllVolume leaves the flag alone, so
    // it is cleared here.
    if (m_totalVolumeStale) {
        updateAllVolume();
        m_totalVolumeStale = false;
    }
    return m_totalVolume;
}

void Model::updateAllVolume()
{
    // The model's volume is taken in its own coordinates and scaled by the placement: 1000 at
    // double size counts as 8000. Summing in double keeps small pieces from being rounded away
    // beside a large model.
    double total = static_cast<double>(volume()) * volumeScale(fullTransformedMatrix());
    for (const SupportPtr& s : m_supports) {
        for (const support::MeshTypeInfo& piece : s->getNestMeshList()) {
            // A piece may come without a mesh; it adds nothing.
            if (piece.mesh) {
                total += static_cast<double>(piece.mesh->calcVolume()) * volumeScale(piece.matrix);
            }
        }
    }
    if (m_raft && m_raft->mesh()) {
        total += static_cast<double>(m_raft->mesh()->calcVolume()) * volumeScale(m_raft->transformMatrix());
    }
    m_totalVolume = static_cast<float>(total);
}

Color Model::getModelColor() const
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // Collision comes before picking and hovering, so a colliding model shows it whatever the
    // highlight setting.
    if (m_collide) {
        return colors->getCollideColor();
    }
    const bool highlight = m_scene && (m_scene->highlightType() == HIGHLIGHT_ALL ||
                                       m_scene->highlightType() == HIGHLIGHT_MODEL);
    if (highlight) {
        // The combined case is tested first; either single test below would otherwise catch it.
        if (isHovered() && isPicked()) {
            return colors->getPickedModelHoverColor(m_extruder);
        }
        if (isPicked()) {
            return colors->getPickedModelColor(m_extruder);
        }
        if (isHovered()) {
            return colors->getModelHoverColor(m_extruder);
        }
    }
    return colors->getModelColor(m_extruder);
}

void Model::prepareModelColor() const
{
    setFrontMaterial(getModelColor());
}

// Leaves a saved matrix and saved attributes on the GL stacks. The caller must end with
// glPopAttrib and glPopMatrix, as both support drawing methods do.
void Model::beginPartRender(ModelRenderMode mode)
{
    pushPartState(mode == MODEL_RENDER_TRANSLUCENT);
}

void Model::renderSupport(ModelRenderMode mode, const zrmesh::AABB& /*sceneBox*/, float upper, float lower)
{
    // Must return before beginPartRender, since the pops at the end would otherwise have nothing
    // to match.
    if (!isVisible() || !m_scene || !m_supportBatch.isValid()) {
        return;
    }
    beginPartRender(mode);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    // Outside support editing the supports take the model's colour and shader; in support mode the
    // batch shader draws them without a colour being set here.
    if (m_scene->getRenderMode() != RENDER_MODE_SUPPORT) {
        ModelShaderParam param;
        param.showOverhang = false;
        // Height marking belongs to support editing only.
        param.showCurrentHeight = false;
        param.overhangSin = 0.0f;
        param.clipUpperValue = upper;
        param.clipLowerValue = lower;
        param.overhangColor = colors->getSteepSurfaceColor();
        param.colorOnFloor = colors->getTouchFloorSurfaceColor();
        // The batch holds scene coordinates.
        param.modelTransform = Matrix4::identity;
        shaders->useModelShader(param);
        prepareModelColor();
        m_supportBatch.render();
        shaders->unuseModelShader();
    } else {
        BatchShaderParam param;
        param.clipUpperValue = upper;
        param.clipLowerValue = lower - 10.0f;
        param.shininess = 128.0f;
        param.overhangColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        param.colorOnFloor = colors->getTouchFloorSurfaceColor();
        param.modelTransform = Matrix4::identity;
        shaders->useBatchShader(param);
        m_supportBatch.render();
        shaders->unuseBatchShader();
    }
    glPopAttrib();
    glPopMatrix();
}

void Model::renderHole(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower)
{
    if (!isVisible()) {
        return;
    }
    for (const HoleStructurePtr& h : m_holes) {
        h->render(mode, sceneBox, upper, lower);
    }
}

void Model::renderSupportRaft(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower)
{
    if (isVisible() && m_raft) {
        m_raft->render(mode, getModelColor(), sceneBox, upper, lower);
    }
}

void Model::renderSupportMesh(const RenderMesh& mesh)
{
    if (!isVisible()) {
        return;
    }
    for (const SupportPtr& s : m_supports) {
        s->renderMesh(mesh);
    }
}

void Model::renderSupportForImage()
{
    if (!isVisible() || !m_scene || !m_supportBatch.isValid()) {
        return;
    }
    beginPartRender(MODEL_RENDER_NORMAL);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    ModelShaderParam param;
    param.clipUpperValue = FLOAT_MAX;
    param.clipLowerValue = FLOAT_MIN;
    param.overhangColor = colors->getSteepSurfaceColor();
    param.colorOnFloor = colors->getTouchFloorSurfaceColor();
    param.modelTransform = Matrix4::identity;
    shaders->useModelShader(param);
    // Uses the plain slot colour instead of getModelColor, so picking, hovering and collisions do
    // not show in the image.
    setFrontMaterial(colors->getModelColor(m_extruder));
    m_supportBatch.render();
    shaders->unuseModelShader();
    glPopAttrib();
    glPopMatrix();
}

void Model::renderHoleForImage()
{
    if (!isVisible()) {
        return;
    }
    for (const HoleStructurePtr& h : m_holes) {
        h->renderForImage();
    }
}

void Model::renderFontModel()
{
    glPushMatrix();
    // Cancels the model's placement, expected to be on the matrix stack already, so labels are
    // drawn from scene coordinates.
    transform(fullTransformedMatrix().inverse());
    for (const FontModelPtr& label : m_labels) {
        label->render(1.0f);
    }
    glPopMatrix();
}

bool Model::pointPickSupport(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower)
{
    return pointPickSupport(info, ray, nullptr, upper, lower);
}

// Finds the nearest support hit within the clip range, passing over skip when it is given. A hit
// outside the range does not block a support behind it.
bool Model::pointPickSupport(PickInfo& info, const zrmesh::Ray& ray, const SupportPtr& skip, float upper,
                             float lower)
{
    // Any real hit is nearer than this. It is written even when nothing is hit, so callers should
    // go by the result and not by info.
    info.distance = FLOAT_MAX;
    PickInfo scratch;
    bool taken = false;
    for (const SupportPtr& s : m_supports) {
        if (skip && s == skip) {
            continue;
        }
        bool hit = false;
        if (!s->pointPick(scratch, hit, ray) || !withinClip(scratch.point.z, upper, lower)) {
            continue;
        }
        // Measured anew from the ray's origin, so the distances of different supports compare.
        // With 12, 8 and 8 the second wins, as an equal distance does not replace it.
        scratch.distance = (scratch.point - ray.origin).length();
        if (scratch.distance < info.distance) {
            info = scratch;
            info.support = s;
            taken = true;
        }
    }
    return taken;
}

// Works as the support pick does, but the clip range is not applied: a hole can be picked at any
// height.
bool Model::pointPickHole(PickInfo& info, const zrmesh::Ray& ray, float /*upper*/, float /*lower*/)
{
    info.distance = FLOAT_MAX;
    PickInfo scratch;
    bool taken = false;
    for (const HoleStructurePtr& h : m_holes) {
        if (!h->pointPick(scratch, ray)) {
            continue;
        }
        scratch.distance = (scratch.point - ray.origin).length();
        if (scratch.distance < info.distance) {
            info = scratch;
            info.hole = h;
            taken = true;
        }
    }
    return taken;
}

// Appends to infos without clearing it, and the result covers the whole list. Pass an empty list
// to learn whether this model alone was hit.
bool Model::rectanglePickSupport(std::vector<PickInfo>& infos, const zrmesh::Vector2& corner1,
                                 const zrmesh::Vector2& corner2, const Matrix4& modelView, const double* projection,
                                 const int* viewport)
{
    for (const SupportPtr& s : m_supports) {
        appendSupportRectanglePick(s, infos, corner1, corner2, modelView, projection, viewport);
    }
    return !infos.empty();
}

bool Model::rectanglePickHole(std::vector<PickInfo>& infos, const zrmesh::Vector2& corner1,
                              const zrmesh::Vector2& corner2, const Matrix4& modelView, const double* projection,
                              const int* viewport)
{
    for (const HoleStructurePtr& h : m_holes) {
        if (h->rectanglePick(corner1, corner2, modelView, projection, viewport)) {
            PickInfo one;
            one.hole = h;
            infos.push_back(one);
        }
    }
    return !infos.empty();
}

void Model::duplicateSupports(const std::shared_ptr<Model>& copy) const
{
    // The copies link to each other as the originals do, never back to the
    // originals nor to another model; each joins a batch of the copy.
    std::unordered_map<const Support*, SupportPtr> copies;
    copies.reserve(m_supports.size());
    SupportPtrs made;
    made.reserve(m_supports.size());
    // Two passes are needed: a support may connect to one later in the list, so all copies must
    // exist before any link is remapped.
    for (const SupportPtr& s : m_supports) {
        made.push_back(s->duplicate(copy, nullptr));
        copies.emplace(s.get(), made.back());
    }
    for (const SupportPtr& s : made) {
        s->remapConnections(copies);
        // Going through addSupport also fills the copy's batch and marks its box and volume for
        // update.
        copy->addSupport(s);
    }
}

void Model::duplicateHoles(const std::shared_ptr<Model>& copy) const
{
    // The copy's holes keep the order of the originals, index by index, and each is made with the
    // copy as its model.
    copy->m_holes.resize(m_holes.size());
    for (size_t i = 0; i < m_holes.size(); ++i) {
        copy->m_holes[i] = m_holes[i]->duplicate(copy);
    }
}

void Model::duplicateRaft(const std::shared_ptr<Model>& copy) const
{
    // Without a raft the copy is left as it is.
    if (m_raft) {
        copy->m_raft = m_raft->duplicate(copy);
    }
}

} // namespace graph
