/*
 * Turns mouse drags on the selected models into move, rotate and scale commands, and looks after
 * the arrows, rings, scale box and value texts shown meanwhile. beginDrag creates the command for
 * the current mode, drag previews it by cancelling, changing its value and starting it again, and
 * endDrag cancels the preview and passes the command to the CommandManager. The selection is read
 * from the PickContainer singleton at each step, not stored here. The rings are shown when they
 * are enabled, snap is off and something is selected; a translate drag hides them until it ends.
 */
#include "graph/ModelManipulation.h"

#include <algorithm>
#include <cmath>

#include "graph/BaseFrame.h"
#include "graph/ColorManager.h"
#include "graph/CommandManager.h"
#include "graph/MoveCommand.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/RotateCommand.h"
#include "graph/ScaleCommand.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Below this a mouse step or an offset counts as no movement.
constexpr float kEps = 0.001f;
constexpr float kPi = 3.14159265358979f;

// The turning axis of each ring: its normal.
Vector3 ringNormal(int ring)
{
    // The X ring turns about negative X, the other two about their positive axes. An unknown value
    // would fall through to Z, which is why beginRotating checks textIndex first.
    return ring == ROTATE_AXIS_X ? Vector3(-1, 0, 0) : ring == ROTATE_AXIS_Y ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
}

// Maps a ring to its slot in m_texts, and gives -1 when no single ring is picked. Callers use that
// as the test for a valid ring.
int textIndex(int ring)
{
    return ring == ROTATE_AXIS_X ? 0 : ring == ROTATE_AXIS_Y ? 1 : ring == ROTATE_AXIS_Z ? 2 : -1;
}

QString fixed2(float value)
{
    return QString::number(static_cast<double>(value), 'f', 2);
}

} // namespace

// The scene is borrowed: the destructor deletes just the commands. It may be null, and the public
// drag and pick methods test for that before using it.
ModelManipulation::ModelManipulation(Scene* scene) : m_scene(scene) {}

// A command still held belongs to no history yet.
ModelManipulation::~ModelManipulation()
{
    delete m_moveCommand;
    delete m_rotateCommand;
    delete m_scaleCommand;
}

bool ModelManipulation::hasSelection() const
{
    return !Singleton<PickContainer>::instance()->getModel().empty();
}

AABB ModelManipulation::selectionBox() const
{
    return Singleton<PickContainer>::instance()->getModelAABB();
}

void ModelManipulation::setDraggingMode(const DraggingMode& mode)
{
    m_draggingMode = mode;
    // Rebuilds the rings from the present selection, so their centre and radius are fresh for the
    // new mode.
    if (hasSelection()) {
        showRotateCircle();
    }
}

// Snap and the rings exclude each other. Turning snap on hides them; turning it off brings them
// back if they are enabled and something is selected.
void ModelManipulation::setIsSnap(bool snap)
{
    m_snap = snap;
    if (snap && isRotateCircleShown()) {
        hideRotateCircle();
    }
    if (m_ringsEnabled && !m_snap && !isRotateCircleShown()) {
        showRotateCircle();
    }
}

// Remembers the wish even when the rings cannot appear yet: with snap on they stay hidden, and
// setIsSnap(false) shows them later.
void ModelManipulation::setEnableCircle(bool enable)
{
    m_ringsEnabled = enable;
    if (!enable && isRotateCircleShown()) {
        hideRotateCircle();
    }
    if (enable && !m_snap && !isRotateCircleShown()) {
        showRotateCircle();
    }
}

bool ModelManipulation::needRerenderRotateCircle() const
{
    return m_ringsEnabled && !m_snap && m_rings.needRedraw();
}

void ModelManipulation::hideRotateCircle()
{
    m_rings.hide();
}

