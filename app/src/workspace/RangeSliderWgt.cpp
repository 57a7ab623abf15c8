/*
 * Keeps the slider, the two layer boxes and GraphMgr's display limits in step. updateHeightRange
 * finds the layer height, the top and the layer count, then sets the ranges. Slider moves, typed
 * numbers and range updates end in sliderUpperValueChanged or sliderLowerValueChanged, which fill
 * the box, send the limit, move the box beside its handle and emit the panel's signal.
 * Programmatic writes to the boxes, and the slider writes made for a typed number, block signals,
 * or the handlers would call each other in turn. Heights rest on m_layerHeight and m_topHeight, so
 * these must be set before any handler runs.
 */
#include "workspace/RangeSliderWgt.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVector3D>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }

bool usableHeight(float lh) { return std::isfinite(lh) && lh > 0.0f; }

// Layers needed to reach the top, a started layer counting whole.
int layerCount(float top, float lh)
{
    // The negated comparison also turns away a NaN top, for which top <= 0 would be false.
    if (!usableHeight(lh) || !(top > 0.0f))
        return 0;
    const float layers = top / lh;
    // Checked before the cast, since converting a float beyond the int range is undefined.
    if (!(layers < float(INT_MAX - 1)))
        return 0;
    int n = int(layers);
    // A top of 10.1 with layers of 0.5 gives 20 whole layers reaching 10.0, so a 21st is added; a
    // top of 10.0 stays at 20.
    if (top > float(n) * lh)
        ++n;
    return std::max(0, n);
}

void setupBox(OverlayWgt& box, QLabel& label, QSpinBox& spin)
{
    auto* layout = new QVBoxLayout(&box);
    // onFontSizeChanged counts on these margins: 2 + 2 in the label's height and 1 + 1 in the
    // box's width. Change them together.
    layout->setContentsMargins(1, 2, 1, 2);
    layout->setSpacing(0);
    layout->addWidget(&label);
    layout->addWidget(&spin);
}

} // namespace

RangeSliderWgt::RangeSliderWgt(QWidget* parent)
    : QWidget(parent), m_slider(Qt::Vertical, RangeSlider::BothHandles),
      m_upperBox(nullptr, QColor("#dddddd"), 4), m_lowerBox(nullptr, QColor("#dddddd"), 4)
{
    initWidget();
    setupLayout();
    // Connected before the first range update, so that whatever the slider emits during it already
    // reaches the handlers.
    connectEvent();
    updateHeightRange();
    onFontSizeChanged(uiState().fontSize());
}

QString RangeSliderWgt::spinStyleSheet()
{
    return QStringLiteral(
        "QAbstractSpinBox{height:20px;min-width:30px;padding-left:0px;padding-right:0px;"
        "border:1px solid #cccccc;border-radius:4px;qproperty-alignment:AlignCenter;}"
        "QAbstractSpinBox:hover{border-color:#00a3ec;}"
        "QAbstractSpinBox:focus{border-color:#00a3ec;}"
        "QAbstractSpinBox::up-button{subcontrol-origin:border;subcontrol-position:top right;"
        "width:10px;margin-right:1px;border-image:url(:/spin-up1);}"
        "QAbstractSpinBox::up-button:hover{border-image:url(:/spin-upHover1);}"
        "QAbstractSpinBox::up-button:pressed{border-image:url(:/spin-upPress1);}"
        "QAbstractSpinBox::down-button{subcontrol-origin:border;subcontrol-position:bottom right;"
        "width:10px;margin-right:1px;border-image:url(:/spin-down1);}"
        "QAbstractSpinBox::down-button:hover{border-image:url(:/spin-downHover1);}"
        "QAbstractSpinBox::down-button:pressed{border-image:url(:/spin-downPress1);}"
        "QAbstractSpinBox:disabled{color:#808080;background:#dddddd;}");
}

void RangeSliderWgt::initWidget()
{
    for (QSpinBox* spin : {&m_upperSpin, &m_lowerSpin}) {
        spin->setStyleSheet(spinStyleSheet());
        spin->setAlignment(Qt::AlignCenter);
        // Lets eventFilter see the mouse releases on the boxes.
        spin->installEventFilter(this);
    }
    m_upperLabel.setAlignment(Qt::AlignCenter);
    m_lowerLabel.setAlignment(Qt::AlignCenter);
    m_upperBox.setAttribute(Qt::WA_StyledBackground);
    m_lowerBox.setAttribute(Qt::WA_StyledBackground);
}

void RangeSliderWgt::setupLayout()
{
    setupBox(m_upperBox, m_upperLabel, m_upperSpin);
    setupBox(m_lowerBox, m_lowerLabel, m_lowerSpin);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(&m_upperBox);
    column->addWidget(&m_lowerBox);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 14, 0, 14);
    layout->setSpacing(0);
    layout->addLayout(column);
    layout->addWidget(&m_slider);
}

