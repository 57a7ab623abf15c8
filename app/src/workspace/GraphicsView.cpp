#include "workspace/GraphicsView.h"

#include "workspace/GraphicsScene.h"

#include "flows/LoadDlgMgr.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGLContext>
#include <QGLFormat>
#include <QGLWidget>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QMimeData>
#include <QResizeEvent>
#include <QStyleHints>
#include <QUrl>

#include <cmath>

GraphicsView::GraphicsView() : QGraphicsView(static_cast<QWidget*>(nullptr))
{
    m_glWidget = new QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer | QGL::SampleBuffers));
    // The context stays current on the GUI thread from here on.
    m_glWidget->makeCurrent();
    setViewport(m_glWidget);
    // The scene's first use of the scene front builds the scene library in
    // this context. The task thread's context comes after it: nothing may
    // touch the scene's singleton from another thread before it is built.
    m_scene = new GraphicsScene();
    setScene(m_scene);
    Singleton<TaskMgr>::instance()->init(m_glWidget->context()->contextHandle());
    m_glWidget->makeCurrent();
    // After the handlers of its end (a slice's preview is read there).
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, m_scene, [this] { m_scene->freeMemoryAfterRest(); },
            Qt::QueuedConnection);
    // The background is one OpenGL frame: every update repaints all of it.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Scene positions are viewport pixels: no frame, nothing to scroll.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hovering highlights and previews: moves without a button count too
    // (Qt tracks the viewport only for hover items).
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

GraphicsView::~GraphicsView()
{
    // The base destructors hand the focus on, and the application reports
    // it while only the QWidget part of the view is left.
    disconnect(m_focusWatch);
    if (m_cursorHeld)
        QGuiApplication::styleHints()->setCursorFlashTime(m_cursorFlashTime);
}

void GraphicsView::onFocusChanged(QWidget* now)
{
    // The fields over the view take the keyboard through the view: to the
    // application the view's window has it. Its other windows (dialogs)
    // are windows of their own.
    const bool over = now && now->window() == window();
    QStyleHints* hints = QGuiApplication::styleHints();
    if (over && !m_cursorHeld) {
        m_cursorFlashTime = hints->cursorFlashTime();
        m_cursorHeld = true;
        hints->setCursorFlashTime(0);
    } else if (!over && m_cursorHeld) {
        m_cursorHeld = false;
        hints->setCursorFlashTime(m_cursorFlashTime);
    }
}

float GraphicsView::dist(const QPointF& a, const QPointF& b)
{
    const float dx = float(b.x() - a.x());
    const float dy = float(b.y() - a.y());
    return std::sqrt(dx * dx + dy * dy);
}

void GraphicsView::resizeEvent(QResizeEvent* e)
{
    const QSize size = viewport()->size();
    m_scene->setSceneRect(0, 0, size.width(), size.height());
    const QRectF rect = m_scene->sceneRect();
    Singleton<GraphMgr>::instance()->setViewport(0, 0, int(rect.width()), int(rect.height()));
    QGraphicsView::resizeEvent(e);
}

void GraphicsView::dragEnterEvent(QDragEnterEvent* e)
{
    acceptedFiles.clear();
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        paths << url.toLocalFile();
    acceptedFiles = Singleton<LoadDlgMgr>::instance()->getAcceptedFileList(paths);
    if (!acceptedFiles.isEmpty()) {
        e->setDropAction(e->proposedAction());
        e->accept();
    }
}

void GraphicsView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!acceptedFiles.isEmpty()) {
        e->setDropAction(e->proposedAction());
        e->accept();
    }
}

void GraphicsView::dragLeaveEvent(QDragLeaveEvent*) { acceptedFiles.clear(); }

void GraphicsView::dropEvent(QDropEvent*)
{
    if (!acceptedFiles.isEmpty())
        Singleton<LoadDlgMgr>::instance()->loadFile(acceptedFiles);
}

bool GraphicsView::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::UpdateRequest) {
        // The widgets over the view (the overlay menu) send their changes
        // by requests of their own that come after this one: taken now,
        // they are drawn in this paint instead of asking for another.
        for (QGraphicsItem* item : m_scene->items()) {
            if (item->isWidget() && static_cast<QGraphicsWidget*>(item)->inherits("QGraphicsProxyWidget")) {
                if (QWidget* embedded = static_cast<QGraphicsProxyWidget*>(item)->widget())
                    QCoreApplication::sendPostedEvents(embedded, QEvent::UpdateRequest);
            }
        }
        // Where the scene gathers them before it asks the view.
        QCoreApplication::sendPostedEvents(m_scene, QEvent::MetaCall);
    }
    return QGraphicsView::viewportEvent(e);
}
