/*
 * Turns two toggle buttons into application modes, one for text labels and one for cutting the
 * picked models. Each toggle writes its mode to UiStateMgr, whose signals come back to
 * updateWidget() and updateModelCut(); these enable the fields and put up or take down the cut
 * plane and the small OK and Cancel box. The mode signals carry their source, so the panel can
 * tell its own changes from others. The plane's distance travels both ways between the spin box
 * and GraphMgr, with a flag and signal blockers to break the loop.
 */
#include "workspace/ToolWgt.h"

#include "workspace/GraphicsScene.h"

#include "flows/CutDlgMgr.h"
#include "flows/FlowUtils.h"
#include "kit/Style.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }
CutDlgMgr& cuts() { return *Singleton<CutDlgMgr>::instance(); }
bool taskBusy() { return Singleton<TaskMgr>::instance()->isBusy(); }

} // namespace

// The tip box is given the panel's parent, not the panel, as it is placed near the picked model
// and not within this layout. Signals are connected before initWidget(), so filling the
// orientation box already reaches its handler.
ToolWgt::ToolWgt(QWidget* parent)
    : EditWgt(parent), m_cutOrient("#ffffff", QColor(0, 155, 255).name()), m_fontOptDlg(MainWndPtr::s_ptr),
      m_tipBox(parent, Qt::white, 4)
{
    setupLayout();
    connectEvent();
    initWidget();
    translate();
    onFontSizeChanged(uiState().fontSize());
}

void ToolWgt::setupLayout()
{
    // Rows 0 to 4 hold the label tools and rows 5 to 8 the cutting tools. Toggles and push buttons
    // span both columns, while fields sit to the right of their captions.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(&m_fontToggle, 0, 0, 1, 2);
    const std::pair<QWidget*, QWidget*> fontRows[] = {
        {&m_contentLabel, &m_content}, {&m_fontSizeLabel, &m_fontSize}, {&m_fontDepthLabel, &m_fontDepth}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(fontRows[r].first, r + 1, 0);
        grid->addWidget(fontRows[r].second, r + 1, 1);
    }
    grid->addWidget(&m_apply, 4, 0, 1, 2);
    auto* cutRow = new QVBoxLayout;
    cutRow->setContentsMargins(0, 6, 0, 0);
    cutRow->setSpacing(0);
    cutRow->addWidget(&m_cutToggle);
    grid->addLayout(cutRow, 5, 0, 1, 2);
    grid->addWidget(&m_cutOrientLabel, 6, 0);
    grid->addWidget(&m_cutOrient, 6, 1);
    grid->addWidget(&m_cutPositionLabel, 7, 0);
    grid->addWidget(&m_cutPosition, 7, 1);
    grid->addWidget(&m_cutReset, 8, 0, 1, 2);
    setConcentLayout(grid);

    auto* tip = new QHBoxLayout(&m_tipBox);
    tip->setContentsMargins(6, 6, 6, 6);
    tip->setSpacing(6);
    tip->addWidget(&m_ok);
    tip->addWidget(&m_cancel);
}

void ToolWgt::connectEvent()
{
    connect(&m_fontToggle, &QPushButton::toggled, this, &ToolWgt::onFontToggled);
    connect(&m_cutToggle, &QPushButton::toggled, this, &ToolWgt::onCutToggled);
    connect(&m_cutOrient, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ToolWgt::onCutOrientChanged);
    connect(&m_cutPosition, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ToolWgt::onCutPositionChanged);
    connect(&m_cutReset, &QPushButton::clicked, this, &ToolWgt::onCutReset);
    connect(&m_ok, &QPushButton::clicked, this, &ToolWgt::onOk);
    connect(&m_cancel, &QPushButton::clicked, this, &ToolWgt::onCancel);
    connect(&m_apply, &QPushButton::clicked, this, &ToolWgt::onFontApply);
    connect(&graphMgr(), &GraphMgr::cutPosChanged, this, &ToolWgt::onCutPositionUpdated);
    connect(&graphMgr(), &GraphMgr::pickedModelChanged, this, &ToolWgt::onPickedModelChanged);
    connect(&graphMgr(), &GraphMgr::screenPosChanged, this, &ToolWgt::updateTipWidgetPos);
    connect(&uiState(), &UiStateMgr::uiModeChanged, this, [this] { updateWidget(); });
    // One loop can serve the three signals because they share a signature. The source is passed
    // on, as updateModelCut() needs it to decide about the toggle.
    for (auto signal : {&UiStateMgr::modelEditModeChanged, &UiStateMgr::modelCutModeChanged,
                        &UiStateMgr::modelCutDirChanged})
        connect(&uiState(), signal, this, [this](int, QObject* source) { updateModelCut(source); });
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, &ToolWgt::onFontSizeChanged);
    // A task that starts or ends changes what may be cut.
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    connect(tasks, &TaskMgr::taskStarted, this, [this] { updateWidget(); });
    connect(tasks, &TaskMgr::taskStoped, this, [this] { updateWidget(); });
}

