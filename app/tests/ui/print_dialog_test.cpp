#include "ModalAnswer.h"
#include "MsgAnswers.h"
#include "SendTestKit.h"

#include "back/ConfigMgr.h"
#include "print/PrintingDlg.h"
#include "print/RenameDlg.h"

#include "back/ComCmd.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QContextMenuEvent>
#include <QTimer>

#include <iterator>

using namespace sendtest;

namespace {

MultiComMgr& coms() { return Fleet::coms(); }

int count(sim::PrinterSim& printer, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : printer.commands())
        n += line.rfind(prefix, 0) == 0;
    return n;
}

// The list position of the connection's row (the current connection's may
// come first).
int deviceIndex(PrintingDlg& d, int id)
{
    for (int i = 0; i < d.deviceList()->count(); ++i)
        if (d.deviceList()->itemWidget(d.deviceList()->item(i)) == d.deviceRows().at(id))
            return i;
    return -1;
}

// The dialog open in the typed-address mode, which starts no scan.
void showManual(PrintingDlg& d)
{
    Singleton<ConfigMgr>::instance()->connectMode = 1;
    d.show();
    ASSERT_EQ(d.connectTypeBox()->currentIndex(), 1);
}

// The device tab open with a row for each of the fleet's printers.
::testing::AssertionResult showDeviceRows(PrintingDlg& d, Fleet& f)
{
    Singleton<ConfigMgr>::instance()->connectMode = 1;
    d.show();
    d.tabs()->setCurrentIndex(1);
    if (!f.connectAll())
        return ::testing::AssertionFailure() << "the printers did not connect";
    if (!spinUntil([&] { return d.deviceList()->count() == int(f.sims.size()); }))
        return ::testing::AssertionFailure() << "no row for each printer";
    return ::testing::AssertionSuccess();
}

// Types the address into the dialog and presses Connect.
void connectTo(PrintingDlg& d, unsigned short port)
{
    d.ipEdit()->setText(QString("127.0.0.1:%1").arg(port));
    d.connectBtn()->click();
}

// A port on which nothing listens: bound, then closed again.
unsigned short deadPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto port = static_cast<unsigned short>(server.serverPort());
    server.close();
    return port;
}

} // namespace

// One row per open connection; Abort Printing reaches only the printing
// printers after a Yes; Disconnect closes the selected ones.
COM_GL_CHILD_TEST(PrintingDlgDevices, RowsSelectionAbortAndDisconnect)
{
    Fleet f(2);
    f.sim(1).set_reply("M119", printingStatus());
    PrintingDlg d(nullptr);
    showManual(d);
    d.tabs()->setCurrentIndex(1);
    EXPECT_TRUE(d.devicePanel()->isHidden());
    EXPECT_FALSE(d.noDeviceLabel()->isHidden());
    EXPECT_EQ(d.noDeviceLabel()->text(), "No machine connected, please connect first!");
    EXPECT_TRUE(d.selectAllBox()->isChecked()) << "no rows: all of them selected";

    ASSERT_TRUE(f.connectAll());
    ASSERT_TRUE(spinUntil([&] { return coms().dat(f.ids[1]).status.type == StatusPrinting; }));
    // The rows follow the connections' news, queued from their threads.
    ASSERT_TRUE(spinUntil([&] { return d.deviceRows().size() == 2u; }));
    EXPECT_FALSE(d.devicePanel()->isHidden());
    EXPECT_TRUE(d.noDeviceLabel()->isHidden());
    EXPECT_FALSE(d.selectAllBox()->isChecked());

    const struct {
        bool first, second;
        bool abort, disconnect, all;
    } cases[] = {
        {false, false, false, false, false},
        {true, false, false, true, false},
        {false, true, true, true, false},
        {true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.first).arg(c.second).toStdString());
        d.deviceRows().at(f.ids[0])->setSelected(c.first);
        d.deviceRows().at(f.ids[1])->setSelected(c.second);
        EXPECT_EQ(d.abortBtn()->isEnabled(), c.abort);
        EXPECT_EQ(d.disconnectBtn()->isEnabled(), c.disconnect);
        EXPECT_EQ(d.selectAllBox()->isChecked(), c.all);
    }

    {
        MsgAnswers no({1});
        d.abortBtn()->click();
        ASSERT_EQ(no.boxes().size(), 1);
        EXPECT_EQ(no.boxes()[0].text, "Cancel print job? ");
    }
    {
        MsgAnswers yes({0});
        d.abortBtn()->click();
    }
    ASSERT_TRUE(spinUntil([&] { return count(f.sim(1), "~M26") == 1; }));
    EXPECT_EQ(count(f.sim(0), "~M26"), 0) << "an idle printer is left alone";
    EXPECT_FALSE(d.selectAllBox()->isChecked());
    EXPECT_TRUE(d.selectedConnections().isEmpty());

    d.selectAllBox()->setChecked(true);
    EXPECT_EQ(d.selectedConnections().size(), 2);
    d.deviceRows().at(f.ids[0])->setSelected(false);
    d.disconnectBtn()->click();
    ASSERT_TRUE(spinUntil([&] { return d.deviceRows().size() == 1; }));
    EXPECT_EQ(d.deviceRows().count(f.ids[0]), 1u);
    EXPECT_EQ(d.deviceList()->count(), 1);

    // The last row gone: the label again, and Select All ticked.
    d.deviceRows().at(f.ids[0])->setSelected(true);
    d.disconnectBtn()->click();
    ASSERT_TRUE(spinUntil([&] { return d.deviceRows().empty(); }));
    EXPECT_EQ(d.deviceList()->count(), 0);
    EXPECT_TRUE(d.devicePanel()->isHidden());
    EXPECT_FALSE(d.noDeviceLabel()->isHidden());
    EXPECT_TRUE(d.selectAllBox()->isChecked());
}

