#include "graph/ModelManipulation.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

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

constexpr float kEps = 0.001f;
constexpr float kPi = 3.14159265358979f;
// Below this |cos| between pick line and ring plane the cut is meaningless.
constexpr float kParallel = 1e-4f;
constexpr float kAxisColors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
constexpr float kHighlight[3] = {1.0f, 0.953f, 0.13f};
constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};

// A ring's plane: normal (the turning axis) and the in-plane axes from
// which its angles count, u x v = normal.
struct RingFrame {
    Vector3 normal, u, v;
};

int ringIndex(int ring)
{
    return ring == ROTATE_AXIS_X ? 0 : ring == ROTATE_AXIS_Y ? 1 : ring == ROTATE_AXIS_Z ? 2 : -1;
}

RingFrame ringFrame(int ring)
{
    switch (ring) {
    case ROTATE_AXIS_X:
        return {Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)};
    case ROTATE_AXIS_Y:
        return {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -1)};
    default:
        return {Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    }
}

float degreeOf(float x, float y)
{
    float d;
    if (std::fabs(x) <= kEps) {
        d = y <= kEps ? -90.0f : 90.0f;
    } else {
        d = std::atan(y / x) * 180.0f / kPi;
    }
    if (x > kEps && d < -kEps) {
        d += 360.0f;
    }
    if (x < -kEps) {
        d += 180.0f;
    }
    return d;
}

QString fixed2(float value)
{
    return QString::number(static_cast<double>(value), 'f', 2);
}

} // namespace

ModelManipulation::ModelManipulation(Scene* scene) : m_scene(scene) {}

ModelManipulation::~ModelManipulation() = default;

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
    if (hasSelection()) {
        showRotateCircle();
    }
}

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
    return m_ringsEnabled && !m_snap && m_ringRedraw;
}

void ModelManipulation::hideRotateCircle()
{
    m_ringFlags = 0;
    m_arcVisible = false;
    m_ringRedraw = true;
}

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
    float radius = box.getSize().length() * 0.5f + ball;
    if (const BaseFrame* frame = m_scene->getBaseFrame()) {
        const Vector3 size = frame->getFrameSize();
        radius = std::max(radius, std::max(size.x, size.y) / 6.0f);
    }
    if (radius > 0.0f && std::fabs(radius - m_radius) > kEps) {
        m_radius = radius;
    }
    m_ringWidth = ball;
    m_centre = box.getCenter();
    m_ringFlags = slc ? ROTATE_AXIS_Z : (ROTATE_AXIS_X | ROTATE_AXIS_Y | ROTATE_AXIS_Z);
    m_ringRedraw = true;
}

int ModelManipulation::pickRotateAxis(float x, float y)
{
    if (!m_scene || m_ringFlags == 0) {
        return 0;
    }
    const zrmesh::Ray ray = PublicFunc::getRay(Vector2(x, y), m_scene->getFullViewMatrix(), m_scene->viewport(),
                                               m_scene->projectionMatrix());
    int best = 0;
    float bestDistance = FLOAT_MAX;
    for (int ring : {ROTATE_AXIS_X, ROTATE_AXIS_Y, ROTATE_AXIS_Z}) {
        if (!(m_ringFlags & ring)) {
            continue;
        }
        const Vector3 n = ringFrame(ring).normal;
        const float along = ray.direction.dotProduct(n);
        if (std::fabs(along) < kParallel) {
            continue;
        }
        const float t = (m_centre - ray.origin).dotProduct(n) / along;
        if (!(t > 0.0f)) {
            continue;
        }
        const Vector3 hit = ray.getPoint(t);
        const float r = hit.distance(m_centre);
        if (r >= m_radius && r <= m_radius + m_ringWidth && t < bestDistance) {
            best = ring;
            bestDistance = t;
        }
    }
    if (best != m_pickedRing) {
        m_pickedRing = best;
        m_ringRedraw = true;
    }
    return best;
}

