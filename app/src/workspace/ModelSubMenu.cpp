/*
 * Offers three actions on the picked models and passes each straight to a singleton: duplicate and
 * delete go to GraphMgr, base generation to DentalBaseDlgMgr. exec() moves the menu to the cursor
 * and blocks until it closes, unless the process-wide hook is set.
 */
#include "workspace/ModelSubMenu.h"

#include "workspace/DentalBaseDlgMgr.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

#include <QCursor>
#include <QEvent>

#include <utility>

namespace {

ModelSubMenu::RunHook& runHook()
{
    static ModelSubMenu::RunHook hook;
    return hook;
}

} // namespace

ModelSubMenu::ModelSubMenu(QWidget* parent) : QMenu(parent)
{
    // addAction takes no ownership; the actions are members and go with the menu.
    addAction(&m_duplicate);
    addAction(&m_delete);
    addAction(&m_generateBase);
    connectEvent();
    translate();
}

// Passing the returned hook back restores the earlier state; an empty one brings back the modal
// run.
ModelSubMenu::RunHook ModelSubMenu::setRunHook(RunHook hook) { return std::exchange(runHook(), std::move(hook)); }

void ModelSubMenu::connectEvent()
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    connect(&m_duplicate, &QAction::triggered, graph, [graph] { graph->duplicatePickedModel(); });
    connect(&m_delete, &QAction::triggered, graph, [graph] { graph->deletePickedModel(); });
    DentalBaseDlgMgr* bases = Singleton<DentalBaseDlgMgr>::instance();
    connect(&m_generateBase, &QAction::triggered, bases, [bases] { bases->exec(); });
}

void ModelSubMenu::translate()
{
    m_duplicate.setText(ts(46));
    m_delete.setText(ts(47));
    m_generateBase.setText(ts(66));
}

QAction* ModelSubMenu::exec()
{
    move(QCursor::pos());
    if (runHook()) {
        runHook()();
        return nullptr;
    }
    return QMenu::exec();
}

void ModelSubMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QMenu::changeEvent(e);
}
