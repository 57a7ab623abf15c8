/*
 * Builds the controls over the 3D view, wires them to the scene, UI state and task singletons, and
 * places the panels that open beside the tool buttons. Clicks go out to those singletons, and
 * their signals come back to refresh the buttons, so the menu keeps little state of its own. The
 * layout has to exist before fonts or positions are applied, because both work on its spacers.
 * Panels are not part of a layout: they are moved by hand whenever their button, the window, the
 * font or the language changes.
 */
#include "workspace/OverlayMenu.h"

#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskGenSupport.h"
#include "back/TaskMgr.h"
#include "back/TaskSplitHole.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "flows/LoadDlgMgr.h"
#include "kit/MsgDlg.h"
#include "print/ConnectMgr.h"

#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }
TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }

bool defaultConnectStep() { return Singleton<ConnectMgr>::instance()->doConnect(); }

// Returns a reference to the one stored step, so setConnectStep can overwrite it and onPrint runs
// whatever is there at that moment.
OverlayMenu::ConnectStep& connectStep()
{
    static OverlayMenu::ConnectStep step = defaultConnectStep;
    return step;
}

// The menu's buttons: an image with the caption below.
#define SV_MENU_IMAGES(name) ":/menu-" name, ":/menu-" name "Press", ":/menu-" name "Hover", ":/menu-" name "Disable"

} // namespace

// Many of the member widgets also have the menu as their Qt parent. Members are destroyed before
// the QWidget base and leave its child list as they go, so the base does not delete them a second
// time. Members are built in the order of the header, which puts m_supportExpertWgt ahead of
// m_supportWgt, whose constructor receives its address.
OverlayMenu::OverlayMenu()
    : m_loadBtn(40, 40, SV_MENU_IMAGES("load"), QString()),
      m_positionBtn(40, 40, SV_MENU_IMAGES("position"), QString()), m_positionWgt(this),
      m_toolBtn(40, 40, SV_MENU_IMAGES("tool"), QString()), m_toolWgt(this),
      m_layoutBtn(40, 40, SV_MENU_IMAGES("layout"), QString()), m_layoutWgt(this),
      m_supportBtn(40, 40, SV_MENU_IMAGES("support"), QString()),
      m_printBtn(50, 50, ":/menu-print", ":/menu-printHover", ":/menu-printHover", ":/menu-print", QString()),
      m_homeBtn(24, 24, ":/view-home", ":/view-homePress", ":/view-homePress", QString()),
      m_supportExpertWgt(this), m_supportWgt(&m_supportExpertWgt, this),
      m_backBtn(40, 40, SV_MENU_IMAGES("back"), QString()),
      m_optionBtn(40, 40, SV_MENU_IMAGES("option"), QString()),
      m_clearBtn(40, 40, SV_MENU_IMAGES("clear"), QString()),
      m_splitHoleBtn(40, 40, SV_MENU_IMAGES("splitHole"), QString()), m_makeHoleOptDlg(MainWndPtr::s_ptr),
      m_addBtn(40, 40, SV_MENU_IMAGES("add"), QString()),
      m_delBtn(40, 40, ":/menu-del", ":/menu-delPress", ":/menu-delHover", QString(), QString())
{
    OverlayMenuPtr::s_ptr = this;
    translate();
    setupLayout();
    initWidget();
    connectEvent();
    // Comes last because it resizes the buttons and changes the margins and spacers that
    // setupLayout has created.
    onFontSizeChanged(uiState().fontSize());
}

#undef SV_MENU_IMAGES

OverlayMenu::~OverlayMenu()
{
    // The widgets go before the layout that points at them.
    clearLayout();
    // Clears the pointer only while it still names this menu, so a menu built later keeps its own
    // entry.
    if (OverlayMenuPtr::s_ptr == this)
        OverlayMenuPtr::s_ptr = nullptr;
}

TaskSplitHole& OverlayMenu::splitHoleTask()
{
    // Never destroyed, like the task thread it belongs to.
    static TaskSplitHole* task = new TaskSplitHole;
    return *task;
}

