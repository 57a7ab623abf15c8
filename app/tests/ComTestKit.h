#pragma once

// Helpers of the printer connection tests: a simulated printer with the
// test's model table and log folder, a scripted command, and a log of every
// signal as it reaches this (the GUI) thread.

#include "back/ComConnection.h"
#include "back/ComDataTable.h"
#include "back/ComStartPrint.h"
#include "back/MultiComMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/WaitEvent.h"

#include "QtPrinters.h"
#include "StartupChild.h"

#include "sim/printer_sim.h"
#include "sim/test_env.h"
#include "sim/usb_fake.h"

#include "com/usb_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace comtest {

// Only a safety net against a lost signal; nothing waits this long when
// things work.
constexpr int kLimitMs = 60000;

// A case that reads texts runs in a child with a home of its own: the text
// table reads the settings. TEST(suite, name) starts the child that runs
// the body.
#define COM_CHILD_TEST(suite, name)                                                                              \
    void suite##_##name##_body();                                                                                \
    CHILD_TEST(suite##Child, name) { suite##_##name##_body(); }                                                  \
    TEST(suite, name)                                                                                            \
    {                                                                                                            \
        StartupChild child;                                                                                      \
        EXPECT_TRUE(child.run(#suite "Child." #name));                                                           \
    }                                                                                                            \
    void suite##_##name##_body()

// Runs the event loop until pred holds or the limit passes.
inline bool spinUntil(const std::function<bool()>& pred, int ms = kLimitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// What a test command saw.
struct Tally {
    std::atomic<int> ran{0};
    WaitEvent started{false};
};

// A command that returns a given code (or throws "boom"), optionally held
// on a gate until the test opens it.
class ScriptCmd : public ComCmd {
public:
    ScriptCmd(int code, std::shared_ptr<Tally> tally, WaitEvent* gate = nullptr, bool throws = false)
        : m_code(code), m_tally(std::move(tally)), m_gate(gate), m_throws(throws)
    {
    }
    ComRet* exec(com::Com*) override
    {
        m_tally->started.set(true);
        if (m_gate)
            m_gate->waitTrue(kLimitMs);
        ++m_tally->ran;
        if (m_throws)
            throw std::runtime_error("boom");
        m_ret.code = m_code;
        return &m_ret;
    }

private:
    int m_code;
    std::shared_ptr<Tally> m_tally;
    WaitEvent* m_gate;
    bool m_throws;
    ComRet m_ret;
};

// A command that keeps the printer's thread busy until released, so that
// what is queued behind it stays queued: put cmd(), await running().
// Declared before the connection that runs it, released before that one
// is waited for.
struct Hold {
    ~Hold() { release(); }
    ScriptCmd* cmd() { return new ScriptCmd(0, tally, &gate); }
    bool running() { return tally->started.waitTrue(kLimitMs); }
    void release() { gate.set(true); }

    WaitEvent gate{false};
    std::shared_ptr<Tally> tally = std::make_shared<Tally>();
};

// Every signal of the watched objects as one line, in arrival order.
class Recorder : public QObject {
public:
    QStringList log;

    void watch(ComConnection* c)
    {
        connect(c, &ComConnection::connectFinished, this,
                [this](bool ok, bool occupied) { add(QString("connectFinished(%1,%2)").arg(ok).arg(occupied)); });
        connect(c, &ComConnection::connectionError, this,
                [this](const QString& t) { add("connectionError(" + t + ")"); });
        connect(c, &ComConnection::connectStateChanged, this,
                [this](bool on) { add(QString("connectStateChanged(%1)").arg(on)); });
        connect(c, &ComConnection::disconnectFinished, this, [this] { add("disconnectFinished"); });
        connect(c, &ComConnection::abortPrintDone, this, [this](const ComRet& r) { add(done("abortPrintDone", r)); });
        connect(c, &ComConnection::pausePrintDone, this, [this](const ComRet& r) { add(done("pausePrintDone", r)); });
        connect(c, &ComConnection::continePrintDone, this,
                [this](const ComRet& r) { add(done("continePrintDone", r)); });
        connect(c, &ComConnection::sendGcodeDone, this, [this](const ComRet& r) { add(done("sendGcodeDone", r)); });
        connect(c, &ComConnection::infoUpdated, this, [this](const ComInfo& r) {
            add(QString("info(%1,%2)").arg(r.machineId).arg(r.machineName));
        });
        connect(c, &ComConnection::posUpdated, this, [this](const ComPos&) { add("pos"); });
        connect(c, &ComConnection::printInfoUpdated, this,
                [this](const ComPrintInfo& r) { add(QString("printInfo(%1)").arg(r.percent)); });
        connect(c, &ComConnection::statusUpdated, this,
                [this](const ComStatus& r) { add(QString("status(%1)").arg(r.type)); });
        connect(c, &ComConnection::popupUpdated, this, [this](const ComPopup&) { add("popup"); });
    }

    void watch(ComStartPrint* s)
    {
        connect(s, &ComStartPrint::execStarted, this, [this] { add("execStarted"); });
        connect(s, &ComStartPrint::execAborted, this, [this] { add("execAborted"); });
        connect(s, &ComStartPrint::execErrored, this, [this](const QString& t) { add("execErrored(" + t + ")"); });
        connect(s, &ComStartPrint::execStoped, this, [this] { add("execStoped"); });
    }

    // The manager's signals; a status signal also notes the cached type.
    void watch(MultiComMgr* m)
    {
        connect(m, &MultiComMgr::connectFinished, this, [this](int id, bool ok, bool occupied) {
            add(QString("connectFinished(%1,%2,%3)").arg(id).arg(ok).arg(occupied));
        });
        connect(m, &MultiComMgr::connectionError, this,
                [this](int id, const QString& t) { add(QString("connectionError(%1,%2)").arg(id).arg(t)); });
        connect(m, &MultiComMgr::connectStateChanged, this,
                [this](int id, bool on) { add(QString("connectStateChanged(%1,%2)").arg(id).arg(on)); });
        connect(m, &MultiComMgr::currentConnectionChanged, this,
                [this](int id) { add(QString("currentConnectionChanged(%1)").arg(id)); });
        connect(m, &MultiComMgr::disconnectFinished, this,
                [this](int id) { add(QString("disconnectFinished(%1)").arg(id)); });
        connect(m, &MultiComMgr::sendGcodeDone, this,
                [this](int id, const ComRet& r) { add(QString("sendGcodeDone(%1,%2)").arg(id).arg(r.code)); });
        connect(m, &MultiComMgr::datInfoUpdated, this, [this](int id) { add(QString("datInfoUpdated(%1)").arg(id)); });
        connect(m, &MultiComMgr::datStatusUpdated, this, [this, m](int id) {
            add(QString("datStatusUpdated(%1):%2").arg(id).arg(m->dat(id).status.type));
        });
        connect(m, &MultiComMgr::datTaskStatusChanged, this,
                [this](int id) { add(QString("datTaskStatusChanged(%1)").arg(id)); });
        for (auto sig : {&MultiComMgr::datInfoUpdatedCurrent, &MultiComMgr::datPosUpdatedCurrent,
                         &MultiComMgr::datPrintInfoUpdatedCurrent, &MultiComMgr::datStatusUpdatedCurrent,
                         &MultiComMgr::datPopupUpdatedCurrent})
            connect(m, sig, this, [this] { add("current"); });
    }

    bool has(const QString& line) const { return log.contains(line); }
    int count(const QString& line) const { return log.count(line); }
    bool waitFor(const QString& line, int ms = kLimitMs)
    {
        return spinUntil([&] { return has(line); }, ms);
    }
    bool waitForPrefix(const QString& prefix, int ms = kLimitMs)
    {
        return spinUntil([&] { return !matching(prefix).isEmpty(); }, ms);
    }
    // The lines from the first that starts with prefix on.
    QStringList from(const QString& prefix) const
    {
        for (int i = 0; i < log.size(); ++i)
            if (log[i].startsWith(prefix))
                return log.mid(i);
        return {};
    }
    QStringList matching(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : log)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }

private:
    static QString done(const char* name, const ComRet& r) { return QString("%1(%2)").arg(name).arg(r.code); }
    void add(const QString& line) { log << line; }
};

// The record a USB listing gives for a fake bus device.
inline com::usb_dev usbRecord(const sim::UsbDeviceSpec& spec)
{
    com::usb_dev dev{};
    dev.bus = spec.bus;
    dev.address = spec.address;
    dev.vid = spec.vid;
    dev.pid = spec.pid;
    std::strncpy(dev.product, spec.product.c_str(), sizeof dev.product - 1);
    std::strncpy(dev.serial, spec.serial.c_str(), sizeof dev.serial - 1);
    std::strncpy(dev.manufacturer, spec.manufacturer.c_str(), sizeof dev.manufacturer - 1);
    return dev;
}

// The printer "Lab 1" of the model "Quillmarsh Brisko" (id 4) on 127.0.0.1,
// the test's model table and a log folder. The text table is made first:
// the settings it reads install the program's own models, which the test's
// table then replaces.
class PrinterBench {
public:
    PrinterBench()
    {
        Singleton<TextMgr>::instance();
        table = std::make_shared<ComDataTable>();
        table->addModel(4, "Quillmarsh Brisko", 0x0001);
        table->addModel(14, "QuillMarsh Palvane 6K", 0x0002);
        table->setTempDir(QString::fromStdString(logs.path()));
        ComDataProvider::install(table);
        sim::Identity id;
        id.type = "Quillmarsh Brisko";
        id.name = "Lab 1";
        printer.set_identity(id);
        port = static_cast<unsigned short>(printer.listen());
        EXPECT_NE(port, 0);
    }
    ~PrinterBench()
    {
        com::UsbBus::set_default(nullptr);
        printer.stop();
        ComDataProvider::install(nullptr);
    }

    // A fake USB bus as the default, with this printer on it; the record
    // that names it.
    com::usb_dev attachUsb()
    {
        bus = std::make_shared<sim::FakeUsbBus>();
        sim::UsbDeviceSpec spec;
        spec.bus = 2;
        spec.address = 7;
        spec.product = "Brisko";
        bus->add_device(spec, &printer);
        com::UsbBus::set_default(bus);
        return usbRecord(spec);
    }

    // The command lines with this code ("M119"), in order.
    std::vector<sim::Received> sent(const std::string& code)
    {
        std::vector<sim::Received> out;
        for (const sim::Received& r : printer.timed_commands())
            if (r.line.compare(0, code.size() + 1, "~" + code) == 0 &&
                (r.line.size() == code.size() + 1 || r.line[code.size() + 1] == ' '))
                out.push_back(r);
        return out;
    }

    // A file of n reproducible bytes in the test's folder.
    QString makeFile(size_t n, const std::string& name = "part.svgx")
    {
        const std::string path = files.file(name);
        sim::write_file(path, sim::pattern_bytes(n));
        return QString::fromStdString(path);
    }

    void slowUploads(int delayMs = 20)
    {
        sim::Faults f;
        f.data_read_delay_ms = delayMs;
        printer.set_faults(f);
    }

    sim::TempDir logs;
    sim::TempDir files;
    std::shared_ptr<ComDataTable> table;
    sim::PrinterSim printer;
    std::shared_ptr<sim::FakeUsbBus> bus;
    unsigned short port = 0;
};

} // namespace comtest
