#include "FixtureLanguage.h"
#include "MsgAnswers.h"
#include "SendTestKit.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "print/ConnectDlg.h"
#include "print/ConnectMgr.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace sendtest;

namespace {

UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }
ConnectMgr& connects() { return *Singleton<ConnectMgr>::instance(); }

// The connection types offered, as "text=data".
QStringList modes(ConnectDlg& d)
{
    QStringList out;
    for (int i = 0; i < d.modeBox()->count(); ++i)
        out << QString("%1=%2").arg(d.modeBox()->itemText(i)).arg(d.modeBox()->itemData(i).toInt());
    return out;
}

// Which second row shows: "usb" or "ip".
QString row(ConnectDlg& d)
{
    const bool usb = !d.usbBox()->isHidden() && !d.rescanBtn()->isHidden();
    const bool ip = !d.ipEdit()->isHidden();
    if (usb == ip)
        return "both or none";
    return usb ? "usb" : "ip";
}

// The history group as stored in the settings file.
QVariant stored(const char* key)
{
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    return file.value(QString("history/") + key);
}

// Runs the dialog modally with the steps done inside its loop, one after
// another as each returns; the last step should end the dialog.
int runWith(ConnectDlg& d, std::vector<std::function<void()>> steps)
{
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [&d, steps, next](size_t i) {
        if (i >= steps.size())
            return;
        QTimer::singleShot(0, &d, [steps, next, i] {
            steps[i]();
            (*next)(i + 1);
        });
    };
    (*next)(0);
    return d.exec();
}

} // namespace

COM_GL_CHILD_TEST(ConnectDlg, ConnectionTypesFollowThePrinterModel)
{
    ASSERT_EQ(ui().machineId(), MachineBrisko);
    ConnectDlg d(nullptr);
    EXPECT_EQ(d.windowTitle(), "Connect Printer");
    EXPECT_EQ(d.typeLabel()->text(), "Connection Type:");
    EXPECT_EQ(d.connectBtn()->text(), "Connect");
    EXPECT_EQ(d.rescanBtn()->text(), "Rescan");
    EXPECT_EQ(modes(d), (QStringList{"USB=0", "Wi-Fi=1"}));
    EXPECT_EQ(row(d), "usb");
    EXPECT_EQ(d.printerLabel()->text(), "Select Printer:");
    EXPECT_EQ(d.ipEdit()->text(), "0.0.0.0:0");
    EXPECT_EQ(d.connectBtn()->width(), d.rescanBtn()->width());
    EXPECT_EQ(d.typeLabel()->width(), d.printerLabel()->width());

    struct Step {
        DMachineId model;
        QStringList modes;
        int current;
        QString row;
    };
    const Step steps[] = {
        {MachineR5164K, {"Wi-Fi=1"}, 0, "ip"},                // no USB: the address row
        {MachinePalvane89, {"Wi-Fi=1", "Ethernet=1"}, 0, "ip"}, // network kept, the first of two
        {MachineBrisko, {"USB=0", "Wi-Fi=1"}, 1, "ip"},       // still the network
    };
    for (const Step& s : steps) {
        ui().setMachineId(s.model, nullptr);
        EXPECT_EQ(modes(d), s.modes) << s.model;
        EXPECT_EQ(d.modeBox()->currentIndex(), s.current) << s.model;
        EXPECT_EQ(row(d), s.row) << s.model;
        EXPECT_EQ(d.printerLabel()->text(), s.row == "ip" ? "IP Address:" : "Select Printer:") << s.model;
    }
    d.modeBox()->setCurrentIndex(0);
    EXPECT_EQ(row(d), "usb");

    // Texts follow the language.
    useLanguage(fixtureLanguage);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the queued relayout
    EXPECT_TRUE(d.typeLabel()->text().startsWith("Type de connexion")) << d.typeLabel()->text().toStdString();
    EXPECT_EQ(d.typeLabel()->width(), d.printerLabel()->width());
    EXPECT_GE(d.typeLabel()->width(), d.typeLabel()->fontMetrics().boundingRect(d.typeLabel()->text()).width());
    useLanguage("en_US");
    QCoreApplication::processEvents();
    EXPECT_EQ(d.typeLabel()->text(), "Connection Type:");

    // The frame's width follows the font size.
    QWidget* frame = d.layout()->itemAt(0)->widget();
    for (auto [size, width] : {std::pair{FontSizeMedium, 480}, {FontSizeLarge, 640}, {FontSizeSmall, 320}}) {
        ui().setFontSize(size, nullptr);
        EXPECT_EQ(frame->minimumWidth(), width) << size;
    }
}

