/*
 * Places, measures, draws and picks a model that is a stack of flat contours rather than a
 * triangle mesh. The contours stay in their own coordinates behind m_data, which copies share, and
 * fullTransformedMatrix places them in the scene. A ray pick moves the ray into those coordinates
 * and tests it against each layer, while a rectangle pick projects the contours to the window and
 * leaves the overlap test to slcring. The scene box is cached and recomputed on demand once
 * m_boxStale is set.
 */
#include "graph/SlcModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <vector>

#include <GL/glew.h>
#include <GL/glu.h>

#include <zrmesh/Math.h>

#include "SlcRing.h"
#include "graph/ColorManager.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Depth is dropped because the rectangle tests are flat. Window y grows upwards in GLU, so corners
// compared with these points must do the same.
slcring::Point project(float x, float y, float z, const double* modelView, const double* projection,
                       const int* viewport)
{
    double wx = 0.0, wy = 0.0, wz = 0.0;
    gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
    return slcring::Point(wx, wy);
}

// The contour's points after the first (the last repeats it) on screen.
std::vector<slcring::Point> projectContour(const zrmesh::slc_contour_t& contour, float z, const double* modelView,
                                           const double* projection, const int* viewport)
{
    std::vector<slcring::Point> points;
    points.reserve(contour.size());
    for (size_t i = 1; i < contour.size(); ++i) {
        points.push_back(project(contour[i].x, contour[i].y, z, modelView, projection, viewport));
    }
    return points;
}

} // namespace

// Only the pointer to the layers is copied, so both models read the same contours.
SlcModel::SlcModel(const SlcModel& other) : Model(other), m_data(other.m_data) {}

SlcModel::~SlcModel()
{
    std::printf("Destory SlcModel\n");
}

void SlcModel::setData(const RenderSlcDataPtr& slcData)
{
    assert(slcData);
    m_data = slcData;
    needUpdateAABB();
    // The data's own box for a model not placed yet.
    calcAABB();
    // Cleared last, since the box has just been computed with the present matrix and aabb() need
    // not do it again.
    m_boxStale = false;
}

// Height in the data's own coordinates, before the model is placed. With firstZ 0.1 and a
// thickness of 0.05, layer 4 lies at 0.3. The data must be set, and the layer is not checked
// against the range.
float SlcModel::layerHeight(int layer) const
{
    const zrmesh::slc_data_t& d = *m_data->data();
    return d.firstZ + static_cast<float>(layer) * d.layerThickness;
}

// Readers get the cached box; the contours are walked again only after a change has marked it
// stale.
const AABB& SlcModel::aabb() const
{
    if (m_boxStale) {
        calcAABB();
        m_boxStale = false;
    }
    return m_aabb;
}

const AABB& SlcModel::calcAABB() const
{
    m_aabb = calcAABB(fullTransformedMatrix());
    return m_aabb;
}

// The box comes from the transformed points, not from the corners of the data's box, so it stays
// tight when the model is turned about z. Height takes no part in x and y, nor x and y in height,
// so the matrix has to keep the layers level.
AABB SlcModel::calcAABB(const Matrix4& f) const
{
    if (!m_data) {
        return AABB::invalid;
    }
    const zrmesh::slc_data_t& d = *m_data->data();
    AABB box = AABB::invalid;
    for (const zrmesh::slc_layer_t& layer : d.layers) {
        for (const zrmesh::slc_contour_t& contour : layer) {
            for (const Vector2& p : contour) {
                const float x = f[0][0] * p.x + f[0][1] * p.y + f[0][3];
                const float y = f[1][0] * p.x + f[1][1] * p.y + f[1][3];
                box.min.x = std::min(box.min.x, x);
                box.min.y = std::min(box.min.y, y);
                box.max.x = std::max(box.max.x, x);
                box.max.y = std::max(box.max.y, y);
            }
        }
    }
    const float bottom = f[2][2] * d.firstZ + f[2][3];
    // The last layer has thickness too: ten layers of 0.05 from 0.1 put the last one at 0.55 and
    // the top at 0.6.
    const float top = f[2][2] * (d.firstZ + static_cast<float>(d.layers.size()) * d.layerThickness) + f[2][3];
    // A matrix that mirrors z swaps the two ends, hence the min and max.
    box.min.z = std::min(bottom, top);
    box.max.z = std::max(bottom, top);
    return box;
}