void ToolWgt::initWidget()
{
    for (QPushButton* b : {&m_fontToggle, &m_apply, &m_cutToggle, &m_cutReset})
        b->setStyleSheet(Style::overlayButtonStyle());
    m_content.setStyleSheet(Style::overlayEditStyle());
    for (QDoubleSpinBox* f : {&m_cutPosition, &m_fontSize, &m_fontDepth})
        f->setStyleSheet(Style::spinBoxStyle());
    m_cutPosition.setRange(-9999, 9999);
    m_cutPosition.setSuffix("mm");
    m_content.setMaxLength(30);
    m_fontSize.setRange(0.1, 10);
    m_fontDepth.setRange(-5, 5);
    for (QDoubleSpinBox* f : {&m_fontSize, &m_fontDepth}) {
        f->setSingleStep(0.5);
        f->setDecimals(1);
        f->setSuffix("mm");
    }
    // Each item carries its direction as data, so the handlers read currentData() and do not
    // depend on the order. translate() does depend on it, since it sets the texts by index.
    for (ModelCutDir d : {ModelCutZ, ModelCutX, ModelCutY, ModelCutDraw})
        m_cutOrient.addItem(QString(), int(d));
    m_cutOrient.adjustSize();
    m_fontToggle.setCheckable(true);
    m_cutToggle.setCheckable(true);
    m_tipBox.hide();
    const CfgFontModel& font = Singleton<ConfigMgr>::instance()->fontModel;
    // Comes after the limits are set, so the stored values are fitted to them: text beyond 30
    // characters is cut off, and a font height of 12 shows as 10. The configuration itself changes
    // only in onFontApply().
    m_content.setText(font.content);
    m_fontSize.setValue(font.fontHeight);
    m_fontDepth.setValue(font.reliefHeight);
}

void ToolWgt::translate()
{
    m_fontToggle.setText(ts(82));
    m_cutToggle.setText(ts(83));
    m_cutReset.setText(ts(84));
    m_cutOrientLabel.setText(ts(101));
    m_cutPositionLabel.setText(ts(106));
    m_contentLabel.setText(ts(233));
    m_fontSizeLabel.setText(ts(234));
    m_fontDepthLabel.setText(ts(235));
    m_apply.setText(ts(98));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
    // Text numbers in the order in which initWidget() added the items: Z, X, Y, then Draw. The
    // items must exist by now, so initWidget() runs first.
    const int items[] = {105, 103, 104, 102};
    for (int i = 0; i < 4; ++i)
        m_cutOrient.setItemText(i, ts(items[i]));
    Utils::needAdjustSize(this);
}

void ToolWgt::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    for (QWidget* w :
         std::initializer_list<QWidget*>{&m_cutOrient, &m_cutPosition, &m_content, &m_fontDepth, &m_fontSize})
        w->setMinimumSize(int(100 * s), int(28 * s));
    for (QPushButton* b : {&m_fontToggle, &m_apply, &m_cutToggle, &m_cutReset})
        b->setMinimumHeight(int(28 * s));
    m_cutOrient.updateStyleSheet(int(28 * s));
    // Of the height 370 at scale 1, 252 grows with the font and 118 is fixed. Scale 1.5 gives a
    // minimum of 300 x 496.
    setMinimumSize(int(200 * s), int((s - 1) * 252 + 370));
    m_ok.setFixedHeight(int(20 * s));
    m_cancel.setFixedHeight(int(20 * s));
    Utils::needAdjustSize(this);
}

