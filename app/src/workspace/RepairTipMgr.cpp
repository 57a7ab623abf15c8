/*
 * Keeps a map from each faulty model to the small widget floating over it, and turns a click on
 * that widget into a repair task. GraphMgr's signals drive it: changes to the models or their
 * check results throw the tips away and build them anew, while camera moves only shift the ones
 * that exist. The overlay menu owns the widgets as their parent, so the map holds guarded pointers
 * and each user tests them before use.
 */
#include "workspace/RepairTipMgr.h"

#include "workspace/OverlayMenu.h"

#include "flows/FlowUtils.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/RepairTexts.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TaskRepairModel.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPixmap>

namespace {

GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }

// Every repair started from a tip; made on first use, after the
// application and its task thread exist.
TaskRepairModel& tipRepairTask()
{
    // Never deleted, so it outlives everything that may still hold its address at shutdown. All
    // tips share this one task, which is why onRepairModel() checks for a busy task thread before
    // it changes the model list.
    static TaskRepairModel* task = new TaskRepairModel;
    return *task;
}

// Registers the type under the name used in the repairModel signal, which Qt needs to carry the
// argument through a queued connection.
const int registered = qRegisterMetaType<graph::ModelPtr>("graph::ModelPtr");

} // namespace

RepairTipWgt::RepairTipWgt(const graph::ModelPtr& model)
    : OverlayWgt(OverlayMenuPtr::s_ptr, Qt::white, 4), m_tipModel(model)
{
    (void)registered;
    const QPixmap icon(":/status-unprintable");
    m_iconLabel.setPixmap(icon);
    m_iconLabel.setFixedSize(icon.size());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    // The layout makes these members children of the tip. They are destroyed before the QWidget
    // base, and so leave its child list before it would delete them.
    layout->addWidget(&m_iconLabel);
    layout->addWidget(&m_textLabel);
    layout->addWidget(&m_repairBtn);
    translate();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    onFontSizeChanged(ui->fontSize());
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(&m_repairBtn, &QPushButton::clicked, this, [this] { emit repairModel(m_tipModel); });
}

void RepairTipWgt::translate()
{
    m_textLabel.setText(ts(406));
    m_repairBtn.setText(ts(85));
    setToolTip(RepairTexts::problem(m_tipModel));
}

void RepairTipWgt::onFontSizeChanged(int size)
{
    if (size < 0 || size > 2)
        return;
    m_repairBtn.setMinimumSize(38, 20);
    setFixedHeight(32);
}

void RepairTipWgt::changeEvent(QEvent* e)
{
    OverlayWgt::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) {
        // The new texts have other widths, so the tip is resized after them.
        translate();
        adjustSize();
    }
}

RepairTipMgr::RepairTipMgr()
{
    GraphMgr* g = &graphMgr();
    // A braced list takes member pointers of one type only; a signal with other parameters needs a
    // connect of its own.
    for (auto signal : {&GraphMgr::modelCntChanged, &GraphMgr::undoRedoEdit, &GraphMgr::modelRepaired})
        connect(g, signal, this, [this] { onModelCntChanged(); });
    connect(g, &GraphMgr::modelChecked, this, [this] { onModelCntChanged(); });
    connect(g, &GraphMgr::screenPosChanged, this, [this] { onScreenPosChanged(); });
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::uiModeChanged, this,
            [this](int mode) { onUiModeChanged(mode); });
}

void RepairTipMgr::onModelCntChanged()
{
    graph::ModelPtrs faulty;
    graphMgr().getErrorModelList(faulty, true);
    // Starting afresh also renews the tooltips, which are built from the model's problem when a
    // tip is made.
    clearTips();
    for (const graph::ModelPtr& model : faulty)
        showTip(model);
}

void RepairTipMgr::onScreenPosChanged()
{
    for (const auto& [model, tip] : m_tips)
        if (tip)
            updateTipPos(tip, model);
}

void RepairTipMgr::onUiModeChanged(int mode) { setTipsVisible(mode == UiModeModels); }

void RepairTipMgr::showTip(const graph::ModelPtr& model)
{
    if (!Singleton<ConfigMgr>::instance()->repairHints)
        return;
    // An entry whose widget went with the overlay menu counts as missing and is overwritten below.
    auto found = m_tips.find(model);
    if (found != m_tips.end() && found->second) {
        found->second->show();
        return;
    }
    auto* tip = new RepairTipWgt(model);
    // Placed before it is shown, so that it does not first appear in the menu's corner.
    updateTipPos(tip, model);
    tip->show();
    connect(tip, &RepairTipWgt::repairModel, this, [this](const graph::ModelPtr& m) { onRepairModel(m); });
    m_tips[model] = tip;
}

void RepairTipMgr::updateTipPos(RepairTipWgt* tip, const graph::ModelPtr& model)
{
    int x = 0, y = 0;
    graphMgr().getModelScreenPos(model, x, y);
    // The size must be current before it enters the position: a 120 by 32 tip for the point (400,
    // 300) goes to (340, 268).
    tip->adjustSize();
    tip->move(x - tip->width() / 2, y - tip->height());
}

void RepairTipMgr::onRepairModel(const graph::ModelPtr& model)
{
    // Asked before the tip is removed, so a refused repair leaves its tip in place for another
    // try.
    if (flows::refusedWhileBusy())
        return;
    auto found = m_tips.find(model);
    if (found != m_tips.end()) {
        if (found->second) {
            // This runs inside the click of the tip's own button, so the widget may not be deleted
            // here. It is hidden at once and deleted from the event loop; if the model is still
            // faulty after the repair, modelRepaired brings a new tip.
            found->second->hide();
            found->second->deleteLater();
        }
        m_tips.erase(found);
    }
    tipRepairTask().setModelList({model});
    Singleton<TaskMgr>::instance()->doTask(&tipRepairTask());
}

void RepairTipMgr::clearTips()
{
    for (const auto& entry : m_tips) {
        if (entry.second) {
            entry.second->hide();
            entry.second->deleteLater();
        }
    }
    m_tips.clear();
}

void RepairTipMgr::setTipsVisible(bool visible)
{
    for (const auto& entry : m_tips)
        if (entry.second)
            entry.second->setVisible(visible);
}
