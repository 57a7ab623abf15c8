/*
 * Tests the printer's status panel and its toggle button, mostly against a simulated printer on
 * the local machine. A reply set for M119 comes in through the connection manager, lands in the
 * shared ComDatMgr status and changes the panel; button clicks go the other way and are looked for
 * among the codes the simulator received. Both ways take time, so the tests spin until the
 * expected state appears. Tests that connect also disconnect and then shut the manager down.
 */
#include "FixtureLanguage.h"
#include "MsgAnswers.h"
#include "SendTestKit.h"
#include "UiTest.h"

#include "back/ComDatMgr.h"
#include "back/DataMgr.h"
#include "back/UiStateMgr.h"
#include "print/MStatusBtn.h"
#include "print/MStatusDlg.h"

#include <QSignalSpy>
#include <QThread>

#include <algorithm>

using namespace sendtest;

namespace {

ComDatMgr& dat() { return *Singleton<ComDatMgr>::instance(); }

// What the panel shows, as "status|progress and captions|pause|continue|abort".
QString shown(MStatusDlg& d)
{
    // The panel itself may be hidden, and isVisible() would then be false for all its children;
    // isVisibleTo(&d) tells whether a child would show along with the panel.
    auto on = [&d](QWidget* w) { return w->isVisibleTo(&d) ? "on" : "off"; };
    const bool progress = d.progressLabel()->isVisibleTo(&d);
    // Both captions must follow the progress label, so one on/off field can stand for the three.
    EXPECT_EQ(progress, d.progressCaption()->isVisibleTo(&d));
    EXPECT_EQ(progress, d.controlsCaption()->isVisibleTo(&d));
    return QString("%1|%2|%3|%4|%5")
        .arg(d.statusLabel()->text(), on(d.progressLabel()), on(d.pauseBtn()), on(d.continueBtn()),
             on(d.abortBtn()));
}

bool received(sim::PrinterSim& p, const std::string& code)
{
    // Searches all codes so far, so it suits a code's first arrival; a repeat has to be counted,
    // as the abort check below does.
    const std::vector<std::string> all = codes(p);
    return std::find(all.begin(), all.end(), code) != all.end();
}

} // namespace

