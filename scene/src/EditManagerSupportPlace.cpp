// Supports placed by hand: clicked, drawn between two points, or stood on
// the platform.
#include "EditManagerImpl.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <support/SupportGenerator.h>
#include <zrmesh/Math.h>

#include "graph/ColorManager.h"
#include "graph/CommandManager.h"
#include "graph/DataCache.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/SupportAddCommand.h"
#include "graph/SupportRaft.h"
#include "graph/UnattachedSupportCommand.h"

namespace graph {

using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

Scene* scene()
{
    return Singleton<Scene>::instance();
}

DataCache* cache()
{
    return Singleton<DataCache>::instance();
}

bool noModels()
{
    return scene()->getModel().empty();
}

Vector2 windowPoint(int x, int y)
{
    return Vector2(static_cast<float>(x), static_cast<float>(y));
}

// The point where the pick ray meets the platform, as a pick of nothing.
PickInfo platformPick(const Vector2& point)
{
    const XYPlanePoint q = scene()->getPointOnXYPlane(point, 0.0f, false);
    // Model and support stay unset, and callers recognise a platform pick by that. The upward
    // normal also makes it fail the downward-facing test that a path's top end must pass.
    PickInfo pick;
    pick.point = q.point;
    pick.normal = Vector3(0.0f, 0.0f, 1.0f);
    pick.distance = q.distance;
    return pick;
}

// The scene's models as the generator sees them, none raised.
support::ModelInfo modelInfoOf(const ModelPtrs& models)
{
    support::ModelInfo info;
    // The conversion works on its own copy, so whatever it does to the list leaves the scene's
    // model order as it was.
    ModelPtrs ordered = models;
    EditManagerImpl::convertModelToModelInfo(ordered, info, {}, 0.0f);
    return info;
}

// The structures of one click as scene supports on the model, joined among
// themselves and to the existing posts they name.
SupportPtrs toSupports(const std::vector<support::SupportStructurePtr>& structures, const ModelPtr& parent,
                       const support::SupportParam& param, const std::map<int, SupportPtr>& existing)
{
    SupportPtrs out;
    EditManagerImpl::convertSupport(out, structures, parent, param, existing);
    // The generator's structures point at each other; nothing may keep them.
    for (const support::SupportStructurePtr& st : structures) {
        // Done only after the conversion, which still receives the links; shared pointers in a
        // ring would otherwise keep each other alive.
        st->connections.clear();
    }
    return out;
}

// The press and the current pick ordered by height; equal heights keep
// the press on top.
void orderByHeight(const PickInfo& start, const PickInfo& current, PickInfo& top, PickInfo& bottom)
{
    const bool swap = current.point.z > start.point.z;
    top = swap ? current : start;
    bottom = swap ? start : current;
}

// Builds the meshes for a path and puts them into the scene's one preview support. The invalid
// flag is not tested here; it travels inside the structure to setData, so a refused path reaches
// the preview too.
void showPreview(const support::SupportData& path, const SupportParam& param, float raftHeight)
{
    support::SupportStructure structure;
    structure.data = path;
    const support::SupportParam& gp = param.supportParam;
    structure.meshes = support::SupportGenerator().getSupportMeshInfo(gp.type, path, gp.structureParam, raftHeight);
    SupportPtr preview = scene()->getPreviewSupport();
    // The object from the last mouse move is reused and only its data replaced; a new one is made
    // when the scene holds none.
    if (!preview) {
        preview = std::make_shared<Support>();
        scene()->setPreviewSupport(preview);
    }
    preview->setData(structure, gp.type, gp.structureParam);
    preview->show();
    cache()->setModeSupportParam(param);
}

} // namespace

void EditManagerImpl::enableSupportPreview()
{
    if (supportPreviewEnabled) {
        return;
    }
    supportPreviewEnabled = true;
    if (SupportPtr preview = scene()->getPreviewSupport()) {
        preview->show();
    }
}

// Hides the preview without letting go of it, so enableSupportPreview can show the same object
// again. Dropping it is the job of resetPreviewedSupport.
void EditManagerImpl::disableSupportPreview()
{
    if (!supportPreviewEnabled) {
        return;
    }
    supportPreviewEnabled = false;
    if (SupportPtr preview = scene()->getPreviewSupport()) {
        preview->hide();
    }
}

