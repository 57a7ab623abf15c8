// What lies under a window point or inside a window rectangle, and the
// conversions between window and scene points.
#include "graph/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <GL/glew.h>
#include <GL/glu.h>

#include "SupportRectanglePick.h"
#include "graph/BaseFrame.h"
#include "graph/Camera.h"
#include "graph/CutPlane.h"
#include "graph/DataCache.h"
#include "graph/Eraser.h"
#include "graph/PublicFunc.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Keeps the scratch record when it lies nearer than the best so far; the
// distance is the straight one from the ray's origin.
bool takeNearer(PickInfo& best, PickInfo& scratch, const zrmesh::Ray& ray)
{
    // The distance is recomputed here for every candidate, so hits from models, supports, holes
    // and the eraser are all compared on the same measure.
    scratch.distance = (scratch.point - ray.origin).length();
    // The comparison is strict: after a hit at 30 has replaced one at 50, a second hit at 30 is
    // refused and the first one stays.
    if (scratch.distance < best.distance) {
        best = scratch;
        return true;
    }
    return false;
}

} // namespace

// Runs pick on each model and keeps the nearest hit in info, together with its model. The caller
// must set info.distance beforehand, because it is the bound the first hit has to beat.
template <class Pick>
bool Scene::nearestOfModels(PickInfo& info, const zrmesh::Ray& ray, Pick pick) const
{
    // Hits land in a separate record so that a farther one cannot overwrite the best found so far.
    PickInfo scratch;
    bool picked = false;
    for (const ModelPtr& model : m_models) {
        if (pick(*model, scratch) && takeNearer(info, scratch, ray)) {
            info.model = model;
            picked = true;
        }
    }
    return picked;
}

zrmesh::Ray Scene::pickRay(const Vector2& point) const
{
    return PublicFunc::getRay(point, getFullViewMatrix(), m_viewport, m_projection);
}

bool Scene::pointPickModel(PickInfo& info, const Vector2& point)
{
    if (m_models.empty()) {
        return false;
    }
    // Any hit at a smaller distance beats this start value, and a miss leaves it in place, which
    // lets the scene manager compare against it afterwards.
    info.distance = FLOAT_MAX;
    const zrmesh::Ray ray = pickRay(point);
    bool picked = nearestOfModels(info, ray, [&](Model& m, PickInfo& scratch) {
        return m.pointPick(scratch, ray, m_upperClip, m_lowerClip);
    });
    if (m_cutPlane) {
        // Reset on each pick that gets this far, so the plane loses its mark as soon as it is
        // missed or a model lies nearer.
        m_cutPlane->setPicked(false);
        PickInfo plane;
        if (m_cutPlane->pointPick(plane, ray) && info.distance > plane.distance) {
            m_cutPlane->setPicked(true);
            // With a model at 40 and the plane at 25, the plane's record replaces the model's. The
            // model is then cleared, so callers see a hit that belongs to no model.
            info = plane;
            info.model.reset();
            picked = true;
        }
    }
    return picked;
}

bool Scene::pointPickSelectedModel(const Vector2& point, const std::vector<ModelPtr>& models)
{
    if (models.empty()) {
        return false;
    }
    // One ray serves all candidates, and the first hit ends the search: only whether a picked
    // model is hit matters, not which is nearest.
    const zrmesh::Ray ray = pickRay(point);
    PickInfo scratch;
    for (const ModelPtr& model : models) {
        if (model->pointPick(scratch, ray, m_upperClip, m_lowerClip)) {
            return true;
        }
    }
    return false;
}

bool Scene::pointPickSupport(PickInfo& info, const Vector2& point)
{
    // While m_supportSphere is set supports cannot be picked, and info is left as the caller
    // passed it.
    if (m_models.empty() || m_supportSphere) {
        return false;
    }
    info.distance = FLOAT_MAX;
    const zrmesh::Ray ray = pickRay(point);
    bool picked = nearestOfModels(info, ray, [&](Model& m, PickInfo& scratch) {
        return m.pointPickSupport(scratch, ray, m_upperClip, m_lowerClip);
    });
    PickInfo scratch;
    // These supports belong to no model, so the loop above cannot find them. They compete against
    // the same info, so one wins only if it is nearer than the best attached support.
    for (const SupportPtr& s : Singleton<DataCache>::instance()->unattachedSupports()) {
        bool hit = false;
        if (s->pointPick(scratch, hit, ray) && takeNearer(info, scratch, ray)) {
            info.model.reset();
            if (hit) {
                info.support = s;
            }
            picked = true;
        }
    }
    return picked;
}

bool Scene::pointPickHole(PickInfo& info, const Vector2& point)
{
    if (m_models.empty()) {
        return false;
    }
    // Restarts the search bound, so a record reused from an earlier pick cannot shut out this one.
    info.distance = FLOAT_MAX;
    const zrmesh::Ray ray = pickRay(point);
    return nearestOfModels(info, ray, [&](Model& m, PickInfo& scratch) {
        return m.pointPickHole(scratch, ray, m_upperClip, m_lowerClip);
    });
}

bool Scene::pointPickEraser(PickInfo& info, const Vector2& point)
{
    if (!m_eraser || m_models.empty()) {
        return false;
    }
    info.distance = FLOAT_MAX;
    const zrmesh::Ray ray = pickRay(point);
    PickInfo scratch;
    // Goes through takeNearer() even with a single candidate, since that is what fills in the
    // distance and copies the hit to info.
    return m_eraser->pointPick(scratch, ray) && takeNearer(info, scratch, ray);
}

