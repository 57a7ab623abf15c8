/*
 * Draws one layer of a sliced model as a pixmap item and lays a widget panel over it through a
 * proxy. onSliceModelLoaded keeps the model and works out the stretch, and onCurrentValueChanged
 * then uses both for each layer it fetches. Fitting, panning and zooming act on the item alone, so
 * they outlast a change of layer.
 */
#include "dialogs/ImageGScene.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ImageGScene::ImageGScene() : m_statusBar(&m_mstatus)
{
    m_panel.setAttribute(Qt::WA_TranslucentBackground);
    m_panel.setWindowOpacity(0.995);
    setBackgroundBrush(QColor(212, 225, 236));
    addItem(&m_item);
    // The item stays hidden until a model is loaded. Fitting, panning and zooming test its
    // visibility to learn whether there is a picture.
    m_item.hide();
    setupLayout();
    connect(this, &QGraphicsScene::sceneRectChanged, this, &ImageGScene::onSceneRectChanged);
}

ImageGScene::~ImageGScene()
{
    // Both are members: the scene must not delete them.
    removeItem(&m_item);
    if (m_proxy)
        m_proxy->setWidget(nullptr);
}

void ImageGScene::setupLayout()
{
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(&m_mstatus, 0, Qt::AlignRight | Qt::AlignBottom);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addLayout(right);
    auto* box = new QVBoxLayout(&m_panel);
    box->addLayout(row);
    box->addWidget(&m_statusBar);
    // Added after the picture item: items of equal z value stack in insertion order, so the panel
    // lies on top.
    m_proxy = addWidget(&m_panel);
}

void ImageGScene::onSceneRectChanged(const QRectF& rect) { m_panel.setFixedSize(int(rect.width()), int(rect.height())); }

void ImageGScene::setSize(const QSize& size)
{
    m_panel.setFixedSize(size);
    zoomToFit();
}

void ImageGScene::zoomToFit()
{
    if (!m_item.isVisible())
        return;
    const QRectF scene = sceneRect();
    const QRectF own = m_item.boundingRect();
    if (own.width() <= 0 || own.height() <= 0)
        return;
    // The smaller factor wins so that both sides fit. A 1000 by 500 picture in an 800 by 600 scene
    // gives 0.68 and 1.02, so it is drawn 680 by 340 at (60, 130).
    const float s = std::min(0.85f * float(scene.width()) / float(own.width()),
                             0.85f * float(scene.height()) / float(own.height()));
    m_zoom = s;
    // Replaces the whole transform, which discards earlier wheel zooming and its offsets. The
    // position below is reckoned from a scene rectangle that starts at 0, 0.
    m_item.setTransform(QTransform::fromScale(s, s));
    m_item.setPos((scene.width() - own.width() * s) / 2, (scene.height() - own.height() * s) / 2);
}

void ImageGScene::setEnabled(bool enabled)
{
    m_panel.setEnabled(enabled);
    m_statusBar.setEnabled(enabled);
}

void ImageGScene::onSliceModelLoaded(const graph::SliceModelPtr& model, const QString&)
{
    m_model = model;
    graph::SliceModelInfo info;
    Singleton<GraphMgr>::instance()->getSliceModelInfo(model, Singleton<UiStateMgr>::instance()->machineId(), info);
    // Pixels per physical unit along each axis. For 2500 by 800 pixels on 100 by 40 units these
    // are 25 and 20, so the width becomes 100 * 20 = 2000 while the height stays 800.
    const float dx = float(info.pixelWidth) / info.physicalWidth;
    const float dy = float(info.pixelHeight) / info.physicalHeight;
    m_stretchWidth = int(info.pixelWidth);
    m_stretch = false;
    // Only finite densities: a result without extents is shown as it is.
    if (std::isfinite(dx) && std::isfinite(dy) && std::fabs(dy - dx) > 0.001f) {
        m_stretch = true;
        m_stretchWidth = int(info.physicalWidth * std::min(dx, dy));
    }
    onCurrentValueChanged(1);
    m_item.show();
    // Runs from the event loop after this handler has returned. The item has to be visible by
    // then, because zoomToFit does nothing for a hidden one.
    QTimer::singleShot(0, this, &ImageGScene::zoomToFit);
}

void ImageGScene::onCurrentValueChanged(int layer)
{
    if (!m_model || layer < 1)
        return;
    // Layers count from 1 here and from 0 in GraphMgr. The test above also keeps 0 from wrapping
    // round in the unsigned conversion.
    graph::SliceModelLayerData data;
    if (!Singleton<GraphMgr>::instance()->getSliceLayerImage(m_model, unsigned(layer - 1), data))
        return;
    QImage image = data.image;
    // bits() detaches the image from shared data, so the inversion changes only this copy. A byte
    // of 64 becomes 191.
    uchar* bytes = image.bits();
    for (qsizetype i = 0, n = image.sizeInBytes(); i < n; ++i)
        bytes[i] = uchar(~bytes[i]);
    if (m_stretch && m_stretchWidth > 0)
        image = image.scaled(m_stretchWidth, image.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_item.setPixmap(QPixmap::fromImage(image));
}

void ImageGScene::mouseMoveEvent(QGraphicsSceneMouseEvent* e)
{
    // The base class goes first so that items and the panel's widgets can take the event. The
    // picture is dragged only if none did and a button is held.
    QGraphicsScene::mouseMoveEvent(e);
    if (m_item.isVisible() && !e->isAccepted() && e->buttons() != Qt::NoButton)
        m_item.moveBy(e->scenePos().x() - e->lastScenePos().x(), e->scenePos().y() - e->lastScenePos().y());
}

void ImageGScene::wheelEvent(QGraphicsSceneWheelEvent* e)
{
    QGraphicsScene::wheelEvent(e);
    if (e->isAccepted() || e->orientation() != Qt::Vertical || !m_item.isVisible())
        return;
    // A usual wheel step is a delta of 120 and scales by 1.1. Two steps give 1.21, and a step back
    // divides by 1.1.
    const float f = std::pow(1.1f, float(e->delta()) / 120.0f);
    m_zoom *= f;
    const QRectF scene = sceneRect();
    const QPointF c = m_item.mapFromScene(QPointF(scene.width() / 2, scene.height() / 2));
    // Scales about the point of the picture that lies at the scene's centre, so that point stays
    // put. The flag combines this with the present transform instead of replacing it.
    m_item.setTransform(QTransform().translate(c.x(), c.y()).scale(f, f).translate(-c.x(), -c.y()), true);
}