void SlcModel::calcVolume()
{
    m_volume = 0.0f;
    if (!m_data) {
        return;
    }
    const zrmesh::slc_data_t& d = *m_data->data();
    double volume = 0.0;
    for (const zrmesh::slc_layer_t& layer : d.layers) {
        double area = 0.0;
        for (const zrmesh::slc_contour_t& contour : layer) {
            // Areas are added before fabs is taken, so contours of opposite sign cancel: an
            // outline of 100 and a hole of -20 leave 80, which a thickness of 0.05 turns into 4.
            // The placing matrix has no part in this.
            area += PublicFunc::calPolygonArea(contour);
        }
        volume += std::fabs(area) * d.layerThickness;
    }
    m_volume = static_cast<float>(volume);
}

// Centre of the data's own box, before the model is placed; zero without data.
Vector3 SlcModel::modelCenter() const
{
    return m_data ? m_data->aabb().getCenter() : Vector3::zero;
}

void SlcModel::render(ModelRenderMode mode, const AABB& /*sceneBox*/, float upper, float lower)
{
    if (!m_data || !m_scene) {
        return;
    }
    // The state changes below, blending and depth mask included, are undone by the matching pops,
    // so no return may be added between them.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    const Matrix4 full = fullTransformedMatrix();
    transform(full);
    if (mode == MODEL_RENDER_TRANSLUCENT) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Translucent surfaces are still tested against depth but do not write it, or they would
        // hide what is drawn behind them later.
        glDepthMask(GL_FALSE);
    } else {
        glDepthMask(GL_TRUE);
    }
    prepareModelColor();
    ModelShaderParam param;
    param.showOverhang = false;
    param.showCurrentHeight = m_scene->getRenderMode() == RENDER_MODE_SUPPORT && m_scene->isVisualSliceShown();
    param.overhangSin = 0.0f;
    param.clipUpperValue = upper;
    param.clipLowerValue = lower;
    param.overhangColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    param.colorOnFloor = Singleton<ColorManager>::instance()->getTouchFloorSurfaceColor();
    // The matrix goes to the shader along with the clip heights because those heights are in scene
    // z while the contours are not.
    param.modelTransform = full;
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useModelShader(param);
    m_data->render();
    shaders->unuseModelShader();
    glPopMatrix();
    glPopAttrib();
}

void SlcModel::renderForImage()
{
    renderImage(false);
}

void SlcModel::renderProjectionImage()
{
    renderImage(true);
}