// Safe to call at any time, since it returns early when the rings are disabled, snap is on, or
// there is no scene or selection. The end of each kind of drag calls it to refit the rings to the
// changed models.
void ModelManipulation::showRotateCircle()
{
    if (!m_ringsEnabled || m_snap || !m_scene) {
        return;
    }
    PickContainer* picks = Singleton<PickContainer>::instance();
    const std::vector<ModelPtr>& models = picks->getModel();
    if (models.empty()) {
        return;
    }
    const AABB box = picks->getModelAABB();
    // SLC layers cannot be tilted, so only the Z ring makes sense.
    const bool slc = std::any_of(models.begin(), models.end(), PublicFunc::isSlcModel);
    const float ball = Singleton<ColorManager>::instance()->rotationBallRadius;
    // Half the box diagonal puts the ring outside the corners, and the ball width keeps its
    // thickness clear of them. A 30 x 40 x 0 box has a diagonal of 50, so the radius is 25 plus
    // the ball.
    float radius = box.getSize().length() * 0.5f + ball;
    if (const BaseFrame* frame = m_scene->getBaseFrame()) {
        const Vector3 size = frame->getFrameSize();
        // Keeps the rings usable on tiny models: on a 300 x 200 frame the radius is at least 50.
        radius = std::max(radius, std::max(size.x, size.y) / 6.0f);
    }
    if (radius > 0.0f) {
        m_rings.setRadius(radius);
    }
    // Drawing sets the width too; here it keeps a pick before then true.
    m_rings.setSize(ball);
    m_rings.setCenter(box.getCenter());
    m_rings.show(slc ? ROTATE_AXIS_Z : 0);
}

// Returns 0 when the rings are hidden, so an invisible ring cannot be grabbed.
int ModelManipulation::pickRotateAxis(float x, float y)
{
    if (!m_scene || !m_rings.isShown()) {
        return 0;
    }
    return m_rings.pointPick(Vector2(x, y), m_scene->getFullViewMatrix(), m_scene->projectionMatrix(),
                             m_scene->viewport());
}

// The angle calculations depend on the view, which may have changed since the last event, so both
// the start and the drag of a rotation call this first.
void ModelManipulation::syncRingView()
{
    m_rings.setViewMatrices(m_scene->getFullViewMatrix(), m_scene->projectionMatrix());
}

void ModelManipulation::beginDrag(const Vector2& point)
{
    if (!hasSelection() || !m_scene) {
        return;
    }
    // Set before the mode's own begin step. Translating moves it on with each event, while scaling
    // keeps it as the fixed point the whole drag is measured from.
    m_lastMouse = point;
    switch (m_draggingMode) {
    case DRAGGING_TRANSLATE:
        beginTranslating(point);
        break;
    case DRAGGING_ROTATE:
        beginRotating(point);
        break;
    case DRAGGING_SCALE:
        beginScaling();
        break;
    default:
        break;
    }
}

void ModelManipulation::drag(const Vector2& point, bool alongZ)
{
    if (!hasSelection() || !m_scene) {
        return;
    }
    switch (m_draggingMode) {
    case DRAGGING_TRANSLATE:
        dragTranslating(point, alongZ);
        break;
    case DRAGGING_ROTATE:
        dragRotating(point);
        break;
    case DRAGGING_SCALE:
        dragScaling(point);
        break;
    default:
        break;
    }
}

void ModelManipulation::endDrag()
{
    if (!hasSelection()) {
        return;
    }
    switch (m_draggingMode) {
    case DRAGGING_TRANSLATE:
        endTranslating();
        break;
    case DRAGGING_ROTATE:
        endRotating();
        break;
    case DRAGGING_SCALE:
        endScaling();
        break;
    default:
        break;
    }
    // Runs for every mode, so no value text outlives the drag.
    clearDragText();
}

void ModelManipulation::clearDragText()
{
    for (TextInfo& t : m_texts) {
        t = TextInfo();
    }
}

// Where the mouse meets the horizontal plane through the bottom of the selection. Needs a scene;
// the callers have checked it.
Vector3 ModelManipulation::positionOnXYPlane(const Vector2& point) const
{
    return m_scene->getPointOnXYPlane(point, selectionBox().min.z, true).point;
}

Vector3 ModelManipulation::positionOnXZPlane(const Vector2& point) const
{
    // Takes the viewport depth of the selection's centre and maps the mouse pixel back at that
    // depth. The point therefore lies level with the centre as seen from the camera, and the
    // caller uses just its z.
    const float depth = m_scene->sceneToViewport(selectionBox().getCenter()).z;
    return m_scene->viewportToScene(static_cast<int>(point.x), static_cast<int>(point.y), depth);
}

void ModelManipulation::beginTranslating(const Vector2& point)
{
    // Drops a command left by an earlier drag that did not reach endTranslating.
    delete m_moveCommand;
    m_moveCommand = new MoveCommand(Singleton<PickContainer>::instance()->getModel(), Vector3::zero);
    const Vector3 p = positionOnXYPlane(point);
    // Height starts at 0 as a placeholder; the first vertical step sets the real start height.
    m_startPoint = m_lastPoint = Vector3(p.x, p.y, 0.0f);
    m_zStarted = false;
    const AABB box = selectionBox();
    const Vector3 c = box.getCenter();
    m_arrows.setPosition(Vector3(c.x, c.y, box.min.z));
    m_arrows.setMoveVector(Vector3::zero);
    m_arrows.show();
}