COM_GL_CHILD_TEST(MStatusDlg, FollowsThePrinterAndControlsItsPrint)
{
    PrinterBench bench;
    MStatusDlg d;
    EXPECT_TRUE(d.isHidden());
    EXPECT_EQ(d.pauseBtn()->toolTip(), "Pause");
    EXPECT_EQ(d.continueBtn()->toolTip(), "Resume");
    EXPECT_EQ(d.abortBtn()->toolTip(), "Abort");
    EXPECT_EQ(d.color(), QColor(0, 101, 186, 102));

    ComMgr* com = Singleton<ComMgr>::instance();
    ASSERT_TRUE(com->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(spinUntil([&] { return d.progressLabel()->text() == "40%"; }));

    struct Case {
        std::string machine, move;
        int type;
        QString shows;
    };
    // The type comes from both reply fields: BUILDING_FROM_SD alone splits into 4, 5 and 6 by the
    // move status. No two rows share a type, so the wait below cannot be met by the reply of the
    // row before.
    const Case cases[] = {
        {"READY", "READY", 0, "Ready|off|off|off|off"},
        {"ERROR", "READY", 2, "Error|off|off|off|off"},
        {"READY", "HOMING", 3, "Homing|off|off|off|off"},
        {"BUILDING_FROM_SD", "PAUSED", 4, "Paused|on|off|on|on"},
        {"BUILDING_FROM_SD", "WAIT_ON_TOOL", 5, "Preheat|on|on|off|on"},
        {"BUILDING_FROM_SD", "MOVING", 6, "Printing|on|on|off|on"},
        {"BUSYING", "READY", 1, "Busy|off|off|off|off"},
    };
    for (const Case& c : cases) {
        bench.printer.set_reply("M119", statusReply(c.machine, c.move));
        ASSERT_TRUE(spinUntil([&] { return dat().status.type == c.type; })) << c.type;
        EXPECT_EQ(shown(d), c.shows) << c.type;
        // The captions share one width.
        EXPECT_EQ(d.progressCaption()->width(), d.controlsCaption()->width()) << c.type;
    }

    // A language change while homing reads "Busy" until the next record.
    bench.printer.set_reply("M119", statusReply("READY", "HOMING"));
    ASSERT_TRUE(spinUntil([&] { return d.statusLabel()->text() == "Homing"; }));
    {
        QSignalSpy records(&dat(), &ComDatMgr::statusUpdated);
        useLanguage(fixtureLanguage);
        QCoreApplication::processEvents();
        EXPECT_EQ(d.statusLabel()->text(), "Occupé");
        // wait() needs a further record; they keep coming although the reply is unchanged, and the
        // next one restores the homing text.
        ASSERT_TRUE(records.wait(kLimitMs));
        EXPECT_EQ(d.statusLabel()->text(), "Retour à l'origine");
        useLanguage("en_US");
        QCoreApplication::processEvents();
    }

    // Pause, continue and abort reach the printer; abort only after Yes.
    bench.printer.set_reply("M119", statusReply("BUILDING_FROM_SD", "MOVING"));
    ASSERT_TRUE(spinUntil([&] { return dat().status.type == 6; }));
    d.pauseBtn()->click();
    ASSERT_TRUE(spinUntil([&] { return received(bench.printer, "M25"); }));
    // The simulator still reports MOVING, so this button is hidden; click() asks for an enabled
    // button, not a visible one.
    d.continueBtn()->click();
    ASSERT_TRUE(spinUntil([&] { return received(bench.printer, "M24"); }));
    {
        MsgAnswers no({1});
        d.abortBtn()->click();
        ASSERT_EQ(no.boxes().size(), 1);
        EXPECT_EQ(no.boxes()[0].title, "Information");
        EXPECT_EQ(no.boxes()[0].text, "Cancel print job? ");
    }
    {
        MsgAnswers yes({0});
        d.abortBtn()->click();
        ASSERT_TRUE(spinUntil([&] { return received(bench.printer, "M26"); }));
    }
    // One abort only: the refused one queued nothing.
    ASSERT_TRUE(com->putCmd(new ComAbortPrint, 3, false));
    // Two in all: one from the Yes click and one from the command queued here.
    ASSERT_TRUE(spinUntil([&] {
        const std::vector<std::string> all = codes(bench.printer);
        return std::count(all.begin(), all.end(), "M26") == 2;
    }));
    ASSERT_TRUE(com->disconnect());
    EXPECT_TRUE(com->exit(kLimitMs));
}

COM_GL_CHILD_TEST(MStatusBtn, FollowsTheConnectionAndTheUiMode)
{
    PrinterBench bench;
    QWidget panel;
    MStatusBtn b(&panel);
    panel.show();
    // The panel was shown by hand; this call makes the button apply its own unchecked state, which
    // hides it.
    b.onMStatusVisibleChanged();
    EXPECT_FALSE(b.isEnabled());
    EXPECT_FALSE(b.isChecked());
    EXPECT_TRUE(b.isCheckable());
    EXPECT_TRUE(panel.isHidden());
    for (auto [size, side] : {std::pair{FontSizeMedium, 48}, {FontSizeLarge, 64}, {FontSizeSmall, 32}}) {
        FontSizeScope scope(size);
        EXPECT_EQ(b.size(), QSize(side, side)) << size;
    }
    const QStringList icons = DataMgr::machine(Singleton<UiStateMgr>::instance()->machineId()).statusIcons;
    ASSERT_EQ(icons.size(), 4);
    auto centre = [&b] { return grabImage(&b).pixelColor(b.width() / 2, b.height() / 2); };
    auto picture = [&b](const QString& path) {
        return QPixmap(path).scaled(b.size()).toImage().pixelColor(b.width() / 2, b.height() / 2);
    };
    EXPECT_TRUE(near(centre(), picture(icons[3]))) << "disconnected";

    ComMgr* com = Singleton<ComMgr>::instance();
    ASSERT_TRUE(com->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(spinUntil([&] { return b.isEnabled() && b.isChecked(); }));
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(near(centre(), picture(icons[1]))) << "checked: pressed";

    UiStateMgr& ui = *Singleton<UiStateMgr>::instance();
    // Each row expects the opposite of the state before it, so a mode change that did nothing
    // would show.
    for (auto [mode, hidden] : {std::pair{UiModeHoles, true}, {UiModeModels, false}, {UiModeSupports, true},
                                {UiModeModels, false}}) {
        ui.setUiMode(mode, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.isHidden(), hidden) << mode;
    }
    b.click();
    EXPECT_TRUE(panel.isHidden());
    b.click();
    EXPECT_FALSE(panel.isHidden());

    ASSERT_TRUE(com->disconnect());
    ASSERT_TRUE(spinUntil([&] { return !b.isEnabled() && !b.isChecked(); }));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(near(centre(), picture(icons[3]))) << "disconnected again";
    EXPECT_TRUE(com->exit(kLimitMs));
}

// The connection manager tells of its connection from its own thread; the
// button changes only on the GUI thread, from its event loop.
TEST_F(UiTest, MStatusBtnTakesConnectionNewsOnTheGuiThread)
{
    QWidget panel;
    MStatusBtn b(&panel);
    ComMgr* com = Singleton<ComMgr>::instance();
    // No printer is involved: the signal is sent straight from a worker thread. The button lives
    // on the GUI thread, so Qt queues the call.
    QThread* worker = QThread::create([com] { emit com->connectChanged(true); });
    worker->start();
    // wait() blocks without running the event loop, so the queued call is still pending at the
    // next check.
    ASSERT_TRUE(worker->wait(kLimitMs));
    delete worker;
    EXPECT_FALSE(b.isEnabled()); // not yet: queued
    ASSERT_TRUE(spinUntil([&] { return b.isEnabled() && b.isChecked(); }));
    EXPECT_FALSE(panel.isHidden());
    // Sent from the GUI thread this time, so Qt calls the button directly and the change is there
    // at once.
    emit com->connectChanged(false);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_TRUE(panel.isHidden());
}
