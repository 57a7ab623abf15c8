#include "MsgAnswers.h"
#include "SendTestKit.h"

#include "back/DataRecords.h"
#include "back/Utils.h"
#include "print/DeviceItemWgt.h"
#include "print/MachineItemWgt.h"

#include <QListWidget>
#include <QSignalSpy>

using namespace sendtest;

namespace {

MultiComMgr& coms() { return Fleet::coms(); }

std::string statusReply(const std::string& machine, const std::string& move, const std::string& file)
{
    return "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: " + machine +
           "\r\nMoveMode: " + move + "\r\nStatus: S:1 L:0 J:0 F:0\r\nCurrentFile: " + file + "\r\nok\r\n";
}

// The command lines of the printer that start with the code ("~M26").
int count(sim::PrinterSim& printer, const std::string& code)
{
    int n = 0;
    for (const std::string& line : printer.commands())
        n += line.compare(0, code.size(), code) == 0;
    return n;
}

// What the row shows, one word per control: "progress percent pause
// continue abort" for those visible, then the file and the status.
QString shown(DeviceItemWgt& row)
{
    QStringList out;
    if (!row.progressBar()->isHidden())
        out << "progress";
    if (!row.percentLabel()->isHidden())
        out << row.percentLabel()->text();
    if (!row.pauseBtn()->isHidden())
        out << "pause";
    if (!row.continueBtn()->isHidden())
        out << "continue";
    if (!row.abortBtn()->isHidden())
        out << "abort";
    out << row.fileLabel()->text() << row.statusLabel()->text();
    return out.join(' ');
}

} // namespace

// Every status type the cached record can hold, as both rows show it.
COM_CHILD_TEST(PrinterRows, StatusTexts)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    const int id = f.ids[0];
    DeviceItemWgt device(id);
    device.resize(900, 50);
    MachineItemWgt machine(0, MachineInfo{Utils::machineIcon(MachineBrisko), "Lab 0", "127.0.0.1",
                                          QString::number(f.ports[0]), MachineConnected});
    machine.setConnectId(id);
    const struct {
        int type;
        const char* device;
        const char* machine;
        bool busy;
    } cases[] = {
        {0, "Idle...", "Idle", false},
        {1, "Busy...", "Busy", true},
        {2, "Error...", "Error", false},
        {3, "Homing...", "Homing", true},
        {4, "Paused...", "Paused 40%", true}, // a running print with its progress
        {5, "Preheat...", "Preheat", true},
        {6, "Printing...", "Printing 40%", true},
        {7, "Sending print file......", "Sending print file...", true},
        {9, "Busy...", "Idle", false},
    };
    // The cached record is set between two polls: nothing runs the event
    // loop until the rows have been read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        coms().dat(id).status.type = c.type;
        device.onDatTaskStatusChanged(id);
        machine.onDatTaskStatusChanged(id);
        EXPECT_EQ(device.statusLabel()->text(), c.device);
        EXPECT_EQ(machine.statusLabel()->text(), c.machine);
        EXPECT_EQ(machine.isBusy(), c.busy);
    }

    // The machine status outranks the connection's report.
    coms().dat(id).status.type = StatusPrinting;
    const struct {
        MachineStatus status;
        const char* text;
    } states[] = {{MachineOccupied, "Occupied"}, {MachineUnconnected, "Unconnected"}};
    for (const auto& s : states) {
        machine.setMachineStatus(s.status);
        EXPECT_EQ(machine.statusLabel()->text(), s.text);
        EXPECT_FALSE(machine.isBusy());
    }
    // A connect id that is not open reads the empty record.
    machine.setConnectId(77);
    machine.setMachineStatus(MachineConnected);
    EXPECT_EQ(machine.statusLabel()->text(), "Idle");
}