void EditManagerImpl::resetPreviewedSupport()
{
    scene()->setPreviewSupport(nullptr);
}

// True when the path leans about 45 degrees or more away from the vertical, so it is the flat
// paths that are refused. With unit direction d, -d.z is the cosine of the lean: 10 down and 5
// across gives 0.894, which is 0.187 above cos 45 and passes; 10 down and 10 across gives a
// difference of 0 and is refused.
bool EditManagerImpl::isPathTooSteep(const Vector3& top, const Vector3& bottom)
{
    Vector3 d = bottom - top;
    d.normalise();
    return -d.z - std::cos(45.0f * zrmesh::Math::deg2Rad) <= 0.001f;
}

bool EditManagerImpl::pointPickModel(PickInfo& info, const Vector2& point, bool platform)
{
    if (scene()->pointPickModel(info, point)) {
        return true;
    }
    if (!platform) {
        return false;
    }
    // The whole pick is replaced, so nothing from the missed model pick remains. From here on the
    // call succeeds wherever the ray goes.
    info = platformPick(point);
    return true;
}

// Picks the nearest of model, support and platform along the ray and returns true in every case,
// since the platform stands in when nothing else is hit.
bool EditManagerImpl::pointPickModelSupport(PickInfo& info, const Vector2& point)
{
    PickInfo best;
    PickInfo onModel;
    const bool modelHit = scene()->pointPickModel(onModel, point);
    if (modelHit) {
        best = onModel;
    }
    PickInfo onSupport;
    const bool supportHit = scene()->pointPickSupport(onSupport, point) && onSupport.support;
    // Without a model hit, best still carries the distance of a fresh PickInfo, so a support wins
    // only if it is nearer than that default.
    if (supportHit && onSupport.distance < best.distance) {
        best = onSupport;
    }
    const PickInfo platform = platformPick(point);
    // The platform also wins when it lies in front of the hit or no more than 0.001 behind it.
    // With the platform at 50, a hit at 50.0005 becomes a platform pick, while a hit at 49.9
    // stays.
    if ((!modelHit && !supportHit) || platform.distance - best.distance <= 0.001f) {
        best = platform;
    }
    info = best;
    return true;
}

bool EditManagerImpl::pickForClick(PickInfo& info, const Vector2& point, const SupportParam& param)
{
    // Only support type 1 may fall back to the platform; for the other types a click beside the
    // models is a miss.
    if (!pointPickModel(info, point, param.supportParam.type == 1)) {
        return false;
    }
    // A model may reach below the platform; the pick is lifted to height 0 so that no support
    // starts under it.
    if (info.point.z < 0.0f) {
        info.point.z = 0.0f;
    }
    return true;
}

// Moves a point picked on a support's surface to the support's centre line at the same height, so
// that a joined support meets the axis and not the skin. The path points run from top to bottom
// and are brought into scene coordinates first; without points the pick is returned as it came.
Vector3 EditManagerImpl::convertSupportPoint(const SupportPtr& support, const Vector3& p)
{
    const support::SupportData& data = support->data();
    std::vector<Vector3> points;
    points.reserve(data.points.size());
    for (const Vector3& q : data.points) {
        points.push_back(support->transformMatrix() * q);
    }
    if (points.empty()) {
        return p;
    }
    const Vector3& top = points.front();
    // A press just below a tipless top snaps onto the top.
    if (!data.hasTop && top.z - p.z > 0.001f && top.z - p.z < 0.999f) {
        return top;
    }
    // Heights beyond either end are clamped to that end, so the search below deals only with
    // heights inside the path.
    if (p.z > top.z) {
        return top;
    }
    if (p.z < points.back().z) {
        return points.back();
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vector3& a = points[i];
        const Vector3& b = points[i + 1];
        // The strict comparisons leave out level segments, so the division below cannot be by
        // zero.
        if (a.z > p.z && b.z < p.z) {
            // Linear interpolation by height: from a at x = 0, z = 10 to b at x = 4, z = 2, a pick
            // at z = 4 gives t = 6 / 8 = 0.75 and x = 3.
            const float t = (a.z - p.z) / (a.z - b.z);
            return Vector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), p.z);
        }
    }
    return p;
}