bool ModelManipulation::ringPoint(int ring, const Vector2& point, float& degree, Vector3& scenePoint) const
{
    if (!m_scene || ringIndex(ring) < 0) {
        return false;
    }
    const zrmesh::Ray ray = PublicFunc::getRay(point, m_scene->getFullViewMatrix(), m_scene->viewport(),
                                               m_scene->projectionMatrix());
    const RingFrame f = ringFrame(ring);
    const float along = ray.direction.dotProduct(f.normal);
    if (!std::isfinite(along) || std::fabs(along) < kParallel) {
        return false;
    }
    const Vector3 hit = ray.getPoint((m_centre - ray.origin).dotProduct(f.normal) / along) - m_centre;
    const float lx = hit.dotProduct(f.u);
    const float ly = hit.dotProduct(f.v);
    const float len = std::sqrt(lx * lx + ly * ly);
    if (!std::isfinite(len) || len <= 0.0f) {
        return false;
    }
    const float px = lx / len * m_radius;
    const float py = ly / len * m_radius;
    degree = degreeOf(px, py);
    scenePoint = f.u * px + f.v * py;
    return true;
}

bool ModelManipulation::setBeginAngleArc(const Vector2& point, float& degree)
{
    Vector3 unused;
    if (!ringPoint(m_pickedRing, point, degree, unused)) {
        return false;
    }
    m_arcStart = degree;
    m_beginAngle = m_endAngle = degree;
    m_arcDegree = 0.0f;
    m_ringRedraw = true;
    return true;
}

bool ModelManipulation::setEndAngleArc(const Vector2& point, float& degree, Vector3& scenePoint)
{
    float d;
    if (!ringPoint(m_pickedRing, point, d, scenePoint)) {
        return false;
    }
    // Unwrap across 0/360 so the arc follows the pointer past a full turn.
    const float sweep = m_endAngle - m_beginAngle;
    if (sweep > kEps && d < m_endAngle - 180.0f - kEps) {
        d += 360.0f;
    } else if (sweep < -kEps && d > m_endAngle + 180.0f + kEps) {
        d -= 360.0f;
    }
    // The first step has no sweep yet: take the nearer way round.
    if (std::fabs(sweep) <= kEps) {
        if (d - m_endAngle > 180.0f) {
            d -= 360.0f;
        } else if (d - m_endAngle < -180.0f) {
            d += 360.0f;
        }
    }
    m_endAngle = d;
    float arc = d - m_beginAngle;
    if (arc >= 360.0f - kEps) {
        arc -= 360.0f;
    } else if (arc <= -360.0f + kEps) {
        arc += 360.0f;
    }
    m_arcDegree = arc;
    m_ringRedraw = true;
    degree = d;
    return true;
}

void ModelManipulation::beginDrag(const Vector2& point)
{
    if (!hasSelection() || !m_scene) {
        return;
    }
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
    clearDragText();
}

void ModelManipulation::clearDragText()
{
    for (TextInfo& t : m_texts) {
        t = TextInfo();
    }
}

Vector3 ModelManipulation::positionOnXYPlane(const Vector2& point) const
{
    return m_scene->getPointOnXYPlane(point, selectionBox().min.z, true).point;
}

Vector3 ModelManipulation::positionOnXZPlane(const Vector2& point) const
{
    const float depth = m_scene->sceneToViewport(selectionBox().getCenter()).z;
    return m_scene->viewportToScene(static_cast<int>(point.x), static_cast<int>(point.y), depth);
}

void ModelManipulation::beginTranslating(const Vector2& point)
{
    delete m_moveCommand;
    m_moveCommand = new MoveCommand(Singleton<PickContainer>::instance()->getModel(), Vector3::zero);
    const Vector3 p = positionOnXYPlane(point);
    m_startPoint = m_lastPoint = Vector3(p.x, p.y, 0.0f);
    m_zStarted = false;
    const AABB box = selectionBox();
    const Vector3 c = box.getCenter();
    m_arrowPosition = Vector3(c.x, c.y, box.min.z);
    m_arrowMove = Vector3::zero;
    m_arrowsVisible = true;
}

