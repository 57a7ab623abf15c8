/*
 * Drives support generation, support editing and the support settings from one panel. A click on a
 * raft, density or intensity button reaches a handler through its exclusive group, which turns the
 * button's position into a number, writes it to the current configuration and saves it. Reading
 * back runs the other way with signals blocked, so that showing a value does not store it again.
 * Whether the expert panel is hidden serves as the shared switch: while it is shown, density and
 * intensity choices are refused. Signals from the task manager lock the four action buttons while
 * a task runs.
 */
#include "workspace/SupportWgt.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"
#include "back/TaskGenSupport.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"
#include "kit/Style.h"
#include "workspace/SupportExpertWgt.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }
GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }

// Compares pointers and gives -1 for a button outside the array. The position is used rather than
// the group's own id, because addButton() without an id hands out negative ids.
int indexOf(QPushButton* const buttons[3], QAbstractButton* button)
{
    for (int i = 0; i < 3; ++i)
        if (buttons[i] == button)
            return i;
    return -1;
}

} // namespace

TaskGenSupport& SupportWgt::supportTask()
{
    // Made at first use, once the task thread's owner exists, and kept for
    // the program's life.
    static TaskGenSupport* task = new TaskGenSupport;
    return *task;
}

SupportWgt::SupportWgt(SupportExpertWgt* expert, QWidget* parent)
    : EditWgt(parent),
      m_raftRow(nullptr, Qt::white, 4),
      m_densityRow(nullptr, Qt::white, 4),
      m_intensityRow(nullptr, Qt::white, 4),
      m_expert(expert)
{
    // The order matters: initWidget() makes the buttons checkable and sets the ranges, and without
    // that updateWidget() could neither check a button nor set a lift height above the spin box's
    // default maximum. The handlers are connected already, but the first values are set with
    // signals blocked, so building the panel saves nothing.
    connectEvent();
    initWidget();
    translate();
    setupLayout();
    updateWidget();
    updateButtonGroup(false);
    onFontSizeChanged(uiState().fontSize());
    updateWidget();
    updateButtonGroup(!m_expert->isHidden());
}

void SupportWgt::connectEvent()
{
    connect(&m_generateBtn, &QPushButton::clicked, this, [this] { onGenerateSupport(); });
    connect(&m_deleteBtn, &QPushButton::clicked, this, [this] { onDeleteSupport(); });
    // Changing the choice in an exclusive group fires this signal twice, once for the button that
    // goes off and once for the one that goes on. From Lower to High it reports Lower with false
    // and High with true, so the handlers act on true alone.
    connect(&m_raftGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &SupportWgt::onRaftToggled);
    connect(&m_densityGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &SupportWgt::onDensityToggled);
    connect(&m_intensityGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &SupportWgt::onIntensityToggled);
    connect(&m_editBtn, &QPushButton::toggled, this, &SupportWgt::onEditSupportToggled);
    connect(&m_expertBtn, &QPushButton::toggled, this, &SupportWgt::onExpertToggled);
    connect(&tasks(), &TaskMgr::taskStarted, this, &SupportWgt::onTaskStarted);
    connect(&tasks(), &TaskMgr::taskStoped, this, &SupportWgt::onTaskStoped);
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(&uiState(), &UiStateMgr::machineIdChanged, this,
            [this](int newId, int oldId) { onMachineIdChanged(newId, oldId); });
    connect(&uiState(), &UiStateMgr::uiModeChanged, this, &SupportWgt::onUiModeChanged);
    connect(&graphMgr(), &GraphMgr::pickedModelChanged, this, &SupportWgt::onPickedModelChanged);
    // The configuration is fetched anew at each change, because the current one can be a different
    // one after a machine change. With the spin box's default keyboard tracking this also runs
    // while the user is still typing.
    connect(&m_liftHeight, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [](double v) {
        SupportSlnAid::currentSupportSlnCfg().liftHeight = float(v);
        ConfigMgr::syncSupportDLP();
    });
}