// Abort Printing takes a selected printer only while it prints or is paused:
// idle, busy, error, homing, preheating and sending ones are left alone.
COM_GL_CHILD_TEST(PrintingDlgDevices, AbortOnlyPausedOrPrinting)
{
    const struct {
        const char* machine;
        const char* move; // null: sending a print file
        int type;
        bool aborts;
    } cases[] = {
        {"READY", "READY", StatusReady, false},
        {"BUSYING", "READY", StatusBusy, false},
        {"ERROR", "READY", StatusError, false},
        {"READY", "HOMING", StatusHoming, false},
        {"BUILDING_FROM_SD", "PAUSED", StatusPaused, true},
        {"BUILDING_FROM_SD", "WAIT_ON_TOOL", StatusWaiting, false},
        {"BUILDING_FROM_SD", "MOVING", StatusPrinting, true},
        {nullptr, nullptr, StatusSending, false},
    };
    const int n = int(std::size(cases));
    Fleet f(n);
    for (int i = 0; i < n; ++i)
        if (cases[i].move)
            f.sim(i).set_reply("M119", statusReply(cases[i].machine, cases[i].move));
    PrintingDlg d(nullptr);
    showManual(d);
    d.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(f.connectAll());
    // The last one's upload is held in its first progress report.
    sim::Faults slow;
    slow.data_read_delay_ms = 10;
    f.sim(n - 1).set_faults(slow);
    f.holdUploads();
    ASSERT_TRUE(f.send().sendMultiGcode({f.ids[n - 1]}, f.file(300000), "arch.svgx", false));
    ASSERT_TRUE(spinUntil([&] {
        for (int i = 0; i < n; ++i)
            if (coms().dat(f.ids[i]).status.type != cases[i].type)
                return false;
        return f.held_uploads() == 1 && d.deviceRows().size() == size_t(n);
    })) << [&] {
        std::string seen;
        for (int i = 0; i < n; ++i)
            seen += std::to_string(coms().dat(f.ids[i]).status.type) + " ";
        return seen + "held " + std::to_string(f.held_uploads());
    }();

    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].type);
        for (int j = 0; j < n; ++j)
            d.deviceRows().at(f.ids[j])->setSelected(i == j);
        EXPECT_EQ(d.abortBtn()->isEnabled(), cases[i].aborts);
    }
    d.selectAllBox()->setChecked(true);
    {
        MsgAnswers yes({0});
        d.abortBtn()->click();
    }
    ASSERT_TRUE(spinUntil([&] { return count(f.sim(4), "~M26") == 1 && count(f.sim(6), "~M26") == 1; }));
    f.gate.set(true);
    ASSERT_TRUE(f.done());
    // Each printer's commands arrive in order: one queued behind the abort
    // comes after it.
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(coms().putCmd(f.ids[i], new ComRename("after", 1000)));
    ASSERT_TRUE(spinUntil([&] {
        for (int i = 0; i < n; ++i)
            if (count(f.sim(i), "~M610") != 1)
                return false;
        return true;
    }));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(count(f.sim(i), "~M26"), cases[i].aborts ? 1 : 0) << i;
}