// Shared by both image passes. It sets neither lighting nor a shader, so the caller's state
// decides how the colour acts: glColor counts with lighting off, the material with lighting on.
void SlcModel::renderImage(bool white)
{
    if (!m_data) {
        return;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    transform(fullTransformedMatrix());
    glTranslatef(0.0f, 0.0f, m_data->data()->firstZ);
    if (white) {
        glColor3f(1.0f, 1.0f, 1.0f);
    } else {
        const Color& c = Singleton<ColorManager>::instance()->getModelColor(m_extruder);
        const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    }
    m_data->render();
    glPopMatrix();
    glPopAttrib();
}

// Expects q in the data's own coordinates. A layer number out of range gives false, and pointPick
// relies on this when it probes layers beyond either end.
bool SlcModel::isPointInPolygons(const Vector2& q, int layer) const
{
    if (!m_data) {
        return false;
    }
    const zrmesh::slc_data_t& d = *m_data->data();
    const std::vector<LayerPolygonSet>& sets = m_data->layerPolygons();
    if (layer < 0 || layer >= static_cast<int>(d.layers.size()) || layer >= static_cast<int>(sets.size())) {
        return false;
    }
    const zrmesh::slc_layer_t& contours = d.layers[size_t(layer)];
    // The layer's box rejects most far points before any contour is walked.
    if (contours.empty() || !sets[size_t(layer)].box.contains(q)) {
        return false;
    }
    // A lone contour is taken as an outline whichever way it winds.
    if (contours.size() == 1) {
        return PublicFunc::isPointInPolygon(q, contours.front());
    }
    // Counting handles nesting. In a hole one outline and one hole contain the point, so it is
    // outside; on an island within that hole two outlines and one hole do, so it is inside.
    int outlines = 0, holes = 0;
    for (const zrmesh::slc_contour_t& contour : contours) {
        if (PublicFunc::isPointInPolygon(q, contour)) {
            ++(PublicFunc::isPolygonClockwise(contour) ? holes : outlines);
        }
    }
    return outlines > holes;
}

bool SlcModel::pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower)
{
    info.distance = FLOAT_MAX;
    if (!m_data) {
        return false;
    }
    const Matrix4 full = fullTransformedMatrix();
    // In the data's own coordinates each layer is a plane of constant z, so meeting it takes one
    // division.
    const zrmesh::Ray local = PublicFunc::transformRay(ray, full.inverse());
    if (!zrmesh::Math::intersects(local, m_data->aabb()).first) {
        return false;
    }
    const Vector3& o = local.origin;
    const Vector3& dir = local.direction;
    info.support.reset();
    // A ray almost level with the layers would make the division by dir.z blow up, so it counts as
    // a miss.
    if (std::fabs(dir.z) <= 0.001f) {
        return false;
    }
    const zrmesh::slc_data_t& d = *m_data->data();
    bool hit = false;
    int hitLayer = 0;
    Vector3 point, normal;
    // Layers are not left early, because the nearest one may come first or last depending on the
    // side the ray comes from.
    for (int k = 0; k < static_cast<int>(d.layers.size()); ++k) {
        if (d.layers[size_t(k)].empty()) {
            continue;
        }
        const float z = layerHeight(k);
        const float s = (z - o.z) / dir.z;
        const Vector3 c(o.x + s * dir.x, o.y + s * dir.y, z);
        if (!isPointInPolygons(Vector2(c.x, c.y), k)) {
            continue;
        }
        // The clip heights cut the drawing in scene z, so the pick follows.
        const float sceneZ = (full * c).z;
        if (!(lower + 0.001f < sceneZ && sceneZ < upper - 0.001f)) {
            continue;
        }
        const float distance = (c - o).length();
        if (distance < info.distance) {
            info.distance = distance;
            point = c;
            const bool up = o.z > z;
            normal = up ? Vector3::unitZ : Vector3::negativeUnitZ;
            // A layer seen from above is met on its upper side, which is where the next layer
            // begins, so the probes below are centred one layer higher.
            hitLayer = up ? k + 1 : k;
            hit = true;
        }
    }
    if (!hit) {
        return false;
    }
    const Vector2 at(point.x, point.y);
    // Material five layers either way tells what kind of surface was hit. A hit at layer 20 probes
    // 15 and 25: solid in both means a wall, only in 15 a top face, only in 25 an underside. At
    // layer 3 the lower probe is -2, which counts as empty. With both empty, the normal chosen
    // from the ray's side stays.
    const bool below = isPointInPolygons(at, hitLayer - 5);
    const bool above = isPointInPolygons(at, hitLayer + 5);
    if (below && above) {
        normal = Vector3(1.0f, 1.0f, 0.0f); // on a side wall
    } else if (below) {
        normal = Vector3::unitZ;
    } else if (above) {
        normal = Vector3::negativeUnitZ;
    }
    info.point = full * point;
    // The point goes through the full matrix but the normal does not, so a model mirrored in z
    // needs its normal turned over here.
    if (full[2][2] < 0.0f) {
        normal.z = -normal.z;
    }
    info.normal = normal;
    return true;
}

// Tests a box lying in one layer against the window rectangle. Rotation or perspective can turn
// the box into any four-sided shape, so its projected corners are tested as a ring and not by
// their extremes. The rectangle's corners may come in any order; the layer must exist.
bool SlcModel::isIntersectLayerAABB(const Vector2& corner1, const Vector2& corner2, const double* modelView,
                                    const double* projection, const int* viewport, const AABB2f& box,
                                    int layer) const
{
    assert(m_data && layer >= 0 && layer < static_cast<int>(m_data->data()->layers.size()));
    const float z = layerHeight(layer);
    const std::vector<slcring::Point> corners = {
        project(box.minX, box.minY, z, modelView, projection, viewport),
        project(box.maxX, box.minY, z, modelView, projection, viewport),
        project(box.maxX, box.maxY, z, modelView, projection, viewport),
        project(box.minX, box.maxY, z, modelView, projection, viewport),
    };
    const slcring::Point low(std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y));
    const slcring::Point high(std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y));
    return slcring::meetsBox(slcring::toRing(corners), {}, low, high);
}