OverlayMenu::ConnectStep OverlayMenu::setConnectStep(ConnectStep step)
{
    // Copied out before the slot is overwritten, so the caller can hand it back later to restore
    // it.
    ConnectStep previous = connectStep();
    connectStep() = step ? std::move(step) : OverlayMenu::ConnectStep(defaultConnectStep);
    return previous;
}

void OverlayMenu::translate()
{
    m_loadBtn.label()->setText(ts(67));
    m_positionBtn.label()->setText(ts(68));
    m_toolBtn.label()->setText(ts(69));
    m_supportBtn.label()->setText(ts(80));
    m_layoutBtn.label()->setText(ts(79));
    m_backBtn.label()->setText(ts(72));
    m_optionBtn.label()->setText(ts(14));
    m_clearBtn.label()->setText(ts(77));
    m_splitHoleBtn.label()->setText(ts(78));
    m_printBtn.label()->setText(ts(73));
    m_addBtn.label()->setText(ts(74));
    m_delBtn.label()->setText(ts(75));
    m_addBtn.button()->setToolTip(ts(390));
    m_delBtn.button()->setToolTip(ts(391));
}

void OverlayMenu::setupLayout()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.995);
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 20, 0, 20);
    setupNormalLayout();
}

void OverlayMenu::initWidget()
{
    // eventFilter watches this button for moves.
    m_supportBtn.installEventFilter(this);
    m_positionKey.setShortcut(QKeySequence(Qt::Key_M));
    m_toolKey.setShortcut(QKeySequence(Qt::Key_R));
    m_escapeKey.setShortcut(QKeySequence(Qt::Key_Escape));
    for (ImgLabelBtn* b : {&m_positionBtn, &m_toolBtn, &m_layoutBtn, &m_supportBtn}) {
        m_editGroup.addButton(b->button());
        b->button()->setCheckable(true);
    }
    for (QWidget* panel : std::initializer_list<QWidget*>{&m_positionWgt, &m_toolWgt, &m_layoutWgt, &m_supportWgt})
        panel->hide();
    // The two support panels cover what lies under them.
    m_rangeSliderWgt.stackUnder(&m_supportWgt);
    m_rangeSliderWgt.stackUnder(&m_supportExpertWgt);
    m_printBtn.stackUnder(&m_supportExpertWgt);
    m_homeBtn.stackUnder(&m_supportExpertWgt);
    m_addBtn.button()->setCheckable(true);
    m_delBtn.button()->setCheckable(true);
    m_holeGroup.addButton(m_addBtn.button());
    m_holeGroup.addButton(m_delBtn.button());
    // Outside every arrangement until a mode takes them in.
    for (ImgLabelBtn* b : {&m_backBtn, &m_optionBtn, &m_clearBtn, &m_splitHoleBtn, &m_addBtn, &m_delBtn}) {
        b->setParent(this);
        b->hide();
    }
    updateEditEnableState();
}

