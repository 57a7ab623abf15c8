// The scene's construction, drawing and requests; its input is in
// GraphicsSceneInput (presses, releases, wheel, keys, focus) and
// GraphicsSceneDrag (moves: drags and hovering).
#include "workspace/GraphicsScene.h"

#include "workspace/ModelSubMenu.h"
#include "workspace/SupportEditDlg.h"

#include "kit/MsgDlg.h"

#include "back/ConfigMgr.h"
#include "back/FreedMemory.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"
#include "back/TaskRequests.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QMetaObject>
#include <QPaintEngine>
#include <QPainter>
#include <QThreadPool>

#include <GL/glew.h>

#include <new>

namespace {

GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }

// The attribute and matrix stacks as a frame found them. A frame that
// throws leaves its pushes behind; popping back keeps every later frame
// starting from the same state.
class GlStacks {
public:
    GlStacks()
    {
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &m_attribs);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &m_modelView);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &m_projection);
    }
    void restore() const
    {
        popTo(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, m_modelView);
        popTo(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, m_projection);
        glMatrixMode(GL_MODELVIEW);
        GLint depth = 0;
        for (glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth); depth > m_attribs; --depth)
            glPopAttrib();
    }

private:
    static void popTo(GLenum mode, GLenum query, GLint depth)
    {
        glMatrixMode(mode);
        GLint now = 0;
        for (glGetIntegerv(query, &now); now > depth; --now)
            glPopMatrix();
    }

    GLint m_attribs = 0;
    GLint m_modelView = 0;
    GLint m_projection = 0;
};

// Hands the context from the painter's engine to raw OpenGL and back,
// however the frame ends.
class NativePainting {
public:
    explicit NativePainting(QPainter* painter) : m_painter(painter) { m_painter->beginNativePainting(); }
    ~NativePainting() { m_painter->endNativePainting(); }
    NativePainting(const NativePainting&) = delete;
    NativePainting& operator=(const NativePainting&) = delete;

private:
    QPainter* m_painter;
};

} // namespace

GraphicsScene::GraphicsScene() : QGraphicsScene(nullptr)
{
    modelSubMenu = new ModelSubMenu(MainWndPtr::s_ptr);
    supportEditDlg = new SupportEditDlg(MainWndPtr::s_ptr);
    // The first use of the scene front: it builds the scene library in the
    // view's current context.
    connect(gm(), &GraphMgr::sceneUpdated, this, [this] { update(); });
    // What the scene shows changes only with a signal of the scene front
    // or the UI state, or with a change the scene library itself notes.
    m_frameWatch.watch(gm());
    m_frameWatch.watch(Singleton<UiStateMgr>::instance());
    m_freeAfterFrames.setSingleShot(true);
    m_freeAfterFrames.setInterval(kRestBeforeFreeingMs);
    // Off the GUI thread: it walks the whole heap.
    connect(&m_freeAfterFrames, &QTimer::timeout, this,
            [] { QThreadPool::globalInstance()->start([] { returnFreedMemory(); }); });
}

QPointF GraphicsScene::getGLPos(const QPointF& scenePos) const
{
    return QPointF(scenePos.x(), sceneRect().height() - scenePos.y());
}

graph::SupportParam GraphicsScene::getSupportParam()
{
    return prepareSupportRequest(SupportSlnAid::currentSupportSln());
}

graph::HoleParam GraphicsScene::getMakeHoleParam()
{
    const CfgMakeHole& cfg = Singleton<ConfigMgr>::instance()->makeHole;
    graph::HoleParam param;
    param.shape = cfg.holeShape;
    param.size = static_cast<float>(cfg.holeSize);
    param.bottomSize = static_cast<float>(cfg.holeBottomSize);
    param.depth = static_cast<float>(cfg.holeDepth);
    param.direction = cfg.holeDirection;
    return param;
}

graph::FontModelParam GraphicsScene::getFontModelParam()
{
    const CfgFontModel& cfg = Singleton<ConfigMgr>::instance()->fontModel;
    const float r = cfg.reliefHeight;
    graph::FontModelParam param;
    param.text = cfg.content;
    param.size = cfg.fontHeight;
    param.engraved = r < -0.001f;
    param.height = param.engraved ? 0.5f - r : r + 0.5f;
    param.depth = param.engraved ? -r : 0.5f;
    return param;
}

void GraphicsScene::drawBackground(QPainter* painter, const QRectF&)
{
    const NativePainting native(painter);
    // The engine may leave another matrix mode current; the scene's frame
    // pushes and pops the model-view matrix.
    glMatrixMode(GL_MODELVIEW);
    const GlStacks stacks;
    const QPaintEngine* engine = painter->paintEngine();
    // A picture of the view (a grab into an image) draws the scene anew.
    const bool onScreen =
        engine && (engine->type() == QPaintEngine::OpenGL2 || engine->type() == QPaintEngine::OpenGL);
    if (graph::Singleton<graph::Scene>::instance()->pendingUpdate() != graph::UPDATE_NONE)
        m_frame.invalidate();
    // The driver frees what a frame of a big model took only to the
    // allocator; once the view has rested that goes back to the system.
    const auto render = [this] {
        gm()->render();
        freeMemoryAfterRest();
    };
    try {
        if (onScreen)
            m_frame.draw(render);
        else
            render();
    } catch (const std::bad_alloc&) {
        m_frame.invalidate();
        stacks.restore();
        gm()->removeUnrenderableModel();
        if (!outOfMemoryQueued) {
            outOfMemoryQueued = true;
            QMetaObject::invokeMethod(&m_later, [this] { showOutOfMemory(); }, Qt::QueuedConnection);
        }
    }
}

void GraphicsScene::showOutOfMemory()
{
    outOfMemoryQueued = false;
    MsgDlg::critical(MainWndPtr::s_ptr, ts(11), ts(336));
}

void GraphicsScene::drawForeground(QPainter* painter, const QRectF& rect) { scenePainter.draw(painter, rect); }