void ModelManipulation::dragTranslating(const Vector2& point, bool alongZ)
{
    if (!m_moveCommand) {
        return;
    }
    Vector3 offset;
    Vector3 next;
    if (!alongZ) {
        const Vector3 p = positionOnXYPlane(point);
        offset = Vector3(p.x - m_startPoint.x, p.y - m_startPoint.y, m_lastPoint.z - m_startPoint.z);
        next = Vector3(p.x, p.y, m_lastPoint.z);
    } else {
        const Vector3 q = positionOnXZPlane(point);
        if (!m_zStarted) {
            m_startPoint.z = m_lastPoint.z = q.z;
            m_zStarted = true;
        }
        const float z0 = m_lastPoint.z;
        offset = Vector3(m_lastPoint.x - m_startPoint.x, m_lastPoint.y - m_startPoint.y, z0 - m_startPoint.z);
        if (point.y - m_lastMouse.y > kEps) {
            offset.z += std::fabs(q.z - z0);
        } else {
            offset.z -= std::fabs(q.z - z0);
        }
        next = Vector3(m_lastPoint.x, m_lastPoint.y, q.z);
    }
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) {
        return;
    }
    m_moveCommand->cancel();
    m_moveCommand->offset = offset;
    m_moveCommand->start();
    updateTranslateText(offset);
    m_lastPoint = next;
    m_lastMouse = point;
    m_arrowMove = offset;
    hideRotateCircle();
}

void ModelManipulation::endTranslating()
{
    if (m_moveCommand) {
        m_moveCommand->cancel();
        Singleton<CommandManager>::instance()->callCommand(m_moveCommand, true);
        m_moveCommand = nullptr;
    }
    m_arrowsVisible = false;
    showRotateCircle();
}

void ModelManipulation::beginRotating(const Vector2& point)
{
    if (ringIndex(m_pickedRing) < 0) {
        return;
    }
    float degree;
    // A pick line along the ring's plane gives no angle: no rotation.
    if (!setBeginAngleArc(point, degree)) {
        return;
    }
    m_arcVisible = true;
    m_pressAngle = degree;
    delete m_rotateCommand;
    m_rotateCommand = new RotateCommand(Singleton<PickContainer>::instance()->getModel(),
                                        ringFrame(m_pickedRing).normal, 0.0f, false);
}

void ModelManipulation::dragRotating(const Vector2& point)
{
    if (!m_rotateCommand) {
        return;
    }
    float d;
    Vector3 q;
    if (!setEndAngleArc(point, d, q)) {
        return; // keeps the last angle
    }
    float b = d - m_pressAngle;
    if (b > 360.0f) {
        b -= 360.0f;
    } else if (b < -360.0f) {
        b += 360.0f;
    }
    m_rotateCommand->cancel();
    m_rotateCommand->angle = b * kPi / 180.0f;
    m_rotateCommand->start();
    updateRotateText(m_centre + q, b);
}

void ModelManipulation::endRotating()
{
    if (!m_rotateCommand) {
        return;
    }
    m_rotateCommand->cancel();
    m_rotateCommand->layOnPlatform = true;
    Singleton<CommandManager>::instance()->callCommand(m_rotateCommand, true);
    m_rotateCommand = nullptr;
    if (ringIndex(m_pickedRing) >= 0) {
        m_arcVisible = false;
        m_ringRedraw = true;
    }
    showRotateCircle();
}

void ModelManipulation::beginScaling()
{
    m_scaleBox = selectionBox();
    m_scaleBoxVisible = true;
    delete m_scaleCommand;
    m_scaleCommand = new ScaleCommand(Singleton<PickContainer>::instance()->getModel(), Vector3::unitScale);
}

void ModelManipulation::dragScaling(const Vector2& point)
{
    if (!m_scaleCommand) {
        return;
    }
    m_scaleCommand->cancel();
    const float dy = point.y - m_lastMouse.y;
    float f = dy >= -kEps ? 1.0f + 0.01f * dy : 1.0f / (1.0f - 0.01f * dy);
    f = std::max(f, 0.001f);
    m_scaleCommand->factors = Vector3(f, f, f);
    m_scaleCommand->start();
    m_scaleBox = selectionBox();
    updateScalingText();
}

void ModelManipulation::endScaling()
{
    if (m_scaleCommand) {
        m_scaleCommand->cancel();
        Singleton<CommandManager>::instance()->callCommand(m_scaleCommand, true);
        m_scaleCommand = nullptr;
    }
    m_scaleBoxVisible = false;
    showRotateCircle();
}

void ModelManipulation::placeText(TextInfo& text, const Vector3& at, const QString& value, const float* color) const
{
    const Vector3 w = m_scene->sceneToViewport(at);
    text.x = static_cast<int>(w.x);
    text.y = static_cast<int>(w.y);
    text.text = value;
    std::copy(color, color + 3, text.color);
}