void RangeSliderWgt::connectEvent()
{
    // The true marks a change made on the slider itself, after which the handler gives it the
    // keyboard focus.
    connect(&m_slider, &RangeSlider::upperValueChanged, this, [this](int v) { sliderUpperValueChanged(v, true); });
    connect(&m_slider, &RangeSlider::lowerValueChanged, this, [this](int v) { sliderLowerValueChanged(v, true); });
    connect(&m_upperSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { spinValueChanged(&m_upperSpin); });
    connect(&m_lowerSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { spinValueChanged(&m_lowerSpin); });
    connect(&graphMgr(), &GraphMgr::projStateUpdated, this, &RangeSliderWgt::updateHeightRange);
    connect(&uiState(), &UiStateMgr::sliceHeightChanged, this, &RangeSliderWgt::updateHeightRange);
    connect(&uiState(), &UiStateMgr::machineIdChanged, this, &RangeSliderWgt::updateHeightRange);
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, &RangeSliderWgt::onFontSizeChanged);
}

bool RangeSliderWgt::previewing() const { return uiState().uiMode() == UiModeSlicePreview; }

void RangeSliderWgt::updateHeightRange()
{
    int n = 0;
    if (previewing()) {
        m_layerHeight = graphMgr().getGcodeLayerHeight();
        n = std::max(0, graphMgr().getGcodeLayerCnt());
        // In the preview the top follows from the layer count, so the last layer ends exactly on
        // it.
        m_topHeight = float(n) * m_layerHeight;
        // The base class version is called on purpose: this class's setEnabled would overwrite
        // m_enabled, the caller's own wish.
        QWidget::setEnabled(n > 0 && m_enabled);
    } else {
        m_layerHeight = float(ConfigMgr::sliceCfg(uiState().machineId()).customHeight);
        QVector3D lo, hi;
        graphMgr().getModelAabb(lo, hi, true);
        // Only the upper z counts; a scene wholly below 0 has no height to slice.
        m_topHeight = std::max(0.0f, hi.z());
        n = layerCount(m_topHeight, m_layerHeight);
        // Without a usable layer height there is nothing to count in.
        QWidget::setEnabled(m_enabled && graphMgr().getModelCnt() > 0 && usableHeight(m_layerHeight));
    }
    {
        // A shrinking range can change a box's value; unblocked, that would write to the slider
        // while it still has its old range.
        const QSignalBlocker upper(&m_upperSpin);
        const QSignalBlocker lower(&m_lowerSpin);
        m_upperSpin.setRange(0, n);
        m_lowerSpin.setRange(0, n);
    }
    m_slider.setRange(0, n);
    // Brings the lower box, limit and listeners to 0 whether or not setRange made the slider emit.
    sliderLowerValueChanged(0, false);
}

float RangeSliderWgt::heightOf(int value) const
{
    const float h = float(value) * m_layerHeight;
    // The last layer may be a started one: with layers of 0.5 and a top of 10.1, layer 21 would
    // lie at 10.5 and is shown as 10.1.
    return previewing() ? h : std::min(m_topHeight, h);
}

void RangeSliderWgt::sliderUpperValueChanged(int value, bool fromSlider)
{
    {
        // Otherwise setValue would go through spinValueChanged back to the slider.
        const QSignalBlocker block(&m_upperSpin);
        m_upperSpin.setValue(value);
    }
    const float height = heightOf(value);
    if (previewing()) {
        graphMgr().setGcodeUpperLayer(value);
    } else if (!usableHeight(m_layerHeight)) {
        // Nothing to clip by: everything shows.
        graphMgr().setUpperClipValue(m_topHeight + 1.0f);
    } else {
        // Layer 0 puts the limit half a layer below height 0, not on it: -0.25 for layers of 0.5.
        graphMgr().setUpperClipValue(value == 0 ? height - m_layerHeight / 2 : height);
    }
    m_upperLabel.setText(QString::number(height, 'f', 3));
    updateUpperPos(value);
    // Only the other box loses the focus, so typing in this one can go on.
    Utils::clearFocus(&m_lowerSpin);
    if (fromSlider)
        m_slider.setFocus(Qt::OtherFocusReason);
    emit upperValueChanged(value);
}

void RangeSliderWgt::sliderLowerValueChanged(int value, bool fromSlider)
{
    {
        const QSignalBlocker block(&m_lowerSpin);
        m_lowerSpin.setValue(value);
    }
    const float height = heightOf(value);
    if (previewing()) {
        graphMgr().setGcodeLowerLayer(value);
    } else if (!usableHeight(m_layerHeight)) {
        // Together with the upper limit above the top, this leaves the whole height in view.
        graphMgr().setLowerClipValue(-1.0f);
    } else {
        // The mirror of the upper case: at the last layer the limit goes half a layer past the
        // top, for a top of 10.1 and layers of 0.5 to 10.35.
        graphMgr().setLowerClipValue(value == m_slider.maximum() ? height + m_layerHeight / 2 : height);
    }
    m_lowerLabel.setText(QString::number(height, 'f', 3));
    updateLowerPos(value);
    Utils::clearFocus(&m_upperSpin);
    if (fromSlider)
        m_slider.setFocus(Qt::OtherFocusReason);
    emit lowerValueChanged(value);
}