void OverlayMenu::connectEvent()
{
    // buttonClicked comes from clicks, click() included, but not from setChecked.
    // onEditButtonClicked can therefore set the check marks itself without being called again.
    connect(&m_editGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &OverlayMenu::onEditButtonClicked);
    connect(m_loadBtn.button(), &QAbstractButton::clicked, Singleton<LoadDlgMgr>::instance(),
            [] { Singleton<LoadDlgMgr>::instance()->loadFile(); });
    connect(m_optionBtn.button(), &QAbstractButton::clicked, this, [this] { m_makeHoleOptDlg.exec(); });
    connect(m_splitHoleBtn.button(), &QAbstractButton::clicked, this, &OverlayMenu::onMakeHole);
    connect(m_printBtn.button(), &QAbstractButton::clicked, this, &OverlayMenu::printClicked);
    connect(&m_homeBtn, &QAbstractButton::clicked, &graphMgr(), &GraphMgr::setHomeView);
    connect(m_addBtn.button(), &QAbstractButton::toggled, this, &OverlayMenu::onHoleBtnToggled);
    connect(m_delBtn.button(), &QAbstractButton::toggled, this, &OverlayMenu::onHoleBtnToggled);
    connect(&graphMgr(), &GraphMgr::pickedModelChanged, this, &OverlayMenu::updateEditEnableState);
    connect(&graphMgr(), &GraphMgr::projStateUpdated, this, &OverlayMenu::updateEditEnableState);
    connect(&uiState(), &UiStateMgr::machineIdChanged, this, &OverlayMenu::updateEditEnableState);
    connect(&uiState(), &UiStateMgr::uiModeChanged, this, &OverlayMenu::updateEditEnableState);
    connect(&uiState(), &UiStateMgr::modelEditModeChanged, this, &OverlayMenu::onModelEditModeChanged);
    connect(&graphMgr(), &GraphMgr::projStateUpdated, this, &OverlayMenu::onProjStateUpdated);
    connect(&graphMgr(), &GraphMgr::holeCntChanged, this, &OverlayMenu::onHoleCntChanged);
    connect(&tasks(), &TaskMgr::taskFinished, this, &OverlayMenu::onSupportFinished);
    connect(&tasks(), &TaskMgr::taskStarted, this, &OverlayMenu::onTaskStarted);
    connect(&tasks(), &TaskMgr::taskStoped, this, &OverlayMenu::onTaskStoped);
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, &OverlayMenu::onFontSizeChanged);
    connect(&uiState(), &UiStateMgr::uiModeChanged, this, &OverlayMenu::onUiModeChanged);
    connect(m_clearBtn.button(), &QAbstractButton::clicked, this, [] { graphMgr().removeModelHoles(true); });
    connect(m_backBtn.button(), &QAbstractButton::clicked, this,
            [this] { uiState().setUiMode(UiModeModels, this); });
    // A key does what a click on its button does, and only where that
    // button could be clicked.
    for (auto [key, owner] : {std::pair<QAction*, ImgLabelBtn*>{&m_positionKey, &m_positionBtn},
                              std::pair<QAction*, ImgLabelBtn*>{&m_toolKey, &m_toolBtn}})
        connect(key, &QAction::triggered, this, [owner] {
            // click() does nothing on a disabled button, so visibility is the one thing left to
            // test.
            if (owner->isVisible())
                owner->button()->click();
        });
    connect(&m_escapeKey, &QAction::triggered, this, [this] { leaveCurrentTool(); });
}

bool OverlayMenu::leaveCurrentTool()
{
    // A task running disables them: the key then waits as the click would.
    const auto press = [](QAbstractButton* b) {
        // Reports false for a disabled button, so the caller learns that nothing was left.
        if (!b->isEnabled())
            return false;
        b->click();
        return true;
    };
    switch (uiState().uiMode()) {
    case UiModeSlicePreview:
    case UiModeHoles:
        return press(m_backBtn.button());
    case UiModeSupports:
        // The button is a toggle: pressing it while unchecked would start editing, so it is
        // pressed only when checked.
        return m_supportWgt.editBtn()->isChecked() && press(m_supportWgt.editBtn());
    case UiModeLabels:
        return m_toolWgt.labelToggle()->isChecked() && press(m_toolWgt.labelToggle());
    default:
        break;
    }
    // onEditButtonClicked hides the four panels before it shows one, so the first visible panel
    // found is the one to close. Clicking its owner again closes it through that same handler.
    for (const Panel& p : editPanels())
        if (p.panel->isVisible())
            return press(p.owner->button());
    return false;
}

