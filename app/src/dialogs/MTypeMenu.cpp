/*
 * Builds one checkable action per machine in an exclusive group. A newly checked action goes to
 * UiStateMgr with this menu as the source, and onMachineIdChanged ignores changes that carry that
 * source.
 */
#include "dialogs/MTypeMenu.h"

#include "back/ComMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"

MTypeMenu::MTypeMenu(QWidget* parent) : QMenu(parent), m_group(this)
{
    m_group.setExclusive(true);
    UiStateMgr* state = Singleton<UiStateMgr>::instance();
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines()) {
        QAction* action = addAction(m.name);
        action->setData(int(m.id));
        action->setCheckable(true);
        // Set before toggled is connected, so marking the current machine does not call
        // setMachineId.
        action->setChecked(m.id == state->machineId());
        connect(action, &QAction::toggled, this, &MTypeMenu::onActionToggled);
        m_group.addAction(action);
    }
    // Emitted on the connection's own thread.
    connect(Singleton<ComMgr>::instance(), &ComMgr::connectChanged, this, &MTypeMenu::onConnectChanged,
            Qt::QueuedConnection);
    connect(state, &UiStateMgr::machineIdChanged, this, &MTypeMenu::onMachineIdChanged);
}

void MTypeMenu::onActionToggled(bool checked)
{
    auto* action = qobject_cast<QAction*>(sender());
    // Moving the check in an exclusive group toggles two actions, and only the newly checked one
    // may act.
    if (!checked || !action)
        return;
    Singleton<UiStateMgr>::instance()->setMachineId(DMachineId(action->data().toInt()), this);
}

void MTypeMenu::onConnectChanged(bool connected)
{
    for (QAction* a : m_group.actions())
        a->setEnabled(!connected);
}

void MTypeMenu::onMachineIdChanged(int id, int, QObject* source)
{
    if (source == this)
        return;
    for (QAction* a : m_group.actions()) {
        if (a->data().toInt() == id) {
            // If the check moves, this emits toggled as well, so onActionToggled passes the same
            // id on with this menu as the source.
            a->setChecked(true);
            return;
        }
    }
}