void SupportWgt::initWidget()
{
    for (QPushButton* b : {&m_generateBtn, &m_deleteBtn, &m_editBtn, &m_expertBtn})
        b->setStyleSheet(Style::overlayButtonStyle());
    m_liftHeight.setRange(0, 100);
    m_liftHeight.setSingleStep(1.0);
    m_liftHeight.setDecimals(1);
    m_liftHeight.setSuffix("mm");
    m_liftHeight.setStyleSheet(Style::spinBoxStyle());
    const std::pair<QButtonGroup*, QPushButton* const*> groups[] = {
        {&m_raftGroup, m_raftBtns}, {&m_densityGroup, m_densityBtns}, {&m_intensityGroup, m_intensityBtns}};
    for (const auto& g : groups) {
        g.first->setExclusive(true);
        for (int i = 0; i < 3; ++i) {
            g.second[i]->setStyleSheet(Style::buttonStyle());
            g.second[i]->setCheckable(true);
            g.first->addButton(g.second[i]);
        }
    }
    m_editBtn.setCheckable(true);
    m_editBtn.setChecked(false);
    m_expertBtn.setCheckable(true);
    m_expertBtn.setChecked(false);
    // Hidden and disabled to match the unchecked expert button. Other methods ask isHidden() to
    // learn whether expert mode is on, so the panel should be opened and closed through the
    // button, which keeps both in step.
    m_expert->hide();
    m_expert->setEnabled(false);
    for (QLabel* l : {&m_titleLbl, &m_raftLbl, &m_densityLbl, &m_intensityLbl, &m_liftLbl})
        l->setStyleSheet(Style::titleLabelStyle());
}

void SupportWgt::translate()
{
    m_titleLbl.setText(ts(80));
    m_generateBtn.setText(ts(175));
    m_deleteBtn.setText(ts(176));
    m_raftLbl.setText(ts(174));
    m_projectionBtn.setText(ts(177));
    m_rectangleBtn.setText(ts(164));
    m_disableBtn.setText(ts(208));
    m_densityLbl.setText(ts(178));
    m_lowerBtn.setText(ts(179));
    m_mediumDensityBtn.setText(ts(180));
    m_highBtn.setText(ts(181));
    m_intensityLbl.setText(ts(184));
    m_lightBtn.setText(ts(182));
    m_mediumIntensityBtn.setText(ts(180));
    m_heavyBtn.setText(ts(183));
    m_liftLbl.setText(ts(185));
    m_expertBtn.setText(ts(187));
    // The same pair of texts is set in onEditSupportToggled(); a change to one place is needed in
    // the other too.
    m_editBtn.setText(m_editBtn.isChecked() ? ts(72) : ts(186));
    Utils::needAdjustSize(this);
}

// Puts the three buttons inside row, which becomes their parent, and stacks the label above it. In
// the class each row is declared before its buttons, so the buttons are destroyed first and the
// row does not try to delete them. The returned layout has no parent until the caller adds it to
// another one.
QVBoxLayout* SupportWgt::createButtonLayout(QLabel* label, QWidget* row, QPushButton* a, QPushButton* b,
                                            QPushButton* c)
{
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(0);
    for (QPushButton* button : {a, b, c})
        buttons->addWidget(button);
    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    block->addWidget(label);
    block->addWidget(row);
    return block;
}

void SupportWgt::setupLayout()
{
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(16);
    auto* top = new QVBoxLayout;
    top->setSpacing(8);
    top->addWidget(&m_titleLbl);
    top->addWidget(&m_generateBtn);
    top->addWidget(&m_deleteBtn);
    content->addLayout(top);
    content->addLayout(createButtonLayout(&m_raftLbl, &m_raftRow, m_raftBtns[0], m_raftBtns[1], m_raftBtns[2]));
    content->addLayout(
        createButtonLayout(&m_densityLbl, &m_densityRow, m_densityBtns[0], m_densityBtns[1], m_densityBtns[2]));
    content->addLayout(createButtonLayout(&m_intensityLbl, &m_intensityRow, m_intensityBtns[0], m_intensityBtns[1],
                                          m_intensityBtns[2]));
    auto* lift = new QHBoxLayout;
    lift->setSpacing(0);
    lift->addWidget(&m_liftLbl);
    lift->addStretch(1);
    lift->addWidget(&m_liftHeight);
    content->addLayout(lift);
    auto* bottom = new QVBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(&m_editBtn);
    bottom->addWidget(&m_expertBtn);
    content->addLayout(bottom);
    setConcentLayout(content);
}

// Blocking the group is enough to keep the choice from being saved again, since the handlers
// listen to the group and not to the single buttons. The group is exclusive, so checking one
// button releases the one before.
void SupportWgt::selectStored(QButtonGroup& group, QPushButton* const buttons[3], int value)
{
    const QSignalBlocker block(&group);
    if (value >= 0 && value <= 2)
        buttons[value]->setChecked(true);
    else
        Utils::unselectButtonGroup(&group);
}

void SupportWgt::updateWidget()
{
    const CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
    // Raft values are stored as 0 Disable, 1 Projection, 2 Rectangle.
    const int raft = cfg.raftShape == 0 ? 2 : cfg.raftShape == 1 ? 0 : cfg.raftShape == 2 ? 1 : -1;
    selectStored(m_raftGroup, m_raftBtns, raft);
    selectStored(m_densityGroup, m_densityBtns, cfg.density);
    selectStored(m_intensityGroup, m_intensityBtns, cfg.intensity);
    // The box holds 0 to 100 with one decimal, so a stored 150 is shown as 100. As signals are
    // blocked, the stored 150 stays as it is until the user changes the box.
    const QSignalBlocker block(&m_liftHeight);
    m_liftHeight.setValue(double(cfg.liftHeight));
}