// Cutting needs the models mode, at least one picked model and no running task. A pick that has
// supports, holes or slc items rules it out as well.
bool ToolWgt::canCut()
{
    GraphMgr& g = graphMgr();
    return uiState().uiMode() == UiModeModels && g.getModelCnt() > 0 && g.getPickedModelCnt() > 0 && !taskBusy() &&
           g.getPickedModelSupportCnt() == 0 && g.getPickedModelHoleCnt() == 0 && g.getPickedSlcCnt() == 0;
}

void ToolWgt::updateWidget()
{
    // With nothing picked the whole content is hidden, so the enabled states below are left as
    // they were until something is picked again.
    if (graphMgr().getPickedModelCnt() == 0) {
        setContentVisible(false);
        return;
    }
    setContentVisible(true);
    m_fontToggle.setEnabled(graphMgr().getPickedSlcCnt() == 0);
    const bool cut = canCut();
    m_cutToggle.setEnabled(cut);
    m_cutReset.setEnabled(cut);
    // Orientation and position need cut mode on top of canCut(), whereas the toggle and the reset
    // button need canCut() alone.
    const bool cutting = cut && uiState().modelEditMode() == ModelEditCut;
    m_cutOrient.setEnabled(cutting);
    m_cutPosition.setEnabled(cutting);
    const bool labels = uiState().uiMode() == UiModeLabels;
    for (QWidget* w : std::initializer_list<QWidget*>{&m_content, &m_fontSize, &m_fontDepth, &m_apply})
        w->setEnabled(labels);
}

void ToolWgt::onFontToggled(bool checked)
{
    // Entering labels mode also switches the cutting controls off, because canCut() requires the
    // models mode.
    uiState().setUiMode(checked ? UiModeLabels : UiModeModels, this);
    updateWidget();
}

void ToolWgt::onCutToggled(bool checked)
{
    // The resulting modelEditModeChanged has this panel as its source and leads to
    // updateModelCut(), which sets up or removes the plane. Rotation is off for as long as the
    // toggle is checked.
    uiState().setModelEditMode(checked ? ModelEditCut : ModelEditNone, this);
    graphMgr().setEnableRotate(!checked);
    updateWidget();
}

void ToolWgt::onCutOrientChanged(int)
{
    const int dir = m_cutOrient.currentData().toInt();
    // Without a picked model there is nothing to lay a plane through, so only the direction is
    // recorded.
    if (graphMgr().getPickedModelCnt() > 0)
        resetCutDir(dir);
    uiState().setModelCutDir(ModelCutDir(dir), this);
}

void ToolWgt::onCutPositionChanged(double value)
{
    // A cutPosChanged raised during the call finds the flag set and is ignored. Otherwise
    // onCutPositionUpdated() would write the box again while the user is typing in it.
    m_cutPosUpdating = true;
    graphMgr().setCutPlaneDist(float(value));
    m_cutPosUpdating = false;
}

void ToolWgt::onCutPositionUpdated()
{
    if (m_cutPosUpdating)
        return;
    {
        // Blocked so that setValue() does not send the distance, rounded to the box's decimals,
        // back to GraphMgr through onCutPositionChanged().
        QSignalBlocker quiet(&m_cutPosition);
        m_cutPosition.setValue(graphMgr().getCutPlaneDist());
    }
    showTipWidget();
}

void ToolWgt::onCutReset()
{
    // The cut task may be working on these very models.
    if (flows::refusedWhileBusy())
        return;
    graphMgr().undoAllCutCommand();
}

void ToolWgt::onOk() { cuts().processStartCut(); }

// Unchecking does the rest: onCutToggled(false) leaves cut mode, and updateModelCut() then removes
// the plane and hides this box.
void ToolWgt::onCancel() { m_cutToggle.setChecked(false); }