// Renaming takes one selected row that is also the current one; the name
// may have 256 bytes in UTF-8, not 257.
COM_GL_CHILD_TEST(PrintingDlgDevices, Rename)
{
    Fleet f(2);
    PrintingDlg d(nullptr);
    ASSERT_TRUE(showDeviceRows(d, f));

    QString typed;
    ModalAnswer answer([&](QWidget* w) {
        auto* r = qobject_cast<RenameDlg*>(w);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name(), "Lab 0");
        r->edit()->setText(typed);
        r->okBtn()->click();
    });
    const int at = deviceIndex(d, f.ids[0]);
    const int other = deviceIndex(d, f.ids[1]);
    ASSERT_GE(at, 0);
    ASSERT_GE(other, 0);
    // Two selected: nothing asked.
    d.selectAllBox()->setChecked(true);
    d.deviceList()->setCurrentRow(at);
    d.renameCurrentDevice();
    EXPECT_EQ(answer.count(), 0);
    // One selected, but another row is current.
    d.selectAllBox()->setChecked(false);
    DeviceItemWgt* first = d.deviceRows().at(f.ids[0]);
    first->setSelected(true);
    d.deviceList()->setCurrentRow(other);
    d.renameCurrentDevice();
    EXPECT_EQ(answer.count(), 0);

    d.deviceList()->setCurrentRow(at);
    typed = QString(257, 'n');
    {
        MsgAnswers boxes;
        d.renameCurrentDevice();
        ASSERT_EQ(answer.count(), 1);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Printer name (" + typed + ") is too long, please shorten it!");
    }
    EXPECT_EQ(first->deviceName(), "Lab 0");

    typed = QString(254, 'n') + QChar(0xE9); // 256 bytes
    ASSERT_EQ(typed.toUtf8().size(), 256);
    d.renameCurrentDevice();
    ASSERT_EQ(answer.count(), 2);
    EXPECT_EQ(first->deviceName(), typed);
    // The simulator logs the command before it takes the name.
    ASSERT_TRUE(spinUntil([&] { return f.sim(0).printer_name() == typed.toStdString(); }));
    EXPECT_EQ(count(f.sim(0), "~M610"), 1);
    EXPECT_EQ(count(f.sim(1), "~M610"), 0);
}