// Returns false only when neither the height colour nor the preview is wanted; a miss still counts
// as handled.
bool EditManagerImpl::mouseMoveForSupport(int x, int y, const SupportParam& param, bool showHeight, bool preview)
{
    if (!showHeight && !preview) {
        return false;
    }
    ColorManager* colors = Singleton<ColorManager>::instance();
    PickInfo pick;
    if (!noModels() && pickForClick(pick, windowPoint(x, y), param)) {
        if (preview) {
            addSupport(pick, param, true);
        }
        if (showHeight) {
            colors->setModelCurrentHeightColor(pick.point.z, colors->modelCurrentColorForSupport());
        }
    } else {
        // A miss clears both effects, whichever was asked for, so neither the last preview nor the
        // last height mark stays behind when the mouse leaves the models.
        scene()->setPreviewSupport(nullptr);
        colors->setModelCurrentHeightColor(FLOAT_MIN, colors->modelCurrentColorForSupport());
    }
    return true;
}

bool EditManagerImpl::addSupport(int x, int y, const SupportParam& param, bool preview)
{
    scene()->setPreviewSupport(nullptr);
    if (noModels()) {
        return true;
    }
    PickInfo pick;
    if (pickForClick(pick, windowPoint(x, y), param)) {
        addSupport(pick, param, preview);
    }
    return true;
}

// Builds the support for one pick, shows its first structure and, for a real click, records the
// whole set as one command. It returns true on every path, so the result does not tell whether a
// support was added.
bool EditManagerImpl::addSupport(const PickInfo& pick, const SupportParam& param, bool preview)
{
    Scene* s = scene();
    const ModelPtrs& models = s->getModel();
    const float margin = param.supportParam.structureParam.postSize;
    // The pick must lie inside the frame or within one post size of some model's box. With a box
    // ending at x = 20 and a post size of 1, a pick at x = 20.8 still counts.
    bool inRange = s->isPointInFrame(Vector2(pick.point.x, pick.point.y));
    for (size_t i = 0; i < models.size() && !inRange; ++i) {
        const zrmesh::AABB& box = models[i]->allAABB();
        inRange = pick.point.x >= box.min.x - margin && pick.point.x <= box.max.x + margin &&
                  pick.point.y >= box.min.y - margin && pick.point.y <= box.max.y + margin;
    }
    if (!inRange) {
        return true;
    }

    support::SupportParam gp = param.supportParam;
    // The raft height in the caller's parameters is ignored: it is 0 unless the picked point lies
    // on the raft of the picked model, which then supplies its own.
    gp.raftHeight = 0.0f;
    float raftHeight = 0.0f;
    if (pick.model && pick.model->isHitSupportRaft(pick.point, raftHeight)) {
        gp.raftHeight = raftHeight;
    }
    const support::ModelInfo info = modelInfoOf(models);

    SupportPtrs made;
    // For other types the list stays empty, which clears the preview below and records nothing.
    if (gp.type == support::SUPPORT_TYPE_PILLAR) {
        // A preview does not look for posts to link to: the mouse moves too
        // often for that.
        std::vector<support::SupportData> paths;
        // Keyed by a post's index in paths, the only way to get from a path the generator names
        // back to its support.
        std::map<int, SupportPtr> existing;
        if (!preview) {
            for (const ModelPtr& m : cache()->sceneModels()) {
                if (!DataCache::isModelCached(m, models)) {
                    continue;
                }
                for (const SupportPtr& post : m->supports()) {
                    if (post->supportType() != support::STRUCTURE_POST) {
                        continue;
                    }
                    // The generator works in scene coordinates.
                    support::SupportData placed = post->data();
                    // Only the copy is moved into scene coordinates; the post keeps its own data.
                    for (Vector3& q : placed.points) {
                        q = post->transformMatrix() * q;
                    }
                    // The key must be taken before the push, while the size still equals the index
                    // the path is about to get: the first post gets 0, the second 1.
                    existing[static_cast<int>(paths.size())] = post;
                    paths.push_back(std::move(placed));
                }
            }
        }
        const auto structures =
            support::SupportGenerator().generateSinglePillarSupport_1(info, paths, pick.point, pick.normal, gp);
        made = toSupports(structures, pick.model, gp, existing);
    }

    const bool wall = std::fabs(pick.normal.z) <= 0.001f;
    if (made.empty() || wall) {
        s->setPreviewSupport(nullptr);
    } else {
        s->setPreviewSupport(made.front());
        made.front()->show();
    }
    // Only a click adds; a preview would add on every mouse move.
    if (!preview && !made.empty() && pick.model && pick.normal.z <= 0.001f) {
        record(new SupportAddCommand(made, {}, {}, false));
    }
    cache()->setModeSupportParam(param);
    return true;
}

