/*
 * Turns typed angles into relative turns of the picked models. A field's change goes through
 * rotate, which hands GraphMgr the difference to the value last applied. GraphMgr's signals come
 * back to onModelUpdated, which sets the fields and the applied values to 0 together. m_updating
 * keeps these two paths from setting each other off. The select button's checked state drives the
 * rotate mode in UiStateMgr, so unchecking it in code also ends that mode.
 */
#include "workspace/PositionWgt.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }

} // namespace

PositionWgt::PositionWgt(QWidget* parent)
    : EditWgt(parent), m_xLabel("X"), m_yLabel("Y"), m_zLabel("Z")
{
    initWidget();
    translate();
    setupLayout();
    connectEvent();
    // The signal reports later changes only, so the present size is applied by hand.
    onFontSizeChanged(uiState().fontSize());
}

void PositionWgt::initWidget()
{
    for (QDoubleSpinBox* field : {&m_xField, &m_yField, &m_zField}) {
        // Without tracking, valueChanged waits until the entry is finished: typing 45 turns once
        // by 45 and not first by 4.
        field->setKeyboardTracking(false);
        field->setStyleSheet(Style::spinBoxStyle());
    }
    for (QLabel* label : {&m_xLabel, &m_yLabel, &m_zLabel})
        label->setAlignment(Qt::AlignCenter);
    m_selectBase.setCheckable(true);
    m_selectBase.setStyleSheet(Style::overlayButtonStyle());
    m_reset.setStyleSheet(Style::overlayButtonStyle());
}

void PositionWgt::translate()
{
    m_selectBase.setText(ts(287));
    m_reset.setText(ts(81));
    Utils::needAdjustSize(this);
}

QHBoxLayout* PositionWgt::createLblSpinLayout(QDoubleSpinBox* field, QLabel* label)
{
    field->setSuffix(ts(2));
    field->setRange(-360.0, 360.0);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(field);
    return row;
}

void PositionWgt::setupLayout()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(createLblSpinLayout(&m_xField, &m_xLabel));
    layout->addLayout(createLblSpinLayout(&m_yField, &m_yLabel));
    layout->addLayout(createLblSpinLayout(&m_zField, &m_zLabel));
    layout->addItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Minimum));
    layout->addWidget(&m_selectBase);
    layout->addWidget(&m_reset);
    setConcentLayout(layout);
}

void PositionWgt::connectEvent()
{
    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(&m_xField, changed, this, [this](double v) { rotate(v, m_appliedX, 1, 0, 0); });
    connect(&m_yField, changed, this, [this](double v) { rotate(v, m_appliedY, 0, 1, 0); });
    connect(&m_zField, changed, this, [this](double v) { rotate(v, m_appliedZ, 0, 0, 1); });
    connect(&m_selectBase, &QPushButton::toggled, this, &PositionWgt::onSnapToggled);
    // Reset leaves the fields alone; they return to 0 when GraphMgr reports the turn and
    // onModelUpdated runs.
    connect(&m_reset, &QPushButton::clicked, &graphMgr(), &GraphMgr::resetPickedModelRotation);
    connect(&graphMgr(), &GraphMgr::pickedModelChanged, this, &PositionWgt::onModelUpdated);
    connect(&graphMgr(), &GraphMgr::pickedModelRotated, this, &PositionWgt::onModelUpdated);
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, &PositionWgt::onFontSizeChanged);
}

void PositionWgt::rotate(double value, float& applied, float x, float y, float z)
{
    // The setValue(0) calls in onModelUpdated also arrive here and must not turn the models back.
    if (m_updating)
        return;
    // Held during the turn, so that a pickedModelRotated emitted by the call doesn't zero the
    // field just typed in.
    m_updating = true;
    // Going from 30 to 45 turns by 15; going on to 40 turns by -5.
    const float d = float(value - double(applied));
    // A smaller difference is skipped and applied stays as it was, so the skipped part counts
    // towards the next change.
    if (std::fabs(d) >= 0.01f) {
        graphMgr().rotatePickedModel(x, y, z, d);
        applied = float(value);
    }
    m_updating = false;
}

void PositionWgt::onSnapToggled(bool checked)
{
    uiState().setModelRotateMode(checked ? ModelRotateSelectBase : ModelRotateFree, this);
}

void PositionWgt::onModelUpdated()
{
    if (m_updating)
        return;
    if (graphMgr().getPickedModelCnt() > 0) {
        m_updating = true;
        m_xField.setValue(0);
        m_yField.setValue(0);
        m_zField.setValue(0);
        // Must go to 0 with the fields: with 30 left here, typing 10 for a new selection would
        // turn it by -20.
        m_appliedX = m_appliedY = m_appliedZ = 0.0f;
        m_updating = false;
        // SLC models and supports may only turn about Z, so the Z field isn't switched with the
        // others.
        const bool free = graphMgr().getPickedSlcCnt() == 0 && !graphMgr().hasSupportPicked();
        m_selectBase.setEnabled(free);
        m_xField.setEnabled(free);
        m_yField.setEnabled(free);
        setContentVisible(true);
    } else {
        setContentVisible(false);
        // Unchecking emits toggled, which puts the rotate mode back to free when nothing is
        // picked.
        if (m_selectBase.isChecked())
            m_selectBase.setChecked(false);
    }
}

void PositionWgt::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    for (QDoubleSpinBox* field : {&m_xField, &m_yField, &m_zField})
        field->setMinimumSize(int(100 * s), int(28 * s));
    m_selectBase.setMinimumHeight(int(28 * s));
    m_reset.setMinimumHeight(int(28 * s));
    // The height grows by 140 per unit of scale: a factor of 1 gives 200 x 222, 1.5 gives 300 x
    // 292.
    setMinimumSize(int(200 * s), int((s - 1) * 140 + 222));
    Utils::needAdjustSize(this);
}

void PositionWgt::showEvent(QShowEvent* e)
{
    onModelUpdated();
    Utils::needAdjustSize(this);
    EditWgt::showEvent(e);
}

void PositionWgt::hideEvent(QHideEvent* e)
{
    // The select mode must not outlive the visible panel; unchecking ends it through
    // onSnapToggled.
    if (m_selectBase.isChecked())
        m_selectBase.setChecked(false);
    EditWgt::hideEvent(e);
}

void PositionWgt::mousePressEvent(QMouseEvent* e)
{
    m_xField.clearFocus();
    EditWgt::mousePressEvent(e);
}

void PositionWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditWgt::changeEvent(e);
}

// QWidget's own adjustSize isn't a slot; this one makes it callable as such.
void PositionWgt::adjustSize() { QWidget::adjustSize(); }