// Shows density and intensity as unset while the expert panel is open and brings the stored
// choices back when it closes. Raft and lift height are left alone. Unchecking needs no blocker
// here, because the handlers ignore buttons that go off.
void SupportWgt::updateButtonGroup(bool expertShown)
{
    if (expertShown) {
        Utils::unselectButtonGroup(&m_densityGroup);
        Utils::unselectButtonGroup(&m_intensityGroup);
        return;
    }
    const CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
    selectStored(m_densityGroup, m_densityBtns, cfg.density);
    selectStored(m_intensityGroup, m_intensityBtns, cfg.intensity);
}

void SupportWgt::onRaftToggled(QAbstractButton* button, bool checked)
{
    if (!checked)
        return;
    const int i = indexOf(m_raftBtns, button);
    if (i < 0)
        return;
    // The reverse of the mapping in updateWidget(): positions 0, 1 and 2 are stored as 1, 2 and 0.
    // Both must change together, or a saved Rectangle would come back as another button.
    SupportSlnAid::currentSupportSlnCfg().raftShape = i == 0 ? 1 : i == 1 ? 2 : 0;
    ConfigMgr::syncSupportDLP();
}

void SupportWgt::storeChoice(QButtonGroup& group, QPushButton* const buttons[3], QAbstractButton* button,
                             bool checked, const QLabel& label, int& field)
{
    if (!checked)
        return;
    // With the expert panel open the choice is refused and the group cleared again, with signals
    // blocked. The field keeps its old value: with 1 stored, a click on High changes nothing, and
    // Medium is checked again once the expert panel closes.
    if (!m_expert->isHidden()) {
        MsgDlg::warning(MainWndPtr::s_ptr, label.text(), ts(365));
        const QSignalBlocker block(&group);
        Utils::unselectButtonGroup(&group);
        return;
    }
    const int i = indexOf(buttons, button);
    if (i < 0)
        return;
    field = i;
    ConfigMgr::syncSupportDLP();
}

void SupportWgt::onDensityToggled(QAbstractButton* button, bool checked)
{
    storeChoice(m_densityGroup, m_densityBtns, button, checked, m_densityLbl,
                SupportSlnAid::currentSupportSlnCfg().density);
}

void SupportWgt::onIntensityToggled(QAbstractButton* button, bool checked)
{
    storeChoice(m_intensityGroup, m_intensityBtns, button, checked, m_intensityLbl,
                SupportSlnAid::currentSupportSlnCfg().intensity);
}

void SupportWgt::onGenerateSupport()
{
    // Checked before anything is touched, as there is a single generation task object: setArgs()
    // on it during a run would replace the arguments of that run.
    if (tasks().isBusy()) {
        MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(356));
        return;
    }
    if (graphMgr().getPickedModelSupportCnt() != 0) {
        // An answer other than 0 cancels and leaves the existing supports in place. They are
        // removed before the models are handed over, so generation starts from models without
        // them.
        if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(312)) != 0)
            return;
        graphMgr().removePickedModelSupport(true);
    }
    graph::ModelPtrs models;
    graphMgr().getPickedModelList(models);
    // Copies, taken here on the GUI thread: later edits do not reach the task.
    supportTask().setArgs(models, SupportSlnAid::currentSupportSln(), false);
    tasks().doTask(&supportTask());
}

void SupportWgt::onDeleteSupport() { graphMgr().removePickedModelSupport(true); }

void SupportWgt::onEditSupportToggled(bool checked)
{
    // The mode change comes back as uiModeChanged, and onUiModeChanged() then starts the prepare
    // task. Unchecking returns to the models mode, which starts nothing here.
    uiState().setUiMode(checked ? UiModeSupports : UiModeModels, this);
    m_editBtn.setText(checked ? ts(72) : ts(186));
}

void SupportWgt::onExpertToggled(bool checked)
{
    m_expert->setEnabled(checked);
    // Must come before updateExpertWgtPos(), which does nothing while the expert panel is hidden.
    m_expert->setVisible(checked);
    updateButtonGroup(checked);
    updateExpertWgtPos();
    SupportSlnAid::setExpertMode(checked);
}