bool Scene::pointPickFrame(ViewMode& view, const Vector2& point)
{
    // The frame must have been created before this is called.
    assert(m_baseFrame);
    BaseFrame::FramePicked side = BaseFrame::FRAME_NONE;
    const bool picked = m_baseFrame->pointPick(side, pickRay(point));
    // The view that looks at each fence: front, back, left, right, top, bottom.
    static const ViewMode views[7] = {VIEW_HOME, VIEW_FRONT, VIEW_BACK, VIEW_LEFT, VIEW_RIGHT, VIEW_TOP, VIEW_BOTTOM};
    // The side doubles as the index into the table, so the table must keep the order of the enum.
    // Without a side in this range the caller's view stays as it was.
    if (side >= BaseFrame::FRAME_FRONT && side <= BaseFrame::FRAME_BOTTOM) {
        view = views[side];
    }
    return picked;
}

bool Scene::rectanglePick(std::vector<PickInfo>& infos, const Vector2& corner1, const Vector2& corner2)
{
    if (m_models.empty()) {
        return false;
    }
    infos.clear();
    // Fetched once so that all models are tested under the same view.
    const zrmesh::Matrix4 view = getFullViewMatrix();
    for (const ModelPtr& model : m_models) {
        if (model->rectanglePick(corner1, corner2, view, m_projection, m_viewport)) {
            PickInfo one;
            one.model = model;
            infos.push_back(one);
        }
    }
    return !infos.empty();
}

bool Scene::rectanglePickSupport(std::vector<PickInfo>& infos, const Vector2& corner1, const Vector2& corner2)
{
    if (m_models.empty() || m_supportSphere) {
        return false;
    }
    infos.clear();
    const zrmesh::Matrix4 view = getFullViewMatrix();
    std::vector<PickInfo> scratch;
    for (const ModelPtr& model : m_models) {
        scratch.clear();
        if (model->rectanglePickSupport(scratch, corner1, corner2, view, m_projection, m_viewport)) {
            // The owner is filled in here for every record, which lets the scene manager pick a
            // model through its supports.
            for (PickInfo& one : scratch) {
                one.model = model;
            }
            infos.insert(infos.end(), scratch.begin(), scratch.end());
        }
    }
    // Unattached supports are appended last, without the model assignment made above.
    for (const SupportPtr& s : Singleton<DataCache>::instance()->unattachedSupports()) {
        appendSupportRectanglePick(s, infos, corner1, corner2, view, m_projection, m_viewport);
    }
    return !infos.empty();
}

// Cuts the view ray through the window point with the horizontal plane z = height, using the ray's
// ends at depth 0 and 1.
XYPlanePoint Scene::getPointOnXYPlane(const Vector2& point, float height, bool clamp) const
{
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    const Vector3 n = viewportToScene(x, y, 0.0f);
    const Vector3 f = viewportToScene(x, y, 1.0f);
    XYPlanePoint result;
    // The sides are those of the plane itself: a ray at a height that does
    // not cross it gets its far end, never a point off the ray.
    if (std::fabs(n.z - f.z) <= 0.001f || (n.z - height) * (f.z - height) >= -0.001f) {
        result.point = f;
    } else {
        // The ends lie on opposite sides here, so b is positive and neither division can be by
        // zero. For n.z = 10, f.z = -30 and height 0, b is 1/3, and the z of the result is (10 -
        // 10) / (4/3) = 0.
        const float b = (height - n.z) / (f.z - height);
        result.point = (n + f * b) / (1.0f + b);
    }
    // Clamping moves the point sideways into the frame's box and leaves z alone, so the result may
    // no longer lie on the ray.
    if (clamp && m_baseFrame) {
        const zrmesh::AABB& box = m_baseFrame->getBoundingBox();
        result.point.x = std::max(std::min(result.point.x, box.max.x), box.min.x);
        result.point.y = std::max(std::min(result.point.y, box.max.y), box.min.y);
    }
    // Measured after clamping, so it belongs to the point returned.
    result.distance = (result.point - n).length();
    return result;
}

// Finds the point of the view ray that is closest to q when both are seen from above; the height
// of q plays no part unless q itself is returned.
Vector3 Scene::getVertical3DPoint(int x, int y, const Vector3& q) const
{
    const Vector3 n = viewportToScene(x, y, 0.0f);
    const Vector3 f = viewportToScene(x, y, 1.0f);
    const Vector2 e(f.x - n.x, f.y - n.y);
    const float e2 = e.x * e.x + e.y * e.y;
    // Rounding leaves a vertical ray a little slanted, which would put the
    // point anywhere along it: within the geometry tolerance it is vertical.
    if (e2 <= 1e-6f) {
        return q;
    }
    // Projects q onto the ray in x and y. With n = (0, 0, 10), f = (10, 0, -10) and q at x = 5, y
    // = 3, t is 50 / 100 = 0.5 and the result is (5, 0, 0). As t is not limited to 0 to 1, the
    // point can lie beyond either end.
    const float t = ((q.y - n.y) * e.y + (q.x - n.x) * e.x) / e2;
    return Vector3(n.x + t * e.x, n.y + t * e.y, n.z + t * (f.z - n.z));
}

} // namespace graph
