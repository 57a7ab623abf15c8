// The road to a printer whose replies break the protocol: from the main
// window's Print button into the printing dialog, a typed address, the
// printer's rows; the printer then answers its status with an endless
// current-file line, or with a NUL byte inside a line.

#include "DialogDriver.h"
#include "ProgramChild.h"
#include "SendTestKit.h"
#include "Shots.h"

#include "../../../zrmesh/tests/PeakMemory.h"

#include "back/ConfigMgr.h"
#include "kit/ImgLabelBtn.h"
#include "print/DeviceItemWgt.h"
#include "print/MachineItemWgt.h"
#include "print/PrintingDlg.h"
#include "workspace/OverlayMenu.h"

#include <QTabBar>

using namespace programtest;

namespace {

std::string statusReply(const std::string& file)
{
    return "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: READY\r\nMoveMode: READY\r\n"
           "Status: S:1 L:0 J:0 F:0\r\nCurrentFile: " +
           file + "\r\nok\r\n";
}

// Types the address into the editor's parts as a person does.
void typeAddress(Ip4Edit& edit, unsigned short port)
{
    const QStringList parts = {"127", "0", "0", "1", QString::number(port)};
    for (int i = 0; i < parts.size(); ++i) {
        QTest::mouseClick(edit.part(i), Qt::LeftButton);
        QTest::keyClick(edit.part(i), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit.part(i), parts[i]);
    }
}

void clickTab(QTabWidget& tabs, int index)
{
    QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(index).center());
}

} // namespace

// The rows say Error while the status reads no more, the program stays up
// with its memory where it was, and the rows come back once a status
// reads again.
PROGRAM_CHILD_TEST(ProgramChild, PrintWalkUnreadableStatus)
{
    sim::PrinterSim printer;
    sim::Identity id;
    id.type = sendtest::kBrisko;
    id.name = "Lab 1";
    printer.set_identity(id);
    const auto port = static_cast<unsigned short>(printer.listen());
    ASSERT_NE(port, 0);

    ProgramRun run;
    std::vector<std::string> shown; // each row's status at each step
    run.hooks.driver = [&](MainWindow& w) {
        // The typed-address mode, chosen on an earlier day: no scan.
        Singleton<ConfigMgr>::instance()->connectMode = 1;
        OnModal<PrintingDlg> walk([&](PrintingDlg& d) {
            typeAddress(*d.ipEdit(), port);
            QTest::mouseClick(d.connectBtn(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return d.machineList()->count() == 1; }));
            MachineItemWgt* machine = d.machineRow(0);
            ASSERT_NE(machine, nullptr);
            clickTab(*d.tabs(), 1);
            ASSERT_TRUE(waitUntil([&] { return d.deviceRows().size() == 1; }));
            DeviceItemWgt* device = d.deviceRows().begin()->second;
            const auto rows = [&] {
                return device->statusLabel()->text().toStdString() + " | " +
                       machine->statusLabel()->text().toStdString();
            };
            ASSERT_TRUE(waitUntil([&] { return rows() == "Idle... | Idle"; })) << rows();
            saveShot(&d, "print-walk-printer-idle");

            const std::string cases[] = {statusReply(std::string(1 << 20, 'f')),
                                         statusReply(std::string("crown\0evil.svgx", 15))};
            for (const std::string& reply : cases) {
                memtest::resetPeak();
                const long before = memtest::peakKb();
                printer.set_reply("M119", reply);
                EXPECT_TRUE(waitUntil([&] { return rows() == "Error... | Error"; })) << rows();
                shown.push_back(rows());
                saveShot(&d, shown.size() == 1 ? "print-walk-status-line-beyond-the-limit"
                                               : "print-walk-status-line-with-nul");
                // Some polls more, each an error, the program's memory
                // where it was.
                const size_t polls = printer.commands().size();
                EXPECT_TRUE(waitUntil([&] { return printer.commands().size() >= polls + 6; }));
                EXPECT_EQ(rows(), "Error... | Error");
                EXPECT_LT(memtest::peakKb() - before, 64 * 1024 + memtest::sanitizerSlackKb);
                printer.clear_replies();
                EXPECT_TRUE(waitUntil([&] { return rows() == "Idle... | Idle"; })) << rows();
                shown.push_back(rows());
            }
            d.close();
        });
        QTest::mouseClick(w.overlay()->printBtn()->button(), Qt::LeftButton);
        // The dialog opens once the click has been delivered.
        EXPECT_TRUE(waitUntil([&] { return walk.count() == 1 && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(w.isVisible());
        w.close();
    };
    EXPECT_EQ(run.exec(), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Error... | Error", "Idle... | Idle", "Error... | Error",
                                               "Idle... | Idle"}));
    // No box asked anything of the user along the way.
    EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join('\n').toStdString();
    printer.stop();
}

TEST(PrintWalk, UnreadableStatusShowsOnTheRows)
{
    StartupChild child;
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.PrintWalkUnreadableStatus"));
}