// The side margin and the left spacer add up to 10 at each size: 0 + 10, 2 + 8 and 5 + 5. Sizes
// other than 0 and 1 take the last pair. Button sides are scaled and cut to whole numbers, so a
// factor of 1.25 would give 50 for the tool buttons, 62 (from 62.5) for print and 30 for home.
void OverlayMenu::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    const int side = size == 0 ? 0 : size == 1 ? 2 : 5;
    m_mainLayout->setContentsMargins(side, 20, side, 20);
    // Null in an arrangement without a button column, such as the slice preview.
    if (m_leftSpacer) {
        m_leftSpacer->changeSize(size == 0 ? 10 : size == 1 ? 8 : 5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        // A spacer's changeSize does not tell the layout; without this the old size stays cached.
        m_mainLayout->invalidate();
    }
    const int n = int(40 * s);
    for (ImgLabelBtn* b : {&m_loadBtn, &m_positionBtn, &m_toolBtn, &m_supportBtn, &m_layoutBtn, &m_backBtn, &m_addBtn,
                           &m_delBtn, &m_optionBtn, &m_clearBtn, &m_splitHoleBtn})
        b->setFixedSize(n, n);
    const int print = int(50 * s);
    m_printBtn.setFixedSize(print, print);
    m_homeBtn.setFixedSize(int(24 * s), int(24 * s));
    updateViewBoxSpc();
    graphMgr().setViewBoxSize(28 * s);
    // Queued so that both run from the event loop, when the new button sizes can have reached the
    // layout.
    QMetaObject::invokeMethod(this, "updateViewBoxPos", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "updateWidgetPos", Qt::QueuedConnection);
}

std::array<OverlayMenu::Panel, 4> OverlayMenu::editPanels()
{
    return {{{&m_positionWgt, &m_positionBtn},
             {&m_toolWgt, &m_toolBtn},
             {&m_layoutWgt, &m_layoutBtn},
             {&m_supportWgt, &m_supportBtn}}};
}

// Each open panel starts 10 to the right of its button's image. The tool panel is centred on its
// owner, the support panel ends level with the image's height so that it extends upwards, and the
// other two start at the owner's top. With the support owner at y 400, an image 40 high and a
// panel 300 high, the panel goes to 400 + 40 - 300 = 140.
void OverlayMenu::updateWidgetPos()
{
    const std::array<Panel, 4> panels = editPanels();
    for (const auto& p : panels) {
        if (!p.panel->isVisible())
            continue;
        // The owner's corner in menu coordinates, the system the panels are moved in; the button's
        // geometry below is relative to the owner.
        const QPoint b = p.owner->mapTo(this, QPoint(0, 0));
        const QRect i = p.owner->button()->geometry();
        const int x = b.x() + i.x() + i.width() + 10;
        int y = b.y();
        if (p.panel == &m_toolWgt)
            y = b.y() + p.owner->height() / 2 - p.panel->height() / 2;
        else if (p.panel == &m_supportWgt)
            y = b.y() + i.height() - p.panel->height();
        p.panel->move(x, y);
    }
}

void OverlayMenu::updateViewBoxSpc()
{
    if (!m_viewBoxSpacer)
        return;
    if (graphMgr().isViewBoxVisible()) {
        // Makes the upper row (home button and square) as wide as the lower one (slider and print
        // button). With widths of 60, 50 and 24 the square gets 60 + 50 - 24 = 86.
        const int a = m_rangeSliderWgt.width() + m_printBtn.width() - m_homeBtn.width();
        m_viewBoxSpacer->changeSize(a, a, QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_mainLayout->invalidate();
        updateViewBoxPos();
    } else {
        m_viewBoxSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_mainLayout->invalidate();
    }
}

void OverlayMenu::updateViewBoxPos()
{
    if (!m_viewBoxSpacer)
        return;
    const QSize room = m_viewBoxSpacer->minimumSize();
    // Passes the distance from the menu's centre to the centre of the reserved square, which is
    // taken to lie 20 in from the edges. For a menu of 1000 by 800 and a square of 86 that is 500
    // - 43 - 20 = 437 and 400 - 43 - 20 = 337.
    graphMgr().setViewBoxPosition(width() / 2 - room.width() / 2 - 20, height() / 2 - room.height() / 2 - 20);
}

// QWidget::adjustSize is not a slot; this one can be connected or invoked by name.
void OverlayMenu::adjustSize() { QWidget::adjustSize(); }

bool OverlayMenu::eventFilter(QObject* watched, QEvent* e)
{
    // The support button is the last of the tool column, so its move is the cue that the layout
    // has shifted the column and open panels must follow.
    if (watched == &m_supportBtn && e->type() == QEvent::Move)
        updateWidgetPos();
    return QWidget::eventFilter(watched, e);
}

void OverlayMenu::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    // QWidget's handler ignores the press, which lets it travel on to the scene. Before that, the
    // keyboard focus is taken from the range slider and given to the menu.
    if (!e->isAccepted()) {
        m_rangeSliderWgt.clearFocus();
        setFocus(Qt::OtherFocusReason);
    }
}

