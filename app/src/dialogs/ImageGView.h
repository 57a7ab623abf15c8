#pragma once

#include "dialogs/ImageGScene.h"

#include <QGraphicsView>
#include <QStringList>

// The view over the layer picture's scene; the scene always fills it.
// Dragged files that the load workflow takes are accepted, and a drop
// loads nothing.
class ImageGView : public QGraphicsView {
public:
    ImageGView();

    void setEnabled(bool enabled);
    ImageGScene* imageScene() { return &m_scene; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    ImageGScene m_scene;
    QStringList m_dragFiles;
};
