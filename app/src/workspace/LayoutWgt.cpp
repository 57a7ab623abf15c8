/*
 * Shows the automatic layout settings and starts the layout task with them. The constructor fills
 * the controls from the stored settings, sets their texts, arranges them and connects the signals,
 * in that order. A click on the button hands the values to the one shared task, starts it and then
 * stores them. Changes of language and font size come back through translate and
 * onFontSizeChanged, which both have the panel's size adjusted.
 */
#include "workspace/LayoutWgt.h"

#include "back/ConfigMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskLayout.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"
#include "kit/Style.h"

#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

LayoutWgt::LayoutWgt(QWidget* parent) : OverlayWgt(parent, QColor(0, 101, 186, 102), 6)
{
    initWidget();
    translate();
    setupLayout();
    connectEvent();
    // The signal reports only later changes, so the current size is applied once by hand.
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    Utils::needAdjustSize(this);
}

// Created at the first call, and the same object after that. Since each run overwrites its
// arguments, they may be set only while no task is running.
TaskLayout& LayoutWgt::layoutTask()
{
    // Never destroyed, like the task thread it belongs to.
    static TaskLayout* task = new TaskLayout;
    return *task;
}

void LayoutWgt::initWidget()
{
    m_spaceLabel.setScaledContents(true);
    m_marginLabel.setScaledContents(true);
    m_layout.setStyleSheet(Style::overlayButtonStyle());

    // Loaded before the ranges and decimals are set: a stored value shows
    // rounded to one decimal and inside the range.
    const ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    // For example, a stored space of 0.12 becomes 0.1 with one decimal and then 0.3 by the range;
    // 45 becomes 30.
    m_space.setValue(cfg.autoLayoutSpace);
    m_margin.setValue(cfg.autoLayoutOffset);
    m_centerHigh.setChecked(cfg.autoLayoutCenterHighModel);

    m_space.setSingleStep(0.1);
    m_space.setDecimals(1);
    m_space.setRange(0.3, 30.0);
    m_space.setSuffix("mm");
    m_margin.setDecimals(1);
    m_margin.setSingleStep(0.1);
    m_margin.setRange(0.0, 10.0);
    m_margin.setSuffix("mm");
    m_space.setStyleSheet(Style::spinBoxStyle());
    m_margin.setStyleSheet(Style::spinBoxStyle());
    m_centerHigh.setStyleSheet(Style::checkBoxStyle());
}

void LayoutWgt::translate()
{
    m_spaceLabel.setText(ts(288));
    m_marginLabel.setText(ts(290));
    m_centerHigh.setText(ts(289));
    m_layout.setText(ts(97));
    Utils::needAdjustSize(this);
}

void LayoutWgt::setupLayout()
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(10);
    grid->addWidget(&m_spaceLabel, 0, 0);
    grid->addWidget(&m_space, 0, 1);
    grid->addWidget(&m_marginLabel, 1, 0);
    grid->addWidget(&m_margin, 1, 1);

    // The layout makes the controls children of the panel, yet they are members: they are
    // destroyed before the QWidget base, which then finds none of them left to delete.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addLayout(grid);
    layout->addItem(new QSpacerItem(0, 6));
    layout->addWidget(&m_centerHigh);
    layout->addItem(new QSpacerItem(0, 6));
    layout->addWidget(&m_layout);
}

void LayoutWgt::connectEvent()
{
    connect(&m_layout, &QPushButton::clicked, this, &LayoutWgt::onLayout);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this, &LayoutWgt::onFontSizeChanged);
}

void LayoutWgt::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    m_space.setMinimumSize(int(80 * s), int(28 * s));
    m_margin.setMinimumSize(int(80 * s), int(28 * s));
    m_layout.setFixedHeight(int(28 * s));
    // Only 112 of the 174 pixels of height grow with the font: a factor of 1.5 gives a minimum of
    // 300 by 230.
    setMinimumSize(int(200 * s), int((s - 1) * 112 + 174));
    Utils::needAdjustSize(this);
}

void LayoutWgt::onLayout()
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    // Checked before anything is touched: a refused layout changes neither the shared task's
    // arguments nor the stored settings.
    if (tasks->isBusy()) {
        MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(356));
        return;
    }
    const graph::LayoutType type = m_centerHigh.isChecked() ? graph::LAYOUT_HIGH_CENTER : graph::LAYOUT_3D;
    layoutTask().setArgs(type, float(m_space.value()), float(m_margin.value()));
    tasks->doTask(&layoutTask());

    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    // Narrowed to float, 0.3 may come back as about 0.30000001; the rounding in initWidget shows
    // 0.3 again.
    cfg.autoLayoutSpace = float(m_space.value());
    cfg.autoLayoutOffset = float(m_margin.value());
    cfg.autoLayoutCenterHighModel = m_centerHigh.isChecked();
    ConfigMgr::syncHistory();
}

void LayoutWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}

void LayoutWgt::showEvent(QShowEvent* e)
{
    Utils::needAdjustSize(this);
    QWidget::showEvent(e);
}

// QWidget ignores a press by default, which would pass it on to the parent.
void LayoutWgt::mousePressEvent(QMouseEvent* e) { e->accept(); }

// QWidget::adjustSize is not a slot; this one can be connected or invoked by name.
void LayoutWgt::adjustSize() { QWidget::adjustSize(); }
