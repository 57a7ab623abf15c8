/*
 * Hosts ImageGScene and passes each new view size on to it, which resizes the panel and refits the
 * picture. For drags, the files accepted on entry are kept in m_dragFiles, and whether that list
 * is empty decides the answer to later moves.
 */
#include "dialogs/ImageGView.h"

#include "back/Singleton.h"
#include "flows/LoadDlgMgr.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

ImageGView::ImageGView()
{
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAcceptDrops(true);
    // The scene is exactly the view's size: nothing to scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setScene(&m_scene);
}

void ImageGView::setEnabled(bool enabled) { m_scene.setEnabled(enabled); }

void ImageGView::resizeEvent(QResizeEvent* e)
{
    // The scene rectangle first: the fit measures it.
    m_scene.setSceneRect(0, 0, e->size().width(), e->size().height());
    m_scene.setSize(e->size());
    QGraphicsView::resizeEvent(e);
}

void ImageGView::dragEnterEvent(QDragEnterEvent* e)
{
    m_dragFiles.clear();
    QStringList paths;
    // A URL that is not a local file turns into an empty path and is passed on with the others.
    for (const QUrl& url : e->mimeData()->urls())
        paths << url.toLocalFile();
    m_dragFiles = Singleton<LoadDlgMgr>::instance()->getAcceptedFileList(paths);
    if (!m_dragFiles.isEmpty())
        e->acceptProposedAction();
}

void ImageGView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!m_dragFiles.isEmpty())
        e->acceptProposedAction();
}

void ImageGView::dragLeaveEvent(QDragLeaveEvent*) { m_dragFiles.clear(); }

// Overridden so that the drop is not forwarded to the scene, as QGraphicsView would do.
void ImageGView::dropEvent(QDropEvent*) {}
