// The overlay menu's arrangements by UI mode and the rules that enable, show
// and hide its buttons and panels.

#include "workspace/OverlayMenu.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskGenSupport.h"
#include "back/TaskMgr.h"
#include "back/TaskPrepareSupport.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }
bool busy() { return Singleton<TaskMgr>::instance()->isBusy(); }

QHBoxLayout* newRow(const QMargins& margins)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margins);
    return row;
}

// Hides a panel only when it shows, so that no hide event comes twice.
void hidePanel(QWidget* panel)
{
    if (panel->isVisible())
        panel->setVisible(false);
}

} // namespace

void OverlayMenu::clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A nested layout is its own layout item, so item and inner are the same object and it is
        // deleted once. It is emptied first so that its spacers and deeper layouts go too.
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            delete inner;
        } else {
            // A widget stays with the menu; spacers and other items go.
            delete item;
        }
    }
}

void OverlayMenu::clearLayout()
{
    clearLayout(m_mainLayout);
    // The spacers were deleted with the items above. The null pointers are what updateViewBoxSpc,
    // updateViewBoxPos and onFontSizeChanged test before they touch one.
    m_leftSpacer = m_topSpacer = m_viewBoxSpacer = m_printSpacer = nullptr;
}

QBoxLayout* OverlayMenu::createRightLayout(bool withPrint)
{
    // Starts empty; updateViewBoxSpc gives it its size once the visibility of the view box is
    // known.
    m_viewBoxSpacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    if (withPrint) {
        column->addWidget(&m_printBtn);
        m_printSpacer = nullptr;
    } else {
        // Stands in for the print button so that the range slider keeps roughly its place without
        // it: a button of 50 by 50 leaves a gap of 52 by 50.
        m_printSpacer = new QSpacerItem(m_printBtn.width() + 2, m_printBtn.height(), QSizePolicy::Fixed,
                                        QSizePolicy::Fixed);
        column->addItem(m_printSpacer);
    }
    column->addStretch(1);

    QHBoxLayout* lower = newRow({});
    lower->addStretch(1);
    lower->addWidget(&m_rangeSliderWgt);
    lower->addLayout(column);

    QHBoxLayout* upper = newRow({});
    upper->setSpacing(0);
    upper->addStretch(1);
    upper->addWidget(&m_homeBtn, 0, Qt::AlignTop);
    upper->addItem(m_viewBoxSpacer);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addLayout(upper);
    right->addLayout(lower);
    return right;
}

// Creates both spacers but places only the top one in the column. The caller must add m_leftSpacer
// to its own row, which then owns it; otherwise clearLayout would null the pointer without
// deleting the spacer.
QBoxLayout* OverlayMenu::createButtonColumn(std::initializer_list<ImgLabelBtn*> buttons)
{
    m_leftSpacer = new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_topSpacer = new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);
    column->addItem(m_topSpacer);
    for (ImgLabelBtn* b : buttons)
        column->addWidget(b);
    column->addStretch(1);
    return column;
}

QBoxLayout* OverlayMenu::createStatusRow()
{
    QHBoxLayout* bottom = newRow({20, 0, 20, 0});
    bottom->addWidget(&m_statusBar);
    return bottom;
}

void OverlayMenu::setupToolsLayout(bool withPrint)
{
    QBoxLayout* column = createButtonColumn({&m_loadBtn, &m_positionBtn, &m_toolBtn, &m_layoutBtn, &m_supportBtn});
    QHBoxLayout* middle = newRow({0, 0, 20, 0});
    middle->addItem(m_leftSpacer);
    middle->addLayout(column);
    middle->addStretch(1);
    middle->addLayout(createRightLayout(withPrint));
    m_mainLayout->addLayout(middle);
    m_mainLayout->addLayout(createStatusRow());
}

void OverlayMenu::setupNormalLayout() { setupToolsLayout(true); }

// Has no button column, so m_leftSpacer and m_topSpacer stay null for as long as this arrangement
// lasts.
void OverlayMenu::setupGcodeLayout()
{
    auto* top = new QHBoxLayout;
    top->addWidget(&m_backBtn);
    QHBoxLayout* middle = newRow({20, 0, 20, 0});
    middle->addStretch(1);
    middle->addLayout(createRightLayout(true));
    m_mainLayout->addLayout(top);
    m_mainLayout->addLayout(middle);
    m_mainLayout->addLayout(createStatusRow());
}

void OverlayMenu::setupSupportLayout() { setupToolsLayout(false); }

