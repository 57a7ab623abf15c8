#include "dialogs/MTypeMenu.h"

#include "SendTestKit.h"

#include "back/DataMgr.h"
#include "back/UiStateMgr.h"
#include "graph/BaseFrame.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QSignalSpy>

using namespace sendtest;

namespace {

UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }

// The models of the checked entries.
QList<int> checkedModels(MTypeMenu& menu)
{
    QList<int> ids;
    for (QAction* a : menu.actions())
        if (a->isChecked())
            ids << a->data().toInt();
    return ids;
}

bool allEnabled(MTypeMenu& menu, bool enabled)
{
    const QList<QAction*> actions = menu.actions();
    return std::all_of(actions.begin(), actions.end(), [&](QAction* a) { return a->isEnabled() == enabled; });
}

} // namespace

// One check, on the current model; a choice switches the model (and the
// platform), a change made elsewhere moves the check.
COM_GL_CHILD_TEST(MTypeMenu, OneCheckFollowsTheModel)
{
    ui().setMachineId(MachineBrisko, nullptr);
    MTypeMenu menu;
    ASSERT_EQ(menu.actions().size(), Singleton<DataMgr>::instance()->machines().size());
    EXPECT_EQ(checkedModels(menu), QList<int>{MachineBrisko});
    QSignalSpy machines(&ui(), &UiStateMgr::machineIdChanged);

    for (QAction* a : menu.actions()) {
        if (a->data().toInt() == MachineR5164K)
            a->trigger();
    }
    ASSERT_EQ(machines.count(), 1);
    EXPECT_EQ(machines[0][0].toInt(), int(MachineR5164K));
    EXPECT_EQ(machines[0][2].value<QObject*>(), &menu);
    EXPECT_EQ(ui().machineId(), MachineR5164K);
    EXPECT_EQ(graph::Singleton<graph::Scene>::instance()->getBaseFrame()->getFrameSize().x,
              DataMgr::machine(MachineR5164K).frameSize[0]);
    EXPECT_EQ(checkedModels(menu), QList<int>{MachineR5164K});

    QObject elsewhere;
    ui().setMachineId(MachinePalvane6K, &elsewhere);
    EXPECT_EQ(checkedModels(menu), QList<int>{MachinePalvane6K});
    EXPECT_EQ(machines.count(), 2); // following the change asks for no other
    ui().setMachineId(MachineBrisko, nullptr);
}

// While the single-printer connection holds the simulated printer every
// entry is disabled; all come back when it closes.
COM_GL_CHILD_TEST(MTypeMenu, OffWhileConnected)
{
    PrinterBench bench;
    MTypeMenu menu;
    ComMgr* com = Singleton<ComMgr>::instance();
    EXPECT_TRUE(allEnabled(menu, true));
    QSignalSpy changes(com, &ComMgr::connectChanged);
    ASSERT_TRUE(com->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(spinUntil([&] { return allEnabled(menu, false); }));
    EXPECT_TRUE(com->isConnect());
    ASSERT_TRUE(com->disconnect());
    ASSERT_TRUE(spinUntil([&] { return allEnabled(menu, true); }));
    EXPECT_FALSE(com->isConnect());
    EXPECT_TRUE(com->exit(kLimitMs));
}