void OverlayMenu::resizeEvent(QResizeEvent* e)
{
    updateViewBoxPos();
    updateWidgetPos();
    QWidget::resizeEvent(e);
}

void OverlayMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        updateWidgetPos();
        Utils::needAdjustSize(this);
    }
    QWidget::changeEvent(e);
}

void OverlayMenu::onEditButtonClicked(QAbstractButton* button)
{
    const std::array<Panel, 4> panels = editPanels();
    // Recorded before the panels are hidden, since afterwards a click on the open panel's button
    // could not be told from a click that opens it. If the tool panel is open and its button is
    // clicked, wasVisible[1] is true, no panel is shown again and the click acts as a close.
    bool wasVisible[4];
    for (int i = 0; i < 4; ++i)
        wasVisible[i] = panels[i].panel->isVisible();
    for (const auto& p : panels)
        p.panel->hide();
    for (int i = 0; i < 4; ++i) {
        if (button == panels[i].owner->button() && !wasVisible[i])
            panels[i].panel->show();
    }
    bool any = false;
    for (const auto& p : panels) {
        p.owner->button()->setChecked(p.panel->isVisible());
        any = any || p.panel->isVisible();
    }
    // An exclusive group refuses to uncheck its checked button through setChecked(false), so with
    // no panel open the group has to be cleared separately.
    if (!any)
        Utils::unselectButtonGroup(&m_editGroup);
    updateWidgetPos();
    // Placed once more from the event loop, because a panel just shown may get its final size only
    // then.
    QMetaObject::invokeMethod(this, "updateWidgetPos", Qt::QueuedConnection);
}

void OverlayMenu::onHoleBtnToggled(bool checked)
{
    // Switching between Add and Delete toggles both buttons; the one going off is ignored so that
    // the mode is set once, by the one going on.
    if (!checked)
        return;
    // sender() is valid only while a signal is being delivered. A direct call would find no sender
    // and choose MakeHoleDelete.
    const MakeHoleMode mode = sender() == m_addBtn.button() ? MakeHoleAdd : MakeHoleDelete;
    uiState().setMakeHoleMode(mode, this);
}

void OverlayMenu::onMakeHole()
{
    graph::ModelPtrs models;
    graphMgr().getHoleModelList(models);
    // Must precede setArgs: the one task object is reused, and its arguments must not change while
    // it may be running.
    if (tasks().isBusy())
        return;
    splitHoleTask().setArgs(models);
    tasks().doTask(&splitHoleTask());
}

void OverlayMenu::onModelEditModeChanged(int mode, QObject* source)
{
    // The call below names this menu as the source, so the change it may announce stops here
    // instead of being answered again.
    if (source == this)
        return;
    uiState().setModelEditMode(ModelEditMode(mode), this);
    updateEditEnableState();
}

void OverlayMenu::onSupportFinished(TaskBase* task)
{
    if (dynamic_cast<TaskGenSupport*>(task))
        MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(355));
}

// The checks run in order and the first that applies ends the call. The busy test comes before the
// connect step, so no connection is attempted while a task runs. A false connect step returns
// without a message from here; G-code outside the frame ends in the warning.
void OverlayMenu::onPrint()
{
    if (tasks().isBusy()) {
        MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(356));
        return;
    }
    if (!connectStep()())
        return;
    if (graphMgr().isGcodeInFrame())
        return;
    MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(320));
}

// The returned layout has no owner yet; the caller must add it to a layout or widget.
QVBoxLayout* OverlayMenu::createBtnLblLayout(ImgPushBtn* button, QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    layout->addWidget(button, 0, Qt::AlignCenter);
    layout->addWidget(label);
    return layout;
}
