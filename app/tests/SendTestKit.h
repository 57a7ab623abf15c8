#pragma once

// Helpers of the single-connection, multi-printer send and print request
// tests: the single connection's thread with its signals recorded, the send
// manager's signals, and a fleet of printers.

#include "ComTestKit.h"
#include "GlContext.h"

#include "back/ComMgr.h"
#include "back/MultiSendMgr.h"

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A COM_CHILD_TEST on the X server with a current OpenGL context: a case
// that changes the current printer model reaches the scene, which needs one.
#define COM_GL_CHILD_TEST(suite, name)                                                                           \
    void suite##_##name##_body();                                                                                \
    CHILD_TEST(suite##Child, name)                                                                               \
    {                                                                                                            \
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under scripts/with-xvfb.sh";             \
        suite##_##name##_body();                                                                                 \
    }                                                                                                            \
    TEST(suite, name)                                                                                            \
    {                                                                                                            \
        StartupChild child;                                                                                      \
        child.setEnv("QT_QPA_PLATFORM", "xcb");                                                                  \
        EXPECT_TRUE(child.run(#suite "Child." #name));                                                           \
    }                                                                                                            \
    void suite##_##name##_body()

namespace sendtest {

using namespace comtest;

// The signals of the single connection and of the send manager, besides
// those the connection tests' recorder logs.
class SendRecorder : public Recorder {
public:
    using Recorder::watch;

    void watch(ComMgr* m)
    {
        connect(m, &ComMgr::comErrored, this, [this](const QString& t) { log << "comErrored(" + t + ")"; });
        connect(m, &ComMgr::connectChanged, this,
                [this](bool on) { log << QString("connectChanged(%1)").arg(on); });
        connect(m, &ComMgr::connectDone, this, [this](bool ok) { log << QString("connectDone(%1)").arg(ok); });
        connect(m, &ComMgr::connectErrored, this,
                [this](const QString& t) { log << "connectErrored(" + t + ")"; });
        connect(m, &ComMgr::disconnectDone, this, [this] { log << "disconnectDone"; });
        connect(m, &ComMgr::infoUpdated, this, [this](const ComInfo& r) {
            log << QString("info(%1,%2)").arg(r.machineId).arg(r.machineName);
        });
        connect(m, &ComMgr::posUpdated, this, [this](const ComPos&) { log << "pos"; });
        connect(m, &ComMgr::printInfoUpdated, this,
                [this](const ComPrintInfo& r) { log << QString("printInfo(%1)").arg(r.percent); });
        connect(m, &ComMgr::statusUpdated, this, [this](const ComStatus& r) {
            log << QString("status(%1,%2)").arg(r.type).arg(r.currentFile);
        });
        connect(m, &ComMgr::popupUpdated, this, [this](const ComPopup&) { log << "popup"; });
    }

    void watch(MultiSendMgr* m)
    {
        connect(m, &MultiSendMgr::sendMultiGcodeStart, this, [this] { log << "start"; });
        connect(m, &MultiSendMgr::sendMultiGcodeDone, this, [this](const MultiCmdExecInfo& r) {
            results.push_back(r);
            log << "done";
        });
        connect(m, &MultiSendMgr::sendPrecentChanged, this, [this](int id, int percent, float rate) {
            if (percent == 0 && rate == 0.0f)
                log << QString("percent(%1,0,0)").arg(id);
        });
    }

    bool waitForCount(const QString& line, int n, int ms = kLimitMs)
    {
        return spinUntil([&] { return count(line) >= n; }, ms);
    }

    std::vector<MultiCmdExecInfo> results;
};

// The single connection with its signals recorded; its thread is ended
// with the scope, so the child test ends with no thread running.
struct Single {
    Single() { rec.watch(mgr); }
    ~Single()
    {
        held.release();
        mgr->exit(kLimitMs);
    }
    bool up() { return rec.waitFor("connectChanged(1)"); }
    bool down() { return rec.waitFor("connectChanged(0)"); }
    // Holds the command loop in a command until release().
    bool hold() { return mgr->putCmd(held.cmd(), 1, false) && held.running(); }
    // Connected, with the command loop held.
    bool upAndHeld(const com::usb_dev& dev) { return mgr->connect(dev) && up() && hold(); }
    bool upAndHeld(unsigned short port) { return mgr->connect("127.0.0.1", port) && up() && hold(); }
    // The connection has ended by its failures, as the last two signals say.
    bool endedByFailure() const
    {
        return rec.log.mid(rec.log.size() - 2) ==
                   QStringList{"connectErrored(Network error!)", "connectChanged(0)"} &&
               rec.matching("connectErrored").size() == 1 && !rec.has("disconnectDone");
    }

    ComMgr* mgr = Singleton<ComMgr>::instance();
    SendRecorder rec;
    Hold held;
};

// The codes of the command lines as the printer received them ("M119"),
// from index `from` of its lines on.
inline std::vector<std::string> codes(sim::PrinterSim& p, size_t from = 0)
{
    std::vector<std::string> out;
    const std::vector<std::string> lines = p.commands();
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        out.push_back(l.substr(1, l.find(' ') == std::string::npos ? std::string::npos : l.find(' ') - 1));
    }
    return out;
}

// "CMD <code> Received." for another code: a wrong acknowledgement.
inline std::string wrongAck() { return "CMD M999 Received.\r\nok\r\n"; }

inline const std::string kBrisko = "Quillmarsh Brisko";
inline const std::string kBriskoS = "Quillmarsh Brisko S";

// The printer's status reply with that machine status and move mode.
inline std::string statusReply(const std::string& machine, const std::string& move)
{
    return "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: " + machine +
           "\r\nMoveMode: " + move + "\r\nStatus: S:1 L:0 J:0 F:0\r\nCurrentFile: arch.svgx\r\nok\r\n";
}

inline std::string printingStatus()
{
    return "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: BUILDING_FROM_SD\r\n"
           "MoveMode: MOVING\r\nStatus: S:1 L:0 J:0 F:0\r\nCurrentFile: other.svgx\r\nok\r\n";
}

// Printers of model 4 (the current one) or 16 on 127.0.0.1, each connected
// through the program's multi-connection manager, and one print file.
class Fleet {
public:
    explicit Fleet(int n)
    {
        Singleton<TextMgr>::instance();
        table = std::make_shared<ComDataTable>();
        table->addModel(4, QString::fromStdString(kBrisko), 0x0001);
        table->addModel(16, QString::fromStdString(kBriskoS), 0x0002);
        table->setTempDir(QString::fromStdString(logs.path()));
        ComDataProvider::install(table);
        for (int i = 0; i < n; ++i) {
            sims.push_back(std::make_unique<sim::PrinterSim>());
            ports.push_back(static_cast<unsigned short>(sims.back()->listen()));
            setModel(i, kBrisko);
        }
        rec.watch(&send());
    }
    ~Fleet()
    {
        gate.set(true);
        held.release();
        for (Hold& h : holds)
            h.release();
        coms().exit(kLimitMs);
        QCoreApplication::processEvents();
        for (auto& s : sims)
            s->stop();
        ComDataProvider::install(nullptr);
    }

    static MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }
    static MultiSendMgr& send() { return *Singleton<MultiSendMgr>::instance(); }
    sim::PrinterSim& sim(int i) { return *sims[size_t(i)]; }

    void setModel(int i, const std::string& type)
    {
        sim::Identity id;
        id.type = type;
        id.name = "Lab " + std::to_string(i);
        // Framed uploads: each block waits for the printer, so a slow
        // printer makes a slow upload.
        id.control_reply = "Control Success V1.5";
        sim(i).set_identity(id);
    }
    // Connects every printer; their ids, in printer order.
    bool connectAll()
    {
        for (unsigned short port : ports)
            ids.append(coms().openConnection("127.0.0.1", port));
        return spinUntil([&] {
            for (int id : ids)
                if (coms().dat(id).printInfo.percent != 40)
                    return false;
            return true;
        });
    }
    // Uploads of every printer take at least this long per read.
    void slowUploads(int delayMs)
    {
        sim::Faults f;
        f.data_read_delay_ms = delayMs;
        for (auto& s : sims)
            s->set_faults(f);
    }
    // A print file of n reproducible bytes in the test's folder.
    QString file(size_t n, const std::string& name = "arch.svgx")
    {
        const std::string path = files.file(name);
        sim::write_file(path, sim::pattern_bytes(n));
        return QString::fromStdString(path);
    }

    // Holds the connection's command thread in a command until held (or
    // the printer's own hold) is released.
    bool holdQueue(int id, Hold* hold = nullptr)
    {
        if (!hold)
            hold = &held;
        auto tally = std::make_shared<Tally>();
        if (!coms().putCmd(id, new ScriptCmd(0, tally, &hold->gate)))
            return false;
        return tally->started.waitTrue(kLimitMs);
    }

    // Holds every upload in its first progress report, on its own thread,
    // until the gate opens; counts the uploads held.
    void holdUploads()
    {
        QObject::connect(
            &send(), &MultiSendMgr::sendPrecentChanged, &send(),
            [this](int id, int percent, float) {
                if (QThread::currentThread() == QCoreApplication::instance()->thread() || percent == 0)
                    return;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    if (!inside.insert(id).second)
                        return;
                }
                gate.waitTrue(kLimitMs);
            },
            Qt::DirectConnection);
    }
    int held_uploads()
    {
        std::lock_guard<std::mutex> lock(mu);
        return int(inside.size());
    }

    // The printers' M28 and M29 lines in receive order (an M29 first at
    // equal times: a printer's next upload cannot come before the end that
    // made room for it).
    struct Event {
        long long ms;
        int printer;
        bool open;
    };
    std::vector<Event> uploadEvents()
    {
        std::vector<Event> out;
        for (size_t i = 0; i < sims.size(); ++i)
            for (const sim::Received& r : sims[i]->timed_commands()) {
                if (r.line.compare(0, 5, "~M28 ") == 0)
                    out.push_back(Event{r.ms, int(i), true});
                else if (r.line.compare(0, 4, "~M29") == 0)
                    out.push_back(Event{r.ms, int(i), false});
            }
        std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) {
            return a.ms != b.ms ? a.ms < b.ms : (!a.open && b.open);
        });
        return out;
    }
    int m28(int i)
    {
        int n = 0;
        for (const std::string& l : sim(i).commands())
            n += l.compare(0, 5, "~M28 ") == 0;
        return n;
    }

    bool done() { return rec.waitFor("done"); }
    const MultiCmdExecInfo& result() { return rec.results.back(); }
    QSet<int> idSet(std::initializer_list<int> printers)
    {
        QSet<int> out;
        for (int i : printers)
            out.insert(ids[i]);
        return out;
    }

    sim::TempDir logs;
    sim::TempDir files;
    std::shared_ptr<ComDataTable> table;
    std::vector<std::unique_ptr<sim::PrinterSim>> sims;
    std::vector<unsigned short> ports;
    QList<int> ids;
    SendRecorder rec;
    Hold held;
    Hold holds[8]; // one per printer
    WaitEvent gate{false};

private:
    std::mutex mu;
    std::set<int> inside;
};


} // namespace sendtest