void OverlayMenu::setupMakeHoleLayout()
{
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addStretch(1);
    for (ImgLabelBtn* b : {&m_optionBtn, &m_splitHoleBtn, &m_clearBtn, &m_backBtn})
        top->addWidget(b);
    top->addStretch(1);
    QBoxLayout* column = createButtonColumn({&m_addBtn, &m_delBtn});
    QHBoxLayout* middle = newRow({0, 0, 20, 0});
    middle->addItem(m_leftSpacer);
    middle->addLayout(column);
    middle->addStretch(1);
    middle->addLayout(createRightLayout(false));
    // Kept for every later arrangement.
    m_mainLayout->setSpacing(0);
    m_mainLayout->addLayout(top);
    m_mainLayout->addLayout(middle);
    m_mainLayout->addLayout(createStatusRow());
}

void OverlayMenu::setupFontLayout()
{
    m_mainLayout->addStretch(1);
    m_mainLayout->addLayout(createStatusRow());
}

// Rebuilds the layout for the new mode, then sets what shows and what is enabled. Clearing a
// layout leaves its widgets alive as children of the menu, so those the new mode does not use must
// be hidden explicitly here. Label mode has no case of its own and shares the normal arrangement.
void OverlayMenu::onUiModeChanged(int mode)
{
    clearLayout();
    switch (mode) {
    case UiModeSlicePreview:
        setupGcodeLayout();
        break;
    case UiModeSupports:
        setupSupportLayout();
        break;
    case UiModeHoles:
        setupMakeHoleLayout();
        break;
    default:
        setupNormalLayout();
        break;
    }
    const bool editing = mode == UiModeModels || mode == UiModeSupports || mode == UiModeLabels;
    // Has to come before updateViewBoxSpc, which asks the scene whether the box is visible and
    // reserves either the square or nothing.
    graphMgr().setViewBoxVisible(editing);
    updateViewBoxSpc();

    const bool holes = mode == UiModeHoles;
    for (ImgLabelBtn* b : {&m_loadBtn, &m_positionBtn, &m_toolBtn, &m_supportBtn, &m_layoutBtn})
        b->setVisible(editing);
    m_loadBtn.setEnabled(mode == UiModeModels);
    m_positionBtn.setEnabled(mode == UiModeModels);
    m_toolBtn.setEnabled(mode == UiModeModels || mode == UiModeLabels);
    m_supportBtn.setEnabled(mode == UiModeModels || mode == UiModeSupports);
    m_layoutBtn.setEnabled(mode == UiModeModels);
    m_printBtn.setVisible(mode == UiModeModels || mode == UiModeSlicePreview || mode == UiModeLabels);
    m_addBtn.setVisible(holes);
    m_delBtn.setVisible(holes);
    for (ImgLabelBtn* b : {&m_optionBtn, &m_clearBtn}) {
        b->setVisible(holes);
        b->setEnabled(holes);
    }
    m_splitHoleBtn.setVisible(holes);
    // canSplitHoles reads the mode from UiStateMgr, not from the argument, so the manager must
    // already hold the new mode here.
    m_splitHoleBtn.setEnabled(holes && canSplitHoles());
    const bool back = mode == UiModeSlicePreview || holes;
    m_backBtn.setVisible(back);
    m_backBtn.label()->setVisible(holes);
    m_backBtn.setEnabled(back);
    m_homeBtn.setVisible(editing);
    m_rangeSliderWgt.setEnabled(mode != UiModeLabels);

    resetEditButtons(mode);
    // Goes through toggled to onHoleBtnToggled, which sets MakeHoleAdd; the exclusive group
    // unchecks Delete by itself.
    if (holes)
        m_addBtn.button()->setChecked(true);
}

void OverlayMenu::resetEditButtons(int mode)
{
    // The exclusive group keeps its checked button otherwise.
    m_editGroup.setExclusive(false);
    for (ImgLabelBtn* b : {&m_positionBtn, &m_toolBtn, &m_layoutBtn, &m_supportBtn}) {
        // Label mode is run from the tool panel, so its button stays checked and its panel stays
        // open.
        if (b == &m_toolBtn && mode == UiModeLabels)
            continue;
        // Unchecks silently, so that slots on the button's toggled signal do not take the reset
        // for a user's action.
        const QSignalBlocker block(b->button());
        b->button()->setChecked(false);
    }
    m_editGroup.setExclusive(true);
    hidePanel(&m_positionWgt);
    m_positionWgt.setEnabled(mode == UiModeModels);
    if (mode == UiModeModels || mode == UiModeLabels) {
        m_toolWgt.setEnabled(true);
    } else {
        hidePanel(&m_toolWgt);
        m_toolWgt.setEnabled(false);
    }
    hidePanel(&m_layoutWgt);
    m_layoutWgt.setEnabled(mode == UiModeModels);
    m_printBtn.setEnabled(mode != UiModeLabels);
    // The support panel survives a switch between model and support mode, as the tool panel does
    // between model and label mode. The position and layout panels close on every mode change.
    if (mode != UiModeModels && mode != UiModeSupports)
        hidePanel(&m_supportWgt);
    m_supportWgt.setEnabled(mode == UiModeModels || mode == UiModeSupports);
}