// Works from coarse to fine: the whole data box, then each layer's box, then each polygon group's
// box, and only then the contours themselves. Each step must accept at least what the next one
// would, or pickable parts get lost.
bool SlcModel::rectanglePick(const Vector2& corner1, const Vector2& corner2, const Matrix4& modelView,
                             const double* projection, const int* viewport)
{
    if (!m_data) {
        return false;
    }
    const Vector2 low(std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y));
    const Vector2 high(std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y));
    const Matrix4 p = modelView * fullTransformedMatrix();
    Vector2 min, max;
    PublicFunc::projectRect(m_data->aabb(), p, projection, viewport, min, max);
    // Strict comparisons keep a box that only touches the rectangle, as meetsBox counts touching
    // too.
    if (max.x < low.x || min.x > high.x || max.y < low.y || min.y > high.y) {
        return false;
    }
    double mv[16];
    PublicFunc::toGLMatrix(p, mv);
    const zrmesh::slc_data_t& d = *m_data->data();
    const std::vector<LayerPolygonSet>& sets = m_data->layerPolygons();
    const slcring::Point boxLow(low.x, low.y), boxHigh(high.x, high.y);
    // The layers and their polygon sets are walked side by side, so the shorter list sets the end.
    for (int k = 0; k < static_cast<int>(std::min(d.layers.size(), sets.size())); ++k) {
        const LayerPolygonSet& set = sets[size_t(k)];
        if (set.box.isEmpty() || !isIntersectLayerAABB(low, high, mv, projection, viewport, set.box, k)) {
            continue;
        }
        const zrmesh::slc_layer_t& contours = d.layers[size_t(k)];
        const float z = layerHeight(k);
        for (const LayerPolygon& group : set.polygons) {
            if (group.polygons.empty() ||
                !isIntersectLayerAABB(low, high, mv, projection, viewport, group.box, k)) {
                continue;
            }
            // The first contour of a group is its outline and the rest are its holes; the indices
            // lead back into the layer's contour list.
            const slcring::Ring outer = slcring::toRing(
                projectContour(contours[size_t(group.polygons.front().index)], z, mv, projection, viewport));
            std::vector<slcring::Ring> inners;
            for (size_t i = 1; i < group.polygons.size(); ++i) {
                inners.push_back(slcring::toRing(
                    projectContour(contours[size_t(group.polygons[i].index)], z, mv, projection, viewport)));
            }
            // Holes are subtracted, so a rectangle lying wholly inside one does not pick the
            // model.
            if (slcring::meetsBox(outer, inners, boxLow, boxHigh)) {
                return true;
            }
        }
    }
    return false;
}

zrmesh::Rect SlcModel::projectionRect(const Matrix4& modelView, const double* projection, const int* viewport,
                                      bool withSupports) const
{
    if (!m_data) {
        return zrmesh::Rect::invalid;
    }
    double mv[16];
    PublicFunc::toGLMatrix(modelView * fullTransformedMatrix(), mv);
    const zrmesh::slc_data_t& d = *m_data->data();
    // Starts invalid, so the first projected point sets all four sides, and a model without points
    // returns it unchanged.
    zrmesh::Rect rect = zrmesh::Rect::invalid;
    for (size_t k = 0; k < d.layers.size(); ++k) {
        const float z = layerHeight(static_cast<int>(k));
        for (const zrmesh::slc_contour_t& contour : d.layers[k]) {
            for (const slcring::Point& w : projectContour(contour, z, mv, projection, viewport)) {
                const float x = static_cast<float>(w.x()), y = static_cast<float>(w.y());
                rect.min.x = std::min(rect.min.x, x);
                rect.min.y = std::min(rect.min.y, y);
                rect.max.x = std::max(rect.max.x, x);
                rect.max.y = std::max(rect.max.y, y);
            }
        }
    }
    if (withSupports) {
        for (const SupportPtr& s : m_supports) {
            // Supports get modelView without this model's matrix, because they multiply in a
            // placing matrix of their own.
            rect.merge(s->getProjectionRect(modelView, projection, viewport));
        }
    }
    return rect;
}

// The sequence number tells copies apart: "part" with sequence 2 reads "part(2)", while 0 adds
// nothing.
std::string SlcModel::name() const
{
    if (m_sequence == 0) {
        return pureName();
    }
    return pureName() + "(" + std::to_string(m_sequence) + ")";
}

std::string SlcModel::pureName() const
{
    return m_data ? m_data->data()->filePath : std::string();
}

// The name lives in the contour data, so models that share the data share the name. Without data
// the call does nothing.
void SlcModel::setName(const std::string& name)
{
    if (m_data) {
        m_data->data()->filePath = name;
    }
}

// The contours stay shared, while supports, holes and raft are made anew for the copy. If one of
// these throws, the error is logged and passed on, and the unfinished copy is released with its
// pointer.
std::shared_ptr<Model> SlcModel::duplicate() const
{
    auto copy = std::make_shared<SlcModel>(*this);
    copy->needUpdateAABB();
    try {
        duplicateSupports(copy);
        duplicateHoles(copy);
        duplicateRaft(copy);
    } catch (...) {
        std::printf("Fail To Duplicate Model, May Be Not Enough Memory!\n");
        throw;
    }
    return copy;
}

} // namespace graph