void ModelManipulation::dragTranslating(const Vector2& point, bool alongZ)
{
    if (!m_moveCommand) {
        return;
    }
    Vector3 offset;
    Vector3 next;
    // A drag can switch between horizontal and vertical movement. Each branch changes its own
    // components and carries the others over from m_lastPoint, so switching does not lose the
    // movement made so far.
    if (!alongZ) {
        const Vector3 p = positionOnXYPlane(point);
        offset = Vector3(p.x - m_startPoint.x, p.y - m_startPoint.y, m_lastPoint.z - m_startPoint.z);
        next = Vector3(p.x, p.y, m_lastPoint.z);
    } else {
        const Vector3 q = positionOnXZPlane(point);
        // The start height is fixed on the first vertical event, so that event adds no jump: z0
        // equals q.z and the z offset is 0.
        if (!m_zStarted) {
            m_startPoint.z = m_lastPoint.z = q.z;
            m_zStarted = true;
        }
        const float z0 = m_lastPoint.z;
        offset = Vector3(m_lastPoint.x - m_startPoint.x, m_lastPoint.y - m_startPoint.y, z0 - m_startPoint.z);
        // The sign follows the mouse's vertical step and the size follows the scene. With start
        // 10, z0 14 and q.z 15, a rising y gives 4 + 1 = 5 and a falling one 4 - 1 = 3.
        if (point.y - m_lastMouse.y > kEps) {
            offset.z += std::fabs(q.z - z0);
        } else {
            offset.z -= std::fabs(q.z - z0);
        }
        next = Vector3(m_lastPoint.x, m_lastPoint.y, q.z);
    }
    // A view ray that misses the plane can give infinite or NaN values. Leaving here keeps the
    // last good preview and the last points.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) {
        return;
    }
    // The offset counts from the start of the drag, so the old preview must be undone before the
    // new one is applied; otherwise the moves would add up.
    m_moveCommand->cancel();
    m_moveCommand->offset = offset;
    m_moveCommand->start();
    updateTranslateText(offset);
    m_lastPoint = next;
    m_lastMouse = point;
    m_arrows.setMoveVector(offset);
    hideRotateCircle();
}

void ModelManipulation::endTranslating()
{
    if (m_moveCommand) {
        // The models go back to where they were before the command is handed over, so the preview
        // is not counted twice.
        m_moveCommand->cancel();
        Singleton<CommandManager>::instance()->callCommand(m_moveCommand, true);
        // The command is no longer ours: keeping the pointer would make the destructor or the next
        // drag delete it.
        m_moveCommand = nullptr;
    }
    m_arrows.hide();
    showRotateCircle();
}

void ModelManipulation::beginRotating(const Vector2& point)
{
    const int ring = m_rings.pickedRing();
    // A press that hit no ring starts no command, and dragRotating then does nothing.
    if (textIndex(ring) < 0) {
        return;
    }
    syncRingView();
    Vector3 onRing;
    float degree;
    // A pick line along the ring's plane gives no angle: no rotation.
    if (!m_rings.setBeginAngleArc(point, m_scene->viewport(), onRing, degree)) {
        return;
    }
    m_rings.showAngleArc();
    // The angle at the press is the zero point; drags turn the models by the difference from it.
    m_beginAngle = degree;
    delete m_rotateCommand;
    m_rotateCommand =
        new RotateCommand(Singleton<PickContainer>::instance()->getModel(), ringNormal(ring), 0.0f, false);
}

void ModelManipulation::dragRotating(const Vector2& point)
{
    if (!m_rotateCommand) {
        return;
    }
    syncRingView();
    float d;
    Vector3 q;
    if (!m_rings.setEndAngleArc(point, m_scene->viewport(), q, d)) {
        return; // keeps the last angle
    }
    // Brings the turn back within one full circle, keeping its sign: 370 becomes 10 and -400
    // becomes -40.
    float b = d - m_beginAngle;
    if (b > 360.0f) {
        b -= 360.0f;
    } else if (b < -360.0f) {
        b += 360.0f;
    }
    m_rotateCommand->cancel();
    // The command takes radians, while the rings and the text use degrees.
    m_rotateCommand->angle = b * kPi / 180.0f;
    m_rotateCommand->start();
    updateRotateText(m_rings.center() + q, b);
}