COM_GL_CHILD_TEST(ConnectDlg, TheStoredChoiceIsSelected)
{
    sim::PrinterSim a, b; // the bus holds links into them: it goes first
    auto bus = std::make_shared<sim::FakeUsbBus>();
    for (const char* product : {"Brisko A", "Brisko B"}) {
        sim::UsbDeviceSpec spec;
        spec.product = product;
        spec.serial = product;
        bus->add_device(spec, product[7] == 'A' ? &a : &b);
    }
    com::UsbBus::set_default(bus);
    ConnectDlg d(nullptr);
    struct Seen {
        int mode = -1;
        int usb = -1;
        QStringList listed;
        QString ip;
    };
    const auto look = [&] {
        Seen seen;
        runWith(d, {[&] {
            seen.mode = d.modeBox()->currentIndex();
            seen.usb = d.usbBox()->currentIndex();
            for (int i = 0; i < d.usbBox()->count(); ++i)
                seen.listed << d.usbBox()->itemText(i);
            seen.ip = d.ipEdit()->text();
            d.reject();
        }});
        return seen;
    };

    struct Case {
        int mode;
        const char* usb;
        const char* ipPort;
        int modeIndex;
        int usbIndex;
        const char* ip;
    };
    const Case cases[] = {
        {1, "Brisko B", "10.1.2.3:8899", 1, 1, "10.1.2.3:8899"},
        {0, "Nope", "10.1.2.4:9000", 0, 0, "10.1.2.4:9000"}, // no such printer: the first
        {0, "brisko b", "no address", 0, 0, "0.0.0.0:0"},    // texts compare exactly
    };
    for (const Case& c : cases) {
        cfg().connectMode = c.mode;
        cfg().connectUsb = c.usb;
        cfg().connectIpPort = c.ipPort;
        d.ipEdit()->setText("0.0.0.0:0");
        const Seen seen = look();
        EXPECT_EQ(seen.listed, (QStringList{"Brisko A", "Brisko B"})) << c.usb;
        EXPECT_EQ(seen.mode, c.modeIndex) << c.usb;
        EXPECT_EQ(seen.usb, c.usbIndex) << c.usb;
        EXPECT_EQ(seen.ip, c.ip) << c.usb;
    }
    // A model with two network types: the stored network mode is the first.
    ui().setMachineId(MachinePalvane89, nullptr);
    cfg().connectMode = 1;
    EXPECT_EQ(look().mode, 0);
    ui().setMachineId(MachineBrisko, nullptr);
    com::UsbBus::set_default(nullptr);
}

COM_CHILD_TEST(ConnectDlg, NoUsbPrinterChosenAsksNothing)
{
    auto bus = std::make_shared<sim::FakeUsbBus>(); // nothing attached
    com::UsbBus::set_default(bus);
    ConnectDlg d(nullptr);
    QSignalSpy done(Singleton<ComMgr>::instance(), &ComMgr::connectDone);
    MsgAnswers answers;
    cfg().connectMode = 0;
    cfg().connectUsb = "Before";
    ConfigMgr::syncHistory();
    const int result = runWith(d, {[&] { d.connectBtn()->click(); }, [&] { d.reject(); }});
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, "Warning");
    EXPECT_EQ(answers.boxes()[0].text, "Printer(s) unavailable. ");
    EXPECT_FALSE(Singleton<ComMgr>::instance()->isConnect());
    EXPECT_TRUE(done.isEmpty());
    // Nothing stored either.
    EXPECT_EQ(cfg().connectUsb, "Before");
    EXPECT_EQ(stored("connectUsb").toString(), "Before");
    com::UsbBus::set_default(nullptr);
    Singleton<ComMgr>::instance()->exit(kLimitMs);
}