void ToolWgt::onFontApply()
{
    CfgFontModel& font = Singleton<ConfigMgr>::instance()->fontModel;
    // Only the stored text is trimmed; the edit field keeps its spaces. The configuration is
    // filled and saved before the picked label is updated, because getFontModelParam() is passed
    // nothing from the panel.
    font.content = m_content.text().trimmed();
    font.fontHeight = float(m_fontSize.value());
    font.reliefHeight = float(m_fontDepth.value());
    ConfigMgr::syncFontModel();
    // The picked label (the one placed last, or the one clicked) changes
    // too; without one, the next label takes the text.
    graphMgr().updatePickedFontModel(GraphicsScene::getFontModelParam());
}

void ToolWgt::onPickedModelChanged()
{
    updateWidget();
    if (canCut()) {
        // Passing this as the source leaves the cut toggle as it is; in cut mode the plane is set
        // up again for the new pick.
        updateModelCut(this);
    } else {
        cuts().resetCutPlane();
        m_tipBox.hide();
    }
}

// Brings plane and tip box in line with the modes. In cut mode with ModelCutPlane the plane is set
// for the chosen orientation and the box shown; in any other case both are removed.
void ToolWgt::updateModelCut(QObject* source)
{
    if (uiState().modelEditMode() == ModelEditCut) {
        if (uiState().modelCutMode() == ModelCutPlane) {
            resetCutDir(m_cutOrient.currentData().toInt());
            showTipWidget();
        } else {
            resetCutPlane();
        }
        return;
    }
    resetCutPlane();
    // Another source ended cut mode, so the toggle is still checked. It is released with signals
    // blocked, or onCutToggled() would set the edit mode a second time.
    if (source != this) {
        QSignalBlocker quiet(&m_cutToggle);
        m_cutToggle.setChecked(false);
    }
}

void ToolWgt::resetCutDir(int dir)
{
    // The number is cast straight to CutPlaneType, so the X to Z values of both enums must stay
    // equal. A direction outside that range gets no plane here; the position goes back to 0 with
    // signals blocked, so no distance is sent for a plane that is about to be removed.
    if (dir >= ModelCutX && dir <= ModelCutZ) {
        graphMgr().addCutPlane(graph::CutPlaneType(dir));
        return;
    }
    {
        QSignalBlocker quiet(&m_cutPosition);
        m_cutPosition.setValue(0);
    }
    resetCutPlane();
}

void ToolWgt::resetCutPlane()
{
    cuts().resetCutPlane();
    m_tipBox.hide();
}

void ToolWgt::showTipWidget()
{
    // For a drawn cut, OK and Cancel wait until the drawn plane is ready.
    if (m_cutOrient.currentData().toInt() == ModelCutDraw && !cuts().isReadyDrawPlane())
        return;
    if (m_tipBox.isVisible())
        return;
    m_tipBox.adjustSize();
    // Shown before it is placed, since updateTipWidgetPos() returns early for a hidden box.
    m_tipBox.show();
    updateTipWidgetPos();
}

void ToolWgt::updateTipWidgetPos()
{
    int x = 0, y = 0;
    if (m_tipBox.isHidden() || !graphMgr().getPickedModelScreenPos(x, y))
        return;
    m_tipBox.adjustSize();
    // Centres the box over the model with a gap of 50 above its screen point. For a point at (400,
    // 300) and a box of 120 x 40 that gives (340, 210); for (30, 60) both results would be -30 and
    // are held at 0.
    m_tipBox.move(std::max(x - m_tipBox.width() / 2, 0), std::max(y - m_tipBox.height() - 50, 0));
}

void ToolWgt::showEvent(QShowEvent* e)
{
    updateWidget();
    Utils::needAdjustSize(this);
    EditWgt::showEvent(e);
}

void ToolWgt::hideEvent(QHideEvent* e)
{
    if (uiState().modelEditMode() == ModelEditCut)
        m_cutToggle.toggle();
    EditWgt::hideEvent(e);
}

void ToolWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditWgt::changeEvent(e);
}

void ToolWgt::adjustSize()
{
    // The tip box is outside this panel's layout, so the panel's own adjustSize() would not fit it
    // to changed texts.
    if (m_tipBox.isVisible())
        m_tipBox.adjustSize();
    QWidget::adjustSize();
}