void ModelManipulation::updateTranslateText(const Vector3& offset)
{
    static const char* const kFormats[3] = {"X = %1mm", "Y = %1mm", "Z = %1mm"};
    for (int i = 0; i < 3; ++i) {
        const float c = offset[i];
        if (std::fabs(c) <= kEps) {
            continue;
        }
        Vector3 tip = m_arrowPosition;
        tip[i] += c;
        placeText(m_texts[i], tip, QString::fromLatin1(kFormats[i]).arg(fixed2(c)), kAxisColors[i]);
    }
}

void ModelManipulation::updateRotateText(const Vector3& point, float degree)
{
    const int i = ringIndex(m_pickedRing);
    if (i < 0) {
        return;
    }
    // The picked ring is drawn highlighted, so its read-out takes that colour.
    placeText(m_texts[i], point, QStringLiteral("%1").arg(fixed2(degree)) + QChar(0x00B0), kHighlight);
}

void ModelManipulation::updateScalingText()
{
    const AABB& b = m_scaleBox;
    const Vector3 c = b.getCenter();
    const Vector3 s = b.getSize();
    placeText(m_texts[0], Vector3(c.x, b.min.y, b.max.z), QStringLiteral("X = %1mm").arg(fixed2(s.x)),
              kAxisColors[0]);
    placeText(m_texts[1], Vector3(b.min.x, c.y, b.max.z), QStringLiteral("Y = %1mm").arg(fixed2(s.y)),
              kAxisColors[1]);
    placeText(m_texts[2], Vector3(b.min.x, b.min.y, c.z), QStringLiteral("Z = %1mm").arg(fixed2(s.z)),
              kAxisColors[2]);
}

void ModelManipulation::render()
{
    if (!hasSelection()) {
        return;
    }
    renderArrows();
    m_ringWidth = Singleton<ColorManager>::instance()->rotationBallRadius;
    renderRings();
    m_ringRedraw = false;
}

void ModelManipulation::renderRings() const
{
    if (m_ringFlags == 0) {
        return;
    }
    constexpr int kSegments = 96;
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glTranslatef(m_centre.x, m_centre.y, m_centre.z);
    for (int ring : {ROTATE_AXIS_X, ROTATE_AXIS_Y, ROTATE_AXIS_Z}) {
        if (!(m_ringFlags & ring)) {
            continue;
        }
        const RingFrame f = ringFrame(ring);
        glColor3fv(ring == m_pickedRing ? kHighlight : kAxisColors[ringIndex(ring)]);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= kSegments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / kSegments;
            const Vector3 dir = f.u * std::cos(a) + f.v * std::sin(a);
            const Vector3 inner = dir * m_radius;
            const Vector3 outer = dir * (m_radius + m_ringWidth);
            glVertex3f(inner.x, inner.y, inner.z);
            glVertex3f(outer.x, outer.y, outer.z);
        }
        glEnd();
    }
    if (m_arcVisible && ringIndex(m_pickedRing) >= 0) {
        const RingFrame f = ringFrame(m_pickedRing);
        glColor3fv(kHighlight);
        const float from = std::min(0.0f, m_arcDegree);
        const float to = std::max(0.0f, m_arcDegree);
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(0.0f, 0.0f, 0.0f);
        for (float a = from;; a += 2.0f) {
            const float deg = std::min(a, to);
            const float rad = (m_arcStart + deg) * kPi / 180.0f;
            const Vector3 p = (f.u * std::cos(rad) + f.v * std::sin(rad)) * m_radius;
            glVertex3f(p.x, p.y, p.z);
            if (deg >= to) {
                break;
            }
        }
        glEnd();
    }
    glPopAttrib();
    glPopMatrix();
}

void ModelManipulation::renderArrows() const
{
    if (!m_arrowsVisible) {
        return;
    }
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glLineWidth(3.0f);
    glTranslatef(m_arrowPosition.x, m_arrowPosition.y, m_arrowPosition.z);
    for (int i = 0; i < 3; ++i) {
        const float c = m_arrowMove[i];
        if (std::fabs(c) <= kEps) {
            continue;
        }
        Vector3 tip = Vector3::zero;
        tip[i] = c;
        glColor3fv(kAxisColors[i]);
        glBegin(GL_LINES);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(tip.x, tip.y, tip.z);
        glEnd();
    }
    glPopAttrib();
    glPopMatrix();
}

} // namespace graph