// The row follows the printer through a print, and its controls reach the
// printer: pause and continue at once, abort only after a Yes.
COM_CHILD_TEST(PrinterRows, PrintControlsReachThePrinter)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    const int id = f.ids[0];
    DeviceItemWgt row(id);
    row.resize(900, 50);
    row.show();
    EXPECT_EQ(row.addressLabel()->text(), QString("127.0.0.1:%1").arg(f.ports[0]));
    EXPECT_EQ(row.nameLabel()->text(), "Lab 0");
    EXPECT_EQ(shown(row), "- Idle...");

    f.sim(0).set_reply("M119", statusReply("BUILDING_FROM_SD", "MOVING", "crown.svgx"));
    ASSERT_TRUE(spinUntil([&] { return shown(row) == "progress 40% pause abort crown.svgx Printing..."; }))
        << shown(row).toStdString();
    EXPECT_EQ(row.progressBar()->value(), 40);

    row.pauseBtn()->click();
    ASSERT_TRUE(spinUntil([&] { return count(f.sim(0), "~M25") == 1; }));
    f.sim(0).set_reply("M119", statusReply("BUILDING_FROM_SD", "PAUSED", "crown.svgx"));
    ASSERT_TRUE(spinUntil([&] { return shown(row) == "progress 40% continue abort crown.svgx Paused..."; }))
        << shown(row).toStdString();
    row.continueBtn()->click();
    ASSERT_TRUE(spinUntil([&] { return count(f.sim(0), "~M24") == 1; }));

    for (int answer : {1, 2}) {
        MsgAnswers no({answer});
        row.abortBtn()->click();
        ASSERT_EQ(no.boxes().size(), 1);
        EXPECT_EQ(no.boxes()[0].title, "Information");
        EXPECT_EQ(no.boxes()[0].text, "Cancel print job? ");
    }
    {
        MsgAnswers yes({0});
        row.abortBtn()->click();
        ASSERT_EQ(yes.boxes().size(), 1);
    }
    ASSERT_TRUE(spinUntil([&] { return count(f.sim(0), "~M26") == 1; }));
    // Another poll passes: still the one abort.
    const int polls = count(f.sim(0), "~M119");
    ASSERT_TRUE(spinUntil([&] { return count(f.sim(0), "~M119") > polls; }));
    EXPECT_EQ(count(f.sim(0), "~M26"), 1);

    f.sim(0).set_reply("M119", statusReply("READY", "READY", "crown.svgx"));
    ASSERT_TRUE(spinUntil([&] { return shown(row) == "- Idle..."; })) << shown(row).toStdString();
}

// Long names are cut in the middle, long files at the end; the selection
// box announces every change; the hover colours the text.
COM_CHILD_TEST(PrinterRows, NamesSelectionAndHover)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    const int id = f.ids[0];
    DeviceItemWgt row(id);
    row.resize(900, 50);
    row.show();
    QSignalSpy changed(&row, &DeviceItemWgt::selectionStatusChanged);
    row.setSelected(true);
    row.selectionBox()->click();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(row.isSelected());

    const QString longName = "Laboratory printer number " + QString(40, 'x') + " at the end";
    coms().dat(id).info.machineName = longName;
    row.onDatInfoUpdated(id);
    const QString name = row.nameLabel()->text();
    EXPECT_NE(name, longName);
    EXPECT_TRUE(name.startsWith("Lab")) << name.toStdString();
    EXPECT_TRUE(name.endsWith("end")) << name.toStdString();

    coms().dat(id).status.type = StatusPrinting;
    coms().dat(id).status.currentFile = "upper-jaw-" + QString(60, 'y') + ".svgx";
    row.onDatTaskStatusChanged(id);
    const QString file = row.fileLabel()->text();
    EXPECT_TRUE(file.startsWith("upper-jaw-")) << file.toStdString();
    EXPECT_FALSE(file.endsWith(".svgx")) << file.toStdString();

    row.setHoverd(true);
    EXPECT_EQ(row.styleSheet(), "color: white;");
    row.setHoverd(false);
    EXPECT_EQ(row.styleSheet(), "color: black;");

    // A row of an id that is not open keeps its labels empty.
    DeviceItemWgt none(99);
    EXPECT_EQ(none.nameLabel()->text(), "");
    EXPECT_EQ(none.addressLabel()->text(), "");
    EXPECT_EQ(none.statusLabel()->text(), "Idle...");
}

// A USB printer's row has no address; a choice row without address hides
// the label.
COM_CHILD_TEST(PrinterRows, AddressesOfUsbAndTypedPrinters)
{
    PrinterBench bench;
    const com::usb_dev dev = bench.attachUsb();
    const int id = coms().openConnection(dev);
    ASSERT_TRUE(spinUntil([&] { return !coms().dat(id).info.machineName.isEmpty(); }));
    {
        DeviceItemWgt row(id);
        EXPECT_EQ(row.nameLabel()->text(), "Lab 1");
        EXPECT_EQ(row.addressLabel()->text(), "");
    }
    coms().exit(kLimitMs);

    MachineItemWgt bare(3, MachineInfo{Utils::machineIcon(MachineBrisko), "Lab 9", "", "", MachineUnconnected});
    EXPECT_TRUE(bare.addressLabel()->isHidden());
    EXPECT_EQ(bare.index(), 3);
    EXPECT_EQ(bare.statusLabel()->text(), "Unconnected");
    MachineItemWgt typed(4, MachineInfo{Utils::machineIcon(MachineBrisko), "Lab 9", "10.0.0.5", "8899",
                                        MachineUnconnected});
    EXPECT_FALSE(typed.addressLabel()->isHidden());
    EXPECT_EQ(typed.addressLabel()->text(), "10.0.0.5:8899");
    typed.setSelection(true);
    EXPECT_EQ(typed.styleSheet(), "color: white;");
}