// Stores the press in supportStartPick, which dragPreviewSupport and endAddSupport read as the
// fixed end of the path. It must therefore run before either of them.
bool EditManagerImpl::beginAddSupport(int x, int y)
{
    if (noModels()) {
        return false;
    }
    pointPickModelSupport(supportStartPick, windowPoint(x, y));
    return true;
}

bool EditManagerImpl::dragPreviewSupport(int x, int y, const SupportParam& param)
{
    if (noModels()) {
        return false;
    }
    PickInfo current;
    pointPickModelSupport(current, windowPoint(x, y));
    PickInfo top, bottom;
    orderByHeight(supportStartPick, current, top, bottom);

    support::SupportData path;
    // A path is refused when its ends are level, when neither end is on a model, when it leans too
    // far, or when its top sits on a model face that does not point down. These tests use the raw
    // picks, before the ends move to a support's centre line.
    path.invalid = std::fabs(top.point.z - bottom.point.z) <= 0.001f || (!top.model && !bottom.model) ||
                   isPathTooSteep(top.point, bottom.point) || (!top.support && top.normal.z >= -0.001f);
    const Vector3 topPoint = top.support ? convertSupportPoint(top.support, top.point) : top.point;
    const Vector3 bottomPoint = bottom.support ? convertSupportPoint(bottom.support, bottom.point) : bottom.point;
    path.points.push_back(topPoint);
    const float tip = PublicFunc::calcTipLength(param.supportParam.structureParam);
    const float length = (bottomPoint - topPoint).length();
    // The tip gets its own path point only when hanging from a model and when it fits into the
    // length. From z = 10 straight down to 0 with a tip of 2, the points are at 10, 8 and 0.
    if (!top.support && tip <= length) {
        Vector3 d = bottomPoint - topPoint;
        d.normalise();
        path.points.push_back(topPoint + d * tip);
    }
    path.points.push_back(bottomPoint);
    path.hasTop = !top.support;

    float raft = 0.0f;
    if (bottom.model && bottom.model->supportRaft()) {
        raft = bottom.model->supportRaft()->height();
    }
    showPreview(path, param, raft);
    return true;
}

bool EditManagerImpl::endAddSupport(int x, int y, const SupportParam& param)
{
    scene()->setPreviewSupport(nullptr);
    if (noModels()) {
        return true;
    }
    // The press is copied and cleared before the refusals below, so a rejected drag leaves no
    // starting point for the next one.
    const PickInfo start = supportStartPick;
    supportStartPick = PickInfo();
    PickInfo current;
    pointPickModelSupport(current, windowPoint(x, y));
    if (!start.model && !current.model) {
        return true;
    }
    PickInfo top, bottom;
    orderByHeight(start, current, top, bottom);
    // A level path needs no test of its own, unlike in the preview: its -d.z is 0, which already
    // counts as leaning too far.
    if (isPathTooSteep(top.point, bottom.point)) {
        return true;
    }
    if (!top.support && top.normal.z >= -0.001f) {
        return true;
    }
    const Vector3 topPoint = top.support ? convertSupportPoint(top.support, top.point) : top.point;
    const Vector3 bottomPoint = bottom.support ? convertSupportPoint(bottom.support, bottom.point) : bottom.point;

    const support::SupportParam& gp = param.supportParam;
    if (gp.type == support::SUPPORT_TYPE_PILLAR) {
        // The two flags are true for an end that does not rest on an existing support.
        const support::SupportStructurePtr structure = support::SupportGenerator().generateSinglePillarSupport_2(
            modelInfoOf(scene()->getModel()), topPoint, top.normal, bottomPoint, bottom.normal, !top.support,
            !bottom.support, gp);
        if (structure) {
            // Hanging from an unattached support the top has no model: the
            // support then belongs to the model it stands on.
            const ModelPtr parent = top.model ? top.model : bottom.model;
            SupportPtr made = EditManagerImpl::convertSupport(structure, parent, gp);
            // Hanging from another support makes the new one a link, otherwise it is a post.
            // Connections are entered on both sides, with true on the new support and false on the
            // existing one, and are complete before the command is recorded.
            if (top.support) {
                made->setSupportType(support::STRUCTURE_LINK);
                made->addConnection(top.support, true);
                top.support->addConnection(made, false);
            } else {
                made->setSupportType(support::STRUCTURE_POST);
            }
            if (bottom.support) {
                bottom.support->addConnection(made, false);
                made->addConnection(bottom.support, true);
            }
            record(new SupportAddCommand({made}, {}, {}, false));
        }
    }
    cache()->setModeSupportParam(param);
    return true;
}