void RangeSliderWgt::spinValueChanged(QSpinBox* spin)
{
    const bool lower = spin == &m_lowerSpin;
    {
        // The slider is set silently and its value read back below, so the box ends up with what
        // the slider settled on, and the handler runs once, with false, leaving the focus in the
        // box.
        const QSignalBlocker block(&m_slider);
        if (lower)
            m_slider.setLowerValue(spin->value());
        else
            m_slider.setUpperValue(spin->value());
    }
    if (lower)
        sliderLowerValueChanged(m_slider.lowerValue(), false);
    else
        sliderUpperValueChanged(m_slider.upperValue(), false);
}

namespace {

int slideSpan(const RangeSlider& s)
{
    const int span = s.maximum() - s.minimum();
    // At least 1, as the position functions divide by it and an empty scene has the range 0..0.
    return span <= 0 ? 1 : span;
}

} // namespace

void RangeSliderWgt::updateUpperPos(int value)
{
    // The track leaves out 8 pixels at each end. With a slider 416 high and the range 0..100, the
    // track is 400; value 75 lies 100 along it, which centres the box 108 below the slider's top.
    const int track = m_slider.height() - 16;
    const int along = int(float((m_slider.maximum() - value) * track) / float(slideSpan(m_slider)));
    m_upperBox.move(m_slider.x() - m_upperBox.width() - 5, m_slider.y() + along - m_upperBox.height() / 2 + 8);
    m_upperBox.raise();
}

void RangeSliderWgt::updateLowerPos(int value)
{
    const int track = m_slider.height() - 16;
    // Measured from the bottom: in the same slider, value 25 centres the box at 416 - 8 - 100 =
    // 308, just where updateUpperPos would put that value.
    const int along = int(float((value - m_slider.minimum()) * track) / float(slideSpan(m_slider)));
    m_lowerBox.move(m_slider.x() - m_lowerBox.width() - 5,
                    m_slider.y() + m_slider.height() - 8 - along - m_lowerBox.height() / 2);
    // The boxes overlap when the handles are close; the one moved last lies on top.
    m_lowerBox.raise();
}

bool RangeSliderWgt::eventFilter(QObject* watched, QEvent* e)
{
    // A click on a box's arrows (its text field takes the clicks on the
    // number) changes the layer as the slider does and leaves the keyboard
    // to the slider: a text cursor left blinking in the box would draw the
    // whole view anew twice a second.
    if ((watched == &m_upperSpin || watched == &m_lowerSpin) && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The filter runs before the spin box handles the release, so the focus check is queued
        // until after it. With this as context, the call is dropped if the panel is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_upperSpin.hasFocus() || m_lowerSpin.hasFocus())
                    m_slider.setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

void RangeSliderWgt::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The layout has its own places for the boxes in the column, so both are put back beside their
    // handles.
    updateUpperPos(m_slider.upperValue());
    updateLowerPos(m_slider.lowerValue());
}

void RangeSliderWgt::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    for (QSpinBox* spin : {&m_upperSpin, &m_lowerSpin})
        spin->setFixedSize(int(50 * s), int(20 * s));
    // At a scale of 1 the box is 52 x 40 and holds a label 16 high and a spin box 20 high between
    // margins of 2.
    for (OverlayWgt* box : {&m_upperBox, &m_lowerBox})
        box->setFixedSize(int(50 * s + 2), int(40 * s));
    // The room the box's layout gives them, fixed: a new height or layer
    // number then lays nothing out again, so a layer change is one paint.
    for (QLabel* label : {&m_upperLabel, &m_lowerLabel})
        label->setFixedSize(int(50 * s), int(40 * s) - 4 - int(20 * s));
    // Comes after the resizing, because the positions depend on the boxes' width and height.
    updateUpperPos(m_upperSpin.value());
    updateLowerPos(m_lowerSpin.value());
    // Room for the slider, a box of 52 at scale 1, the left margin of 5 and the gap of 5 between
    // box and slider.
    setFixedWidth(int(float(m_slider.width()) + 52 * s + 10));
    layout()->setContentsMargins(5, int(16 * s), 0, int(16 * s));
}

void RangeSliderWgt::setEnabled(bool enabled)
{
    // Remembered, so that later range updates can't enable a panel that was switched off here.
    m_enabled = enabled;
    QWidget::setEnabled(enabled);
}

void RangeSliderWgt::clearFocus()
{
    Utils::clearFocus(&m_upperSpin);
    Utils::clearFocus(&m_lowerSpin);
}