void ModelManipulation::endRotating()
{
    if (!m_rotateCommand) {
        return;
    }
    m_rotateCommand->cancel();
    // Set on release and not during the drag, so the preview turns freely and laying on the
    // platform belongs to the final command.
    m_rotateCommand->layOnPlatform = true;
    Singleton<CommandManager>::instance()->callCommand(m_rotateCommand, true);
    m_rotateCommand = nullptr;
    if (textIndex(m_rings.pickedRing()) >= 0) {
        m_rings.hideAngleArc();
    }
    showRotateCircle();
}

void ModelManipulation::beginScaling()
{
    // The box is taken before any scaling, and dragScaling refits it after each preview.
    m_scaleBox.setBox(selectionBox());
    m_scaleBox.show();
    delete m_scaleCommand;
    m_scaleCommand = new ScaleCommand(Singleton<PickContainer>::instance()->getModel(), Vector3::unitScale);
}

void ModelManipulation::dragScaling(const Vector2& point)
{
    if (!m_scaleCommand) {
        return;
    }
    // Undone first because the factor is relative to the size at the press.
    m_scaleCommand->cancel();
    const float dy = point.y - m_lastMouse.y;
    // One pixel is about one percent, and equal steps either way are reciprocal: dy 50 gives 1.5,
    // and dy -50 gives 1 / 1.5, about 0.667. The division also keeps a long downward drag from
    // reaching zero or going negative.
    float f = dy >= -kEps ? 1.0f + 0.01f * dy : 1.0f / (1.0f - 0.01f * dy);
    f = std::max(f, 0.001f);
    m_scaleCommand->factors = Vector3(f, f, f);
    m_scaleCommand->start();
    // Reads the selection again after start, so the box and the texts show the scaled size.
    m_scaleBox.setBox(selectionBox());
    updateScalingText();
}

void ModelManipulation::endScaling()
{
    if (m_scaleCommand) {
        m_scaleCommand->cancel();
        Singleton<CommandManager>::instance()->callCommand(m_scaleCommand, true);
        m_scaleCommand = nullptr;
    }
    m_scaleBox.hide();
    showRotateCircle();
}

void ModelManipulation::placeText(TextInfo& text, const Vector3& at, const QString& value, const Color& color) const
{
    const Vector3 w = m_scene->sceneToViewport(at);
    text.x = static_cast<int>(w.x);
    text.y = static_cast<int>(w.y);
    text.text = value;
    text.color[0] = color.r;
    text.color[1] = color.g;
    text.color[2] = color.b;
}

void ModelManipulation::updateTranslateText(const Vector3& offset)
{
    static const char* const kFormats[3] = {"X = %1mm", "Y = %1mm", "Z = %1mm"};
    for (int i = 0; i < 3; ++i) {
        const float c = offset[i];
        // An axis that did not move gets no text: an offset of (5, 0, 0) writes just the X value,
        // placed 5 along X from the arrows' origin.
        if (std::fabs(c) <= kEps) {
            continue;
        }
        Vector3 tip = m_arrows.position();
        tip[i] += c;
        placeText(m_texts[i], tip, QString::fromLatin1(kFormats[i]).arg(fixed2(c)), m_arrows.axisColor(i));
    }
}

void ModelManipulation::updateRotateText(const Vector3& point, float degree)
{
    const int i = textIndex(m_rings.pickedRing());
    if (i < 0) {
        return;
    }
    placeText(m_texts[i], point, QStringLiteral("%1").arg(fixed2(degree)) + QChar(0x00B0),
              m_rings.getRotateAxisColor());
}

void ModelManipulation::updateScalingText()
{
    // The texts show the resulting size, not the factor, and sit at the middle of three box edges.
    const AABB& b = m_scaleBox.box();
    const Vector3 c = b.getCenter();
    const Vector3 s = b.getSize();
    placeText(m_texts[0], Vector3(c.x, b.min.y, b.max.z), QStringLiteral("X = %1mm").arg(fixed2(s.x)),
              m_arrows.axisColor(0));
    placeText(m_texts[1], Vector3(b.min.x, c.y, b.max.z), QStringLiteral("Y = %1mm").arg(fixed2(s.y)),
              m_arrows.axisColor(1));
    placeText(m_texts[2], Vector3(b.min.x, b.min.y, c.z), QStringLiteral("Z = %1mm").arg(fixed2(s.z)),
              m_arrows.axisColor(2));
}

void ModelManipulation::render()
{
    if (!hasSelection()) {
        return;
    }
    m_arrows.render();
    // The ball width is read on every draw, so a changed setting shows at once.
    m_rings.setSize(Singleton<ColorManager>::instance()->rotationBallRadius);
    m_rings.render();
}

} // namespace graph