void SupportWgt::updateExpertWgtPos()
{
    if (!!m_expert->isHidden())
        return;
    // Places the expert panel 10 pixels to the right with the bottom edges level. With this panel
    // at (10, 100), sized 240 x 452, and an expert panel 300 high, the target is (260, 252). The
    // numbers are in this panel's parent coordinates, so both need the same parent to line up.
    m_expert->move(x() + width() + 10, y() + height() - m_expert->height());
}

// Reacts to any task, the prepare task started by the edit button included. The choices stay
// usable, since they only write the configuration.
void SupportWgt::onTaskStarted(TaskBase*)
{
    for (QPushButton* b : {&m_generateBtn, &m_deleteBtn, &m_editBtn, &m_expertBtn})
        b->setEnabled(false);
}

void SupportWgt::onTaskStoped(TaskBase*)
{
    for (QPushButton* b : {&m_generateBtn, &m_deleteBtn, &m_editBtn, &m_expertBtn})
        b->setEnabled(true);
}

void SupportWgt::onUiModeChanged(int mode, int, QObject*)
{
    // Runs for a change from any source, not just the edit button, so the prepare task also starts
    // when other code enters supports mode.
    if (mode != UiModeSupports)
        return;
    m_prepareTask.setConfig(SupportSlnAid::currentSupportSln());
    tasks().doTask(&m_prepareTask);
}

void SupportWgt::onPickedModelChanged()
{
    // During support editing a changed or empty pick must not hide the panel, since the edit
    // button that ends the mode is on it.
    if (uiState().uiMode() == UiModeSupports)
        return;
    graph::ModelPtrs picked;
    graphMgr().getPickedModelList(picked);
    if (!picked.empty()) {
        setContentVisible(true);
        return;
    }
    setContentVisible(false);
    // Goes through the button, so that onExpertToggled() also restores the choices and switches
    // expert mode off. Hiding the panel directly would skip both.
    if (!m_expert->isHidden())
        m_expertBtn.setChecked(false);
}

void SupportWgt::onMachineIdChanged(int, int)
{
    // updateWidget() checks the stored density and intensity even with the expert panel open; the
    // second call clears them again in that case.
    updateWidget();
    updateButtonGroup(!m_expert->isHidden());
}

void SupportWgt::updateBtnStatus() { m_editBtn.setEnabled(graphMgr().getPickedModelSupportCnt() > 0); }

// At scale 1 a row is 28 high, which holds a 24 high button and the row's margins of 2 above and
// below. Of the minimum height 452 only 336 grows with the font and 116 is fixed: scale 1.5 gives
// 360 x 620.
void SupportWgt::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    const int h = int(28 * s);
    for (QWidget* w : std::initializer_list<QWidget*>{&m_generateBtn, &m_deleteBtn, &m_editBtn, &m_expertBtn,
                                                      &m_raftRow, &m_densityRow, &m_intensityRow})
        w->setFixedHeight(h);
    for (QPushButton* const* group : {m_raftBtns, m_densityBtns, m_intensityBtns})
        for (int i = 0; i < 3; ++i)
            group[i]->setFixedHeight(int(24 * s));
    m_liftHeight.setMinimumSize(int(96 * s), h);
    setMinimumSize(int(240 * s), int((s - 1) * 336 + 452));
    Utils::needAdjustSize(this);
}

void SupportWgt::adjustSize() { QWidget::adjustSize(); }

// Accepting the press keeps it from being passed on to the parent widget behind the panel.
void SupportWgt::mousePressEvent(QMouseEvent* e) { e->accept(); }

void SupportWgt::moveEvent(QMoveEvent* e)
{
    // The position is already the new one when this event arrives, so the expert panel can be
    // placed from x() and y() at once.
    updateExpertWgtPos();
    EditWgt::moveEvent(e);
}

void SupportWgt::resizeEvent(QResizeEvent* e)
{
    if (e->size().width() != e->oldSize().width())
        updateExpertWgtPos();
    QWidget::resizeEvent(e);
}

void SupportWgt::showEvent(QShowEvent* e)
{
    Utils::needAdjustSize(this);
    QWidget::showEvent(e);
}

void SupportWgt::hideEvent(QHideEvent* e)
{
    // isHidden() tells whether the expert panel itself was hidden, whatever its ancestors do.
    // isVisible() would already be false when a common parent is hidden, and expert mode would
    // then stay on.
    if (!m_expert->isHidden())
        m_expertBtn.setChecked(false);
    if (uiState().uiMode() == UiModeSupports)
        m_editBtn.toggle();
    QWidget::hideEvent(e);
}

void SupportWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        // Comes before the size updates, because the new texts change the size hints they work
        // from.
        translate();
        for (int i = 0; i < 4; ++i)
            adjustSize();
        for (int i = 0; i < 4; ++i)
            Utils::needAdjustSize(this);
    }
    EditWgt::changeEvent(e);
}
