/*
 * Takes the picked models through base generation and reports the outcome. Accepting the options
 * dialog calls startDentalBase, which passes the models and the stored settings to the task. The
 * result comes back later through GraphMgr's dentalBaseGenerated signal to onDentalBaseGenerated.
 * m_asked links the two halves: it remembers what was requested, since the result does not tell
 * why a model was left out.
 */
#include "workspace/DentalBaseDlgMgr.h"

#include "workspace/DentalBaseOptDlg.h"
#include "workspace/RepairDlgMgr.h"

#include "kit/MsgDlg.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

QString noBaseText()
{
    return QCoreApplication::translate(
        "def", "No base generated for %1: the model is closed, with no open side for a base to close, "
               "and has no flat area at its bottom to stand on.");
}

} // namespace

DentalBaseDlgMgr::DentalBaseDlgMgr()
{
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::dentalBaseGenerated, this,
            &DentalBaseDlgMgr::onDentalBaseGenerated);
}

void DentalBaseDlgMgr::setOptDlg(DentalBaseOptDlg* dlg)
{
    m_dlg = dlg;
    connect(dlg, &QDialog::accepted, this, &DentalBaseDlgMgr::startDentalBase);
}

void DentalBaseDlgMgr::exec()
{
    if (m_dlg)
        m_dlg->exec();
}

bool DentalBaseDlgMgr::startDentalBase()
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    // The question appears only if the picked models have supports or holes to lose; any answer
    // but 0 stops before anything is changed.
    if (graph->getPickedModelSupportCnt() != 0 || graph->getPickedModelHoleCnt() != 0) {
        if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(315)) != 0)
            return false;
    }
    graph::ModelPtrs models;
    graph->getPickedModelList(models);
    m_asked = models;
    // The settings are read here, after the dialog has stored them and accepted.
    m_task.setArgs(models, Singleton<ConfigMgr>::instance()->dentalBase);
    // Only a pointer is handed over and the task outlives this call, which is why m_task is a
    // member and not a local.
    return Singleton<TaskMgr>::instance()->doTask(&m_task);
}

void DentalBaseDlgMgr::onDentalBaseGenerated(const graph::ModelPtrs& models, const std::vector<bool>& repairFlags)
{
    // Taken over at the start, so that each return below leaves m_asked empty for the next
    // request.
    const graph::ModelPtrs asked = std::move(m_asked);
    m_asked.clear();
    if (models.empty()) {
        // Only a model that stands on a flat area needs no base; a closed
        // one that does not (a sphere on its lowest point) has no open side
        // a base could close.
        GraphMgr* graph = Singleton<GraphMgr>::instance();
        QStringList round;
        for (const graph::ModelPtr& m : asked)
            if (!graph->standsOnFlatBase(m))
                round << QString::fromStdString(m->name());
        // One model off a flat base is enough for the longer text, which names just those: with a
        // flat-standing A and a sphere B, it names B alone.
        if (round.isEmpty())
            MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(362));
        else
            MsgDlg::information(MainWndPtr::s_ptr, ts(17), noBaseText().arg(round.join(", ")));
        return;
    }
    // none_of is true for an empty range, so missing flags count as nothing to repair.
    if (std::none_of(repairFlags.begin(), repairFlags.end(), [](bool f) { return f; })) {
        MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(361));
        return;
    }
    const QString text = ts(361) + "\n" + ts(328);
    if (MsgDlg::question3(MainWndPtr::s_ptr, ts(17), text, ts(85), ts(86), QString()) != 0)
        return;
    graph::ModelPtrs flagged;
    // Flags and models are paired by index; the double bound keeps lists of unequal length from
    // being read past their end.
    for (size_t i = 0; i < models.size() && i < repairFlags.size(); ++i)
        if (repairFlags[i])
            flagged.push_back(models[i]);
    Singleton<RepairDlgMgr>::instance()->repairModels(flagged);
}