// Separates two reasons for disabling a button. A running task greys it but leaves its panel open,
// while a failed condition also closes the panel. In model mode with two models, where the picked
// one has five supports, free is false: Position is disabled, its panel closes and rotation is
// off, while Layout, Support and Tool stay usable.
void OverlayMenu::updateEditEnableState()
{
    const int m = uiState().uiMode();
    const bool idle = !busy();
    const bool models = graphMgr().getModelCnt() > 0;
    const bool free = graphMgr().getPickedModelSupportCnt() == 0;

    m_loadBtn.setEnabled(m == UiModeModels && idle);
    const struct {
        ImgLabelBtn* button;
        QWidget* panel;
        bool condition;
    } rules[] = {
        {&m_layoutBtn, &m_layoutWgt, m == UiModeModels && models},
        {&m_supportBtn, &m_supportWgt, (m == UiModeSupports || m == UiModeModels) && models},
        {&m_positionBtn, &m_positionWgt, m == UiModeModels && models && free},
        {&m_toolBtn, &m_toolWgt, (m == UiModeLabels || m == UiModeModels) && models},
    };
    for (const auto& r : rules) {
        r.button->setEnabled(r.condition && idle);
        if (!r.condition)
            hidePanel(r.panel);
    }
    // Rotation follows the same rule as the position button, and is also off while the cut tool is
    // active.
    graphMgr().setEnableRotate(free && idle && m == UiModeModels && models &&
                               uiState().modelEditMode() != ModelEditCut);
}

bool OverlayMenu::canSplitHoles() const
{
    return uiState().uiMode() == UiModeHoles && !busy() && graphMgr().getHoleCnt() > 0 && !graphMgr().hasSlc();
}

// Clearing asks for less than splitting: in hole mode with three holes, no task running and
// hasSlc() true, Clear is enabled and Split is not.
void OverlayMenu::onHoleCntChanged()
{
    const bool holes = uiState().uiMode() == UiModeHoles && graphMgr().getHoleCnt() > 0;
    m_splitHoleBtn.setEnabled(canSplitHoles());
    m_clearBtn.setEnabled(holes && !busy());
}

// The split rule also depends on hasSlc(), so a change of the project state has to evaluate it
// again even if the hole count is the same.
void OverlayMenu::onProjStateUpdated() { onHoleCntChanged(); }

// Disables the buttons directly instead of asking isBusy(). The print button is not in the list,
// as onPrint makes its own busy check.
void OverlayMenu::onTaskStarted(TaskBase* task)
{
    graphMgr().resetPreviewedSupport();
    for (ImgLabelBtn* b : {&m_backBtn, &m_optionBtn, &m_splitHoleBtn, &m_clearBtn, &m_loadBtn, &m_layoutBtn,
                           &m_supportBtn, &m_positionBtn, &m_toolBtn})
        b->setEnabled(false);
    const bool support = dynamic_cast<TaskGenSupport*>(task) || dynamic_cast<TaskPrepareSupport*>(task);
    // Any other kind of task stores false, so an older support run cannot make onTaskStoped check
    // the button.
    m_supportWasChecked = support && m_supportBtn.button()->isChecked();
    graphMgr().setEnableRotate(false);
}

// Reverses onTaskStarted. The back and hole buttons are set here from the mode, the hole count and
// hasSlc(), without a busy test; the tool buttons and rotation are left to updateEditEnableState,
// which does test it.
void OverlayMenu::onTaskStoped(TaskBase*)
{
    const int m = uiState().uiMode();
    const bool holes = m == UiModeHoles && graphMgr().getHoleCnt() > 0;
    m_backBtn.setEnabled(m == UiModeSlicePreview || m == UiModeSupports || m == UiModeHoles);
    m_optionBtn.setEnabled(m == UiModeHoles);
    m_splitHoleBtn.setEnabled(holes && !graphMgr().hasSlc());
    m_clearBtn.setEnabled(holes);
    updateEditEnableState();
    // Uses setChecked and not click(), so onEditButtonClicked does not run and the support panel
    // is not toggled.
    if ((m == UiModeModels || m == UiModeSupports) && m_supportWasChecked)
        m_supportBtn.button()->setChecked(true);
}