// A right click on the one selected row makes it current and asks for its
// new name; on another row it asks nothing.
COM_GL_CHILD_TEST(PrintingDlgDevices, RenameByRightClick)
{
    Fleet f(2);
    PrintingDlg d(nullptr);
    ASSERT_TRUE(showDeviceRows(d, f));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The list lays its rows out later: click only where they have come to.
    ASSERT_TRUE(spinUntil([&] {
        for (int i = 0; i < d.deviceList()->count(); ++i) {
            QListWidgetItem* item = d.deviceList()->item(i);
            if (d.deviceList()->itemWidget(item)->geometry() != d.deviceList()->visualItemRect(item))
                return false;
        }
        return d.deviceList()->visualItemRect(d.deviceList()->item(1)).top() > 0;
    }));
    ModalAnswer answer([](QWidget* w) {
        auto* r = qobject_cast<RenameDlg*>(w);
        ASSERT_NE(r, nullptr);
        r->edit()->setText("Front desk");
        r->okBtn()->click();
    });
    const auto rightClick = [&](int id) {
        DeviceItemWgt* row = d.deviceRows().at(id);
        const QPoint at = row->nameLabel()->geometry().center();
        QTest::mousePress(row, Qt::RightButton, {}, at);
        QTest::mouseRelease(row, Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
        QApplication::sendEvent(row, &menu);
    };
    d.deviceRows().at(f.ids[0])->setSelected(true);
    rightClick(f.ids[1]);
    EXPECT_EQ(answer.count(), 0);
    rightClick(f.ids[0]);
    ASSERT_EQ(answer.count(), 1);
    EXPECT_EQ(d.deviceRows().at(f.ids[0])->deviceName(), "Front desk");
    ASSERT_TRUE(spinUntil([&] { return f.sim(0).printer_name() == "Front desk"; }));
}

// A typed address connects and goes on top of the list beside the address
// field, chosen and ready for a job at once; nothing listening gives the
// failure with the address and its cause.
COM_GL_CHILD_TEST(PrintingDlgConnect, TypedAddress)
{
    Fleet f(1);
    PrintingDlg d(nullptr);
    showManual(d);
    EXPECT_FALSE(d.machineList()->isHidden());
    EXPECT_FALSE(d.ipEdit()->isHidden());
    EXPECT_TRUE(d.scanBtn()->isHidden());

    const unsigned short dead = deadPort();
    {
        MsgAnswers boxes;
        connectTo(d, dead);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Content");
        EXPECT_EQ(boxes.boxes()[0].text,
                  QString("Connect failed(127.0.0.1:%1)!\nNothing listens at that address and port.").arg(dead));
    }
    EXPECT_EQ(d.machineList()->count(), 0);

    connectTo(d, f.ports[0]);
    ASSERT_EQ(d.machineList()->count(), 1);
    MachineItemWgt* row = d.machineRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->machineStatus(), MachineConnected);
    EXPECT_EQ(row->machineName(), "Lab 0");
    EXPECT_EQ(row->addressLabel()->text(), QString("127.0.0.1:%1").arg(f.ports[0]));
    EXPECT_EQ(d.machineRows().count(row->connectId()), 1u);
    EXPECT_TRUE(coms().isConnected(row->connectId()));
    EXPECT_EQ(d.connectTypeBox()->currentIndex(), 1) << "the box stays manual";
    EXPECT_FALSE(d.machineList()->isHidden()) << "the list is shown";
    EXPECT_FALSE(d.ipEdit()->isHidden()) << "for the next address";
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->connectMode, 1);

    // Chosen at once: with a model in the scene both sends take it (the
    // walks show that).
    EXPECT_EQ(d.machineList()->currentRow(), 0) << "the printer just connected is chosen";
    EXPECT_TRUE(d.isSelectedItemConnected());
    EXPECT_FALSE(d.isSelectedItemBusy());

    // The same address again: the existing connection, no second row.
    const int connections = coms().getConnectionCnt();
    connectTo(d, f.ports[0]);
    EXPECT_EQ(coms().getConnectionCnt(), connections);
    EXPECT_EQ(d.machineList()->count(), 1);

    // A closed connection leaves its row unconnected.
    coms().closeConnection(row->connectId());
    ASSERT_TRUE(spinUntil([&] { return row->machineStatus() == MachineUnconnected; }));
    EXPECT_TRUE(d.machineRows().empty());
}

// A wait ended by the dialog's close leaves its attempt running; that
// attempt's late report must not end the wait for the next printer.
COM_GL_CHILD_TEST(PrintingDlgConnect, LateReportEndsNoOtherWait)
{
    Fleet f(2);
    sim::Faults silent;
    silent.silent = true;
    f.sim(0).set_faults(silent);
    f.sim(1).set_faults(silent);
    PrintingDlg d(nullptr);
    showManual(d);
    QSignalSpy reports(&coms(), &MultiComMgr::connectFinished);
    const auto waiting = [&] { return spinUntil([&] { return !d.connectBtn()->isEnabled(); }); };

    QTimer::singleShot(0, &d, [&] {
        ASSERT_TRUE(waiting());
        d.close();
    });
    {
        MsgAnswers boxes;
        connectTo(d, f.ports[0]);
        ASSERT_EQ(boxes.boxes().size(), 1) << "the ended wait reads as a failure";
    }
    ASSERT_TRUE(reports.isEmpty()) << "the first printer has not answered yet";

    // While the second attempt is awaited, the first printer goes away and
    // its attempt reports.
    QTimer::singleShot(0, &d, [&] {
        ASSERT_TRUE(waiting());
        f.sim(0).stop();
        ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    });
    MsgAnswers boxes;
    connectTo(d, f.ports[1]);
    ASSERT_EQ(reports.size(), 2) << "the wait ended with the second printer's own report";
    EXPECT_EQ(reports[1][0].toInt(), reports[0][0].toInt() + 1);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].text, QString("Connect failed(127.0.0.1:%1)!\n"
                                             "The printer did not answer M601 within the time limit.")
                                         .arg(f.ports[1]));
}

TEST(PrintingDlgNames, TaskNamesThePrinterPathTakesAsTheyStand)
{
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"crown", true},          {"upper jaw 2", true}, {QString::fromUtf8("brücke"), true},
        {"", false},              {"   ", false},        {"a/b", false},
        {"a\\b", false},          {"tab\there", false},  {QString("del") + QChar(0x7F), false},
        {QString("nl\n"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintingDlg::isTaskNameValid(c.name), c.valid) << c.name.toStdString();
}
