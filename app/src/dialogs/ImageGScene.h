#pragma once

#include "print/MStatusDlg.h"
#include "workspace/StatusBar.h"

#include "graph/SliceModel.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWidget>

class QGraphicsProxyWidget;

// One layer picture of a sliced result, panned with the mouse and zoomed
// with the wheel, under a translucent panel with the printer status and the
// status bar. Layers are shown inverted, black on white, and stretched
// across when the result's pixels are not square.
class ImageGScene : public QGraphicsScene {
public:
    ImageGScene();
    ~ImageGScene() override;

    // The panel's size; fits the picture again.
    void setSize(const QSize& size);
    // The picture into 85 % of the scene, centred; nothing while hidden.
    void zoomToFit();
    void setEnabled(bool enabled);
    void onSliceModelLoaded(const graph::SliceModelPtr& model, const QString& fileName);
    // One-based layer number.
    void onCurrentValueChanged(int layer);

    QGraphicsPixmapItem* pictureItem() { return &m_item; }
    float zoomFactor() const { return m_zoom; }
    QWidget* overlayPanel() { return &m_panel; }
    MStatusDlg* statusDlg() { return &m_mstatus; }
    StatusBar* statusBar() { return &m_statusBar; }

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void wheelEvent(QGraphicsSceneWheelEvent* e) override;

private:
    void setupLayout();
    void onSceneRectChanged(const QRectF& rect);

    QGraphicsPixmapItem m_item;
    float m_zoom = 1.0f;
    graph::SliceModelPtr m_model;
    QWidget m_panel;
    MStatusDlg m_mstatus;
    StatusBar m_statusBar;
    bool m_stretch = false;
    int m_stretchWidth = 1;
    QGraphicsProxyWidget* m_proxy = nullptr; // the scene's item for m_panel
};
