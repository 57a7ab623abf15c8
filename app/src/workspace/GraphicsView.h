#pragma once

#include <QGraphicsView>
#include <QPointF>
#include <QStringList>

class QGLWidget;
class GraphicsScene;

// The 3D view, the main window's central widget: a graphics view whose
// viewport is an OpenGL widget and whose scene draws the scene library's
// frame, the overlay items and the 2D overlays (GraphicsScene). Building it
// makes the OpenGL context in which the GUI thread renders, builds the
// scene library in it and starts the task thread with a context sharing it,
// so it comes before any task. Files dragged onto it go to the load
// workflow. GUI thread only; lives for the process.
class GraphicsView : public QGraphicsView {
public:
    GraphicsView();
    ~GraphicsView() override;

    GraphicsScene* graphicsScene() const { return m_scene; }
    QGLWidget* glWidget() const { return m_glWidget; }
    // The local paths of the drag in progress that may be dropped.
    const QStringList& acceptedFileList() const { return acceptedFiles; }

    // Euclidean, in single precision.
    static float dist(const QPointF& a, const QPointF& b);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    // A text cursor blinking in a field of the panels over the view draws
    // the whole view anew at each blink: while the view's window has the
    // keyboard, text cursors stand still.
    void onFocusChanged(QWidget* now);

    QStringList acceptedFiles;
    bool m_cursorHeld = false;
    int m_cursorFlashTime = 0;
    QMetaObject::Connection m_focusWatch;
    QGLWidget* m_glWidget = nullptr;
    GraphicsScene* m_scene = nullptr;
};