// Starts a free-standing post, so the press must hit neither a model nor a support; on false the
// caller has no drag to continue.
bool EditManagerImpl::beginAddVerticalSupport(int x, int y)
{
    if (noModels()) {
        return false;
    }
    const Vector2 point = windowPoint(x, y);
    PickInfo hit;
    if (scene()->pointPickModel(hit, point)) {
        return false;
    }
    PickInfo onSupport;
    if (scene()->pointPickSupport(onSupport, point) && onSupport.support) {
        return false;
    }
    supportStartPick = platformPick(point);
    // The foot is set to exactly 0, since verticalPath measures the base from it.
    supportStartPick.point.z = 0.0f;
    return true;
}

// Works out the post from the stored press and the mouse height. Both the preview and the release
// use it, so the release at the same spot builds what was shown.
support::SupportData EditManagerImpl::verticalPath(int x, int y, const SupportParam& param) const
{
    const zrmesh::AABB box = scene()->getBoundingBox(true, true);
    // The press may lie outside the models' box by up to half its top height: with a top at 40, up
    // to 20 on each side.
    const float margin = box.max.z * 0.5f;
    const Vector3& s = supportStartPick.point;
    Vector3 top = scene()->getVertical3DPoint(x, y, s);
    // Only the height is taken from the mouse; x and y come from the press, which keeps the post
    // upright.
    top.x = s.x;
    top.y = s.y;
    if (top.z > box.max.z) {
        top.z = box.max.z;
    }
    support::SupportData path;
    path.hasBottom = true;
    path.points.push_back(top);
    const float baseTop = s.z + param.supportParam.structureParam.baseHeight;
    // The base gets its own point only if the post rises above it. With a base height of 2, a top
    // at 30 gives points at 30, 2 and 0, a top at 1 just 1 and 0.
    if (top.z > baseTop) {
        path.points.emplace_back(s.x, s.y, baseTop);
    }
    path.points.push_back(s);
    const float slack = margin + 0.001f;
    const bool near = s.x >= box.min.x - slack && s.x <= box.max.x + slack && s.y >= box.min.y - slack &&
                      s.y <= box.max.y + slack;
    // The points are filled in even for an invalid path, because the preview still needs them.
    path.invalid = !(top.z > 0.001f && near);
    return path;
}

bool EditManagerImpl::dragPreviewVerticalSupport(int x, int y, const SupportParam& param)
{
    if (noModels()) {
        return false;
    }
    showPreview(verticalPath(x, y, param), param, param.raftHeight);
    return true;
}

bool EditManagerImpl::endAddVerticalSupport(int x, int y, const SupportParam& param)
{
    if (noModels()) {
        return false;
    }
    auto structure = std::make_shared<support::SupportStructure>();
    structure->type = support::STRUCTURE_POST;
    structure->data = verticalPath(x, y, param);
    // Too low or too far from the models: nothing is recorded, and false tells the caller so.
    if (structure->data.invalid) {
        return false;
    }
    const support::SupportParam& gp = param.supportParam;
    structure->meshes =
        support::SupportGenerator().getSupportMeshInfo(gp.type, structure->data, gp.structureParam, param.raftHeight);
    // The post stands on the platform and has no parent model, hence the null parent and a command
    // of its own kind.
    record(new UnattachedSupportAddCommand(EditManagerImpl::convertSupport(structure, nullptr, gp)));
    return true;
}

} // namespace graph