// A failed request says which printer and keeps the dialog; the next one
// connects and closes it. The choice is stored as soon as it is asked for.
COM_CHILD_TEST(ConnectDlg, ByNetworkAFailureThenASuccess)
{
    PrinterBench bench;
    sim::PrinterSim taken; // controlled by another client
    sim::Faults occupied;
    occupied.occupied = true;
    taken.set_faults(occupied);
    const int takenPort = taken.listen();
    ConnectDlg d(nullptr);
    connects().setConnectDlg(&d);
    cfg().connectMode = 1;
    const QString takenAt = QString("127.0.0.1:%1").arg(takenPort);
    const QString liveAt = QString("127.0.0.1:%1").arg(bench.port);
    QStringList atBox;
    bool visibleAtBox = false;
    MsgDlg::Hook previous = MsgDlg::setHook([&](MsgDlg& box) {
        atBox << box.title() << box.text() << stored("connectMode").toString() << stored("connectIpPort").toString();
        visibleAtBox = d.isVisible();
        QTimer::singleShot(0, &d, [&] {
            d.ipEdit()->setText(liveAt);
            d.connectBtn()->click();
        });
        return 0;
    });
    bool shown = false;
    QTimer::singleShot(0, &d, [&] {
        shown = d.isVisible();
        d.ipEdit()->setText(takenAt);
        d.connectBtn()->click();
    });
    EXPECT_TRUE(connects().doConnect());
    MsgDlg::setHook(previous);
    EXPECT_TRUE(shown);
    EXPECT_EQ(atBox, (QStringList{"Error", "Connect failed(" + takenAt + ")!", "1", takenAt}));
    EXPECT_TRUE(visibleAtBox);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(stored("connectIpPort").toString(), liveAt);
    EXPECT_EQ(cfg().connectIpPort, liveAt);
    EXPECT_TRUE(Singleton<ComMgr>::instance()->isConnect());

    // Connected: no dialog.
    bool again = false;
    QTimer::singleShot(0, &d, [&] {
        again = d.isVisible();
        d.reject();
    });
    EXPECT_TRUE(connects().doConnect());
    EXPECT_FALSE(again);
    QCoreApplication::processEvents(); // the timer, with no dialog to close
    EXPECT_TRUE(connects().doDisconnect());
    EXPECT_FALSE(Singleton<ComMgr>::instance()->isConnect());
    EXPECT_TRUE(connects().doDisconnect()); // none open: nothing to wait for
    Singleton<ComMgr>::instance()->exit(kLimitMs);
}

COM_CHILD_TEST(ConnectDlg, ByUsbAFailureNamesTheProduct)
{
    PrinterBench bench;
    bench.attachUsb();
    sim::Faults f;
    f.occupied = true;
    bench.printer.set_faults(f);
    ConnectDlg d(nullptr);
    cfg().connectMode = 0;
    MsgAnswers answers;
    const int result = runWith(d, {[&] { d.connectBtn()->click(); }, [&] { d.reject(); }});
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, "Error");
    EXPECT_EQ(answers.boxes()[0].text, "Connect failed(Brisko)!");
    EXPECT_EQ(stored("connectMode").toInt(), 0);
    EXPECT_EQ(stored("connectUsb").toString(), "Brisko");
    EXPECT_FALSE(Singleton<ComMgr>::instance()->isConnect());
    Singleton<ComMgr>::instance()->exit(kLimitMs);
}

// A disconnect waits for the connection's end, also when the connection
// fails by itself while the disconnect is on its way; the failure is shown.
COM_CHILD_TEST(ConnectMgr, ADisconnectEndsAlsoWhenTheConnectionFailsMeanwhile)
{
    PrinterBench bench;
    const com::usb_dev dev = bench.attachUsb();
    Single s;
    ASSERT_TRUE(s.upAndHeld(dev));

    // A running print transfer the user keeps: nothing happens.
    int asked = 0;
    connects().setAbortCom([&] {
        ++asked;
        return false;
    });
    EXPECT_FALSE(connects().doDisconnect());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(s.mgr->isConnect());
    connects().setAbortCom([&] {
        ++asked;
        return true;
    });

    // Three refusals, then a fourth that is held until the disconnect is
    // asked for: the fourth ends the connection (USB) before the request is
    // seen, so no disconnectDone comes.
    auto tally = std::make_shared<Tally>();
    WaitEvent fourth(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s.mgr->putCmd(new ScriptCmd(13, tally), 1, false));
    ASSERT_TRUE(s.mgr->putCmd(new ScriptCmd(13, tally, &fourth), 1, false));
    s.held.release();
    ASSERT_TRUE(spinUntil([&] { return tally->ran.load() == 3; }));
    MsgAnswers answers;
    QTimer::singleShot(0, [&] { fourth.set(true); });
    EXPECT_TRUE(connects().doDisconnect());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(s.mgr->isConnect());
    EXPECT_TRUE(s.endedByFailure());
    ASSERT_TRUE(spinUntil([&] { return !answers.boxes().isEmpty(); }));
    EXPECT_EQ(answers.boxes()[0].title, "Error");
    EXPECT_EQ(answers.boxes()[0].text, "Network error!");
    EXPECT_EQ(answers.boxes().size(), 1);
}
