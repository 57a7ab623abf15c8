/*
 * Drives a ComConnection against a simulated printer and checks both the commands that reach the
 * printer and the signals that come back. A Started object attaches a recorder, starts the
 * connection and shuts it down again; the tests queue commands with putCmd and compare the
 * recorder's log. The connection works on its own thread and its signals reach the log through the
 * test's event loop, so a test waits for a record before it compares. Where the order in the queue
 * matters, a held command blocks that thread until the test has queued or requested everything,
 * and is then released.
 */
#include "ComTestKit.h"

#include "sim/usb_fixture.h"

#include "../../zrmesh/tests/PeakMemory.h"

#include <QFileInfo>

using namespace comtest;

namespace {

// A started network (or USB) connection to the bench printer, its signals
// recorded; stopped and waited for at the end.
struct Started {
    // The bench has to be fully set up before this runs: the port is read here and the connection
    // starts at once.
    explicit Started(PrinterBench& bench, bool usb = false)
    {
        if (usb)
            conn = std::make_unique<ComConnection>(bench.attachUsb());
        else
            conn = std::make_unique<ComConnection>("127.0.0.1", bench.port);
        // Both receivers are attached before connect(), since a start that fails quickly could
        // otherwise emit its signals before anyone listens.
        rec.watch(conn.get());
        QObject::connect(conn.get(), &ComConnection::connectFinished, &rec,
                         [this](bool, bool, const QString& text) { cause = text; });
        conn->connect();
    }
    ~Started()
    {
        // The held command goes first: while it blocks the connection thread, the wait() below
        // could not return.
        held.release();
        if (conn) {
            conn->disconnect();
            conn->wait();
        }
    }
    bool up() { return rec.waitFor("connectStateChanged(1)"); }
    // Holds the queue behind a running command until release().
    bool hold() { return conn->putCmd(held.cmd(), 3, false) && held.running(); }
    // A test that fails early may leave without calling this; the destructor releases as well, so
    // a second release has to be harmless.
    void release() { held.release(); }
    // The code of the next print start's end (-1 if none came).
    int sendDone()
    {
        if (!rec.waitForPrefix("sendGcodeDone("))
            return -1;
        // Takes the first such record in the log, so a test that sends a second print start clears
        // the log before it. The prefix is 14 characters long and the closing bracket is one more:
        // "sendGcodeDone(15)" has 17 characters, and mid(14, 2) leaves "15".
        const QString l = rec.matching("sendGcodeDone(").first();
        return l.mid(14, l.size() - 15).toInt();
    }
    // Waits for the thread's end and takes its last queued signals.
    void finish()
    {
        // Waiting for the thread does not deliver what it emitted; those signals sit in this
        // thread's event queue until processEvents() runs, so the order of the two calls matters.
        conn->wait();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the connection goes before the held command and
    // the recorder that it may still refer to.
    Recorder rec;
    Hold held;
    std::unique_ptr<ComConnection> conn;
    QString cause; // of the start's end
};

} // namespace

COM_CHILD_TEST(ComConnection, StartReadsTheStateThenPollsEachSecond)
{
    PrinterBench bench;
    Started s(bench);
    ASSERT_TRUE(s.up());
    // These seven commands are the whole start sequence; the loop further down skips them by
    // beginning at index 7.
    const std::string start = "~M601 S1\r\n~M115\r\n~M115\r\n~M114\r\n~M27\r\n~M119\r\n~M620\r\n";
    EXPECT_EQ(bench.printer.received().substr(0, start.size()), start);
    EXPECT_EQ(s.rec.log.mid(0, 7), (QStringList{"info(4,Lab 1)", "pos", "printInfo(40)", "status(0)", "popup",
                                                "connectFinished(1,0)", "connectStateChanged(1)"}));
    EXPECT_TRUE(s.conn->isConnected());
    QString version;
    s.conn->getProtocolVersion(version);
    EXPECT_EQ(version, "2.0");
    ComConnectionInfo info;
    s.conn->getConnectionInfo(info);
    EXPECT_FALSE(info.isUsb);
    EXPECT_EQ(info.ip, "127.0.0.1");
    EXPECT_EQ(info.port, bench.port);

    // Idle: a status, a popup and a progress query about once a second.
    ASSERT_TRUE(spinUntil([&] { return bench.sent("M119").size() >= 4; }));
    const std::vector<sim::Received> all = bench.printer.timed_commands();
    std::vector<std::string> polls;
    std::vector<long long> statusTimes;
    // With four M119 seen, one belongs to the start and at least three to the polls, which gives
    // at least two gaps to measure.
    for (size_t i = 7; i < all.size(); ++i) {
        polls.push_back(all[i].line);
        if (all[i].line == "~M119")
            statusTimes.push_back(all[i].ms);
    }
    // Only whole rounds of three are compared, because the snapshot may end in the middle of one.
    // With seven polls the loop checks those at 0 and 3 and leaves the seventh alone.
    for (size_t i = 0; i + 2 < polls.size(); i += 3) {
        EXPECT_EQ(polls[i], "~M119");
        EXPECT_EQ(polls[i + 1], "~M620");
        EXPECT_EQ(polls[i + 2], "~M27");
    }
    for (size_t i = 1; i < statusTimes.size(); ++i) {
        const long long gap = statusTimes[i] - statusTimes[i - 1];
        EXPECT_GE(gap, 700) << i;
        EXPECT_LE(gap, 5000) << i; // a loose bound for a loaded machine
    }
    // The polls' records reach the windows.
    EXPECT_GE(s.rec.count("status(0)"), 3);
    // Three are certain here: one from the start and one from each of the two rounds completed
    // before the fourth M119.
    EXPECT_GE(s.rec.count("printInfo(40)"), 3);

    // A stop request: the end on request, and the printer is let go.
    s.conn->disconnect();
    EXPECT_TRUE(s.conn->isSetDisconnect());
    ASSERT_TRUE(s.rec.waitFor("connectStateChanged(0)"));
    s.finish();
    // The order is part of the check: the end on request is reported first, and the state change
    // is the last record of all.
    EXPECT_EQ(s.rec.log.mid(s.rec.log.size() - 2), (QStringList{"disconnectFinished", "connectStateChanged(0)"}));
    EXPECT_FALSE(s.rec.has("connectionError(Network error!)"));
    const std::string rx = bench.printer.received();
    // "~M602\r\n" is seven characters, so this compares the very last command the printer got.
    EXPECT_EQ(rx.substr(rx.size() - 7), "~M602\r\n");
    EXPECT_FALSE(s.conn->isConnected());
    EXPECT_FALSE(s.conn->putCmd(new ComGetPos, 3, false)); // refused once the printer is gone
}

COM_CHILD_TEST(ComConnection, FailedStartsReportOnlyTheirEnd)
{
    struct Case {
        const char* what;
        std::function<void(PrinterBench&)> setup;
        // The one record that must end the start, awaited first and later required to occur
        // exactly once.
        const char* signal;
        const char* cause;
    };
    // Each case breaks the start at a different step, by a fault, an identity or a canned reply.
    // The cause is compared word for word, so a changed message has to be changed here too.
    const Case cases[] = {
        {"controlled by another client",
         [](PrinterBench& b) {
             sim::Faults f;
             f.occupied = true;
             b.printer.set_faults(f);
         },
         "connectFinished(0,1)", "The printer is controlled by another program (Occupied)."},
        {"a model not in the table",
         [](PrinterBench& b) {
             sim::Identity id;
             id.type = "Quillmarsh Brisko X";
             id.name = "Lab 1";
             b.printer.set_identity(id);
         },
         "connectFinished(0,0)",
         "The printer reports the model \"Quillmarsh Brisko X\", which this program does not know."},
        {"the popup query rejected",
         [](PrinterBench& b) { b.printer.set_reply("M620", "CMD M620 Received.\r\nWho knows\r\nok\r\n"); },
         "connectFinished(0,0)", "The printer answered M620 unexpectedly: \"Who knows\"."},
        {"no position line",
         [](PrinterBench& b) { b.printer.set_reply("M114", "CMD M114 Received.\r\nok\r\n"); },
         "connectFinished(0,0)", "The printer answered M114 unexpectedly: \"ok\"."},
        {"no answer",
         [](PrinterBench& b) {
             sim::Faults f;
             f.silent = true;
             b.printer.set_faults(f);
         },
         "connectFinished(0,0)", "The printer did not answer M601 within the time limit."},
        {"a known model's name with a NUL and more behind it",
         [](PrinterBench& b) {
             sim::Identity id;
             // The length is given because a plain literal would stop at the NUL and yield the
             // known name. It counts 17 characters for the name, one for the NUL and four for
             // "evil", 22 in all. The expected text shows the NUL as a question mark.
             id.type = std::string("Quillmarsh Brisko\0evil", 22);
             id.name = "Lab 1";
             b.printer.set_identity(id);
         },
         "connectFinished(0,0)", "The printer answered M115 unexpectedly: \"Machine Type: Quillmarsh Brisko?evil\"."},
        {"nobody listening",
         [](PrinterBench& b) {
             b.printer.stop();
             // Takes effect because the setup runs before Started reads the port.
             b.port = 1; // nothing answers on 127.0.0.1:1
         },
         "connectFinished(0,0)", "Nothing listens at that address and port."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterBench bench;
        c.setup(bench);
        Started s(bench);
        ASSERT_TRUE(s.rec.waitFor(c.signal));
        s.finish();
        QStringList records = s.rec.log;
        // Works on a copy of the log, so that the count of the signal below still sees the
        // original.
        records.removeAll(c.signal);
        // Records of queries that succeeded before the failure may come
        // first; no state, error or end signal does.
        for (const QString& r : records)
            EXPECT_TRUE(r.startsWith("info") || r == "pos" || r.startsWith("printInfo") || r.startsWith("status"))
                << r.toStdString();
        EXPECT_EQ(s.rec.count(c.signal), 1);
        EXPECT_EQ(s.cause, c.cause);
        EXPECT_FALSE(s.conn->isConnected());
    }
}

namespace {

// Scripted codes queued at priority 3 behind a held command, so that no
// poll comes between them; a last command with code 0 tells that the
// connection lived through them.
struct CountCase {
    const char* what;
    bool usb;
    // Results the scripted commands return, in queue order. By the case names 0 is a success, 9 a
    // time-out, 13 a mismatch and 15 a cancel.
    std::vector<int> codes;
    // Whether the last code must end the connection; the codes before it never may.
    bool ends;
};

// The codes of part, times over, then those of the tail.
std::vector<int> repeat(std::initializer_list<int> part, int times, const std::vector<int>& tail = {})
{
    // repeat({13, 9}, 9, {13}) gives 19 codes with ten mismatches, and ten rounds give 21 codes
    // with eleven. A nested call as the tail builds longer scripts: ten 13, one 15, ten 13.
    std::vector<int> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), part);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

} // namespace

COM_CHILD_TEST(ComConnection, FailureCounts)
{
    // The cases come in pairs around each limit: three time-outs pass over USB and four end it,
    // five failures pass over the network and six end it, ten mismatches pass and the eleventh
    // ends it. A mismatch clears the failure count, so 9, 9, 9, 13, 9, 9, 9 survives with six
    // time-outs. A time-out does not clear the mismatch count, which is why the alternating script
    // still ends at its eleventh 13.
    const CountCase cases[] = {
        {"USB: three time-outs, then success", true, {9, 9, 9, 0}, false},
        {"USB: four time-outs", true, {9, 9, 9, 9}, true},
        {"USB: a mismatch restarts the count", true, {9, 9, 9, 13, 9, 9, 9}, false},
        {"USB: a cancel resets it", true, {9, 9, 9, 15, 9, 9, 9}, false},
        {"network: five failures", false, {10, 9, 14, 9, 9}, false},
        {"network: six failures", false, {10, 9, 14, 9, 9, 9}, true},
        {"ten mismatches between time-outs", false, repeat({13, 9}, 9, {13}), false},
        {"the eleventh mismatch", false, repeat({13, 9}, 10, {13}), true},
        {"a cancel resets the mismatches", false, repeat({13}, 10, repeat({15}, 1, repeat({13}, 10))), false},
        {"a success resets the mismatches", false, repeat({13}, 10, repeat({0}, 1, repeat({13}, 10))), false},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterBench bench;
        Started s(bench, c.usb);
        ASSERT_TRUE(s.up());
        // Without the hold the first scripted commands could run while the rest are still being
        // queued, and a successful poll among them would reset the counts.
        ASSERT_TRUE(s.hold());
        auto script = std::make_shared<Tally>();
        for (int code : c.codes)
            ASSERT_TRUE(s.conn->putCmd(new ScriptCmd(code, script), 3, false));
        // Has a tally of its own, so that its run can be told apart from those of the script.
        auto last = std::make_shared<Tally>();
        ASSERT_TRUE(s.conn->putCmd(new ScriptCmd(0, last), 3, false));
        s.release();
        if (c.ends) {
            ASSERT_TRUE(s.rec.waitFor("connectStateChanged(0)"));
            s.finish();
            // All codes ran but the command after them did not, so it was exactly the last code
            // that ended the connection and none before it.
            EXPECT_EQ(script->ran.load(), int(c.codes.size()));
            EXPECT_EQ(last->ran.load(), 0);
            EXPECT_EQ(s.rec.from("connectionError"),
                      (QStringList{"connectionError(Network error!)", "connectStateChanged(0)"}));
        } else {
            // Commands of equal priority are expected to run in the order they were queued, so
            // once this one has started the script's tally is final.
            ASSERT_TRUE(last->started.waitTrue(kLimitMs));
            EXPECT_EQ(script->ran.load(), int(c.codes.size()));
            EXPECT_TRUE(s.rec.matching("connectionError").isEmpty());
            EXPECT_TRUE(s.rec.matching("connectStateChanged(0)").isEmpty());
        }
    }
}

namespace {

// Builds a complete M119 answer in which only the current file varies, so that an error can come
// from nothing but that field.
std::string statusReply(const std::string& file)
{
    return "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: READY\r\n"
           "MoveMode: READY\r\nStatus: S:1 L:0 J:0 F:0\r\nCurrentFile: " +
           file + "\r\nok\r\n";
}

} // namespace

// A status reply that breaks the protocol shows as an error on the records
// while it lasts; the other polls go on, the connection stays, and a status
// that reads again replaces the error. Memory stays where it was however
// long the printer sends its endless lines.
COM_CHILD_TEST(ComConnection, UnreadableStatusIsAnErrorUntilItReadsAgain)
{
    PrinterBench bench;
    Started s(bench);
    ASSERT_TRUE(s.up());
    // The peak is reset once the connection is up, so the growth measured at the end leaves out
    // what the start itself needed.
    memtest::resetPeak();
    const long before = memtest::peakKb();
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"a 1 MB current file", statusReply(std::string(1 << 20, 'f'))},
        {"a NUL in the current file", statusReply(std::string("crown\0evil.svgx", 15))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bench.printer.set_reply("M119", c.reply);
        // Counts are taken as baselines because the log already holds records from the start and,
        // in the second round, from the case before.
        const int errors = s.rec.count("status(2)");
        const int polls = int(bench.sent("M119").size());
        const int progress = s.rec.count("printInfo(40)");
        // Several polls in a row, each an error; the popup and progress
        // polls still come between them.
        ASSERT_TRUE(spinUntil([&] { return s.rec.count("status(2)") >= errors + 2; }));
        EXPECT_GE(int(bench.sent("M119").size()), polls + 2);
        EXPECT_GT(s.rec.count("printInfo(40)"), progress);
        // Read before the canned reply is removed, so a higher count proves that a status was read
        // after the recovery.
        const int fine = s.rec.count("status(0)");
        bench.printer.clear_replies();
        ASSERT_TRUE(spinUntil([&] { return s.rec.count("status(0)") > fine; }));
    }
    EXPECT_TRUE(s.rec.matching("connectionError").isEmpty());
    EXPECT_TRUE(s.rec.matching("connectStateChanged(0)").isEmpty());
    EXPECT_TRUE(s.conn->isConnected());
    // The limit is 32 MB of growth in kilobytes, plus an allowance for sanitizer builds. The 1 MB
    // answer arrives several times over, so this bounds what may be kept of it.
    EXPECT_LT(memtest::peakKb() - before, 32 * 1024 + memtest::sanitizerSlackKb);
}

COM_CHILD_TEST(ComConnection, ExceptionInTheLoopReportsBeforeTheEnd)
{
    PrinterBench bench;
    Started s(bench);
    ASSERT_TRUE(s.up());
    auto tally = std::make_shared<Tally>();
    // The scripted code is 0, a success, so the end can only come from the exception, whose text
    // is appended to the usual error.
    ASSERT_TRUE(s.conn->putCmd(new ScriptCmd(0, tally, nullptr, true), 3, false));
    ASSERT_TRUE(s.rec.waitFor("connectStateChanged(0)"));
    s.finish();
    EXPECT_EQ(s.rec.from("connectionError"),
              (QStringList{"connectionError(Network error! : boom)", "connectStateChanged(0)"}));
    EXPECT_FALSE(s.conn->isConnected());
    const std::string rx = bench.printer.received();
    EXPECT_EQ(rx.substr(rx.size() - 7), "~M602\r\n"); // the printer is let go
}

namespace {

// Progress reports of one upload, taken on the connection thread.
struct Progress : sim::ProgressLog {
    std::function<void()> onFirst;
    // Static, so that it fits the plain function pointer the command takes; user is the Progress
    // object that startPrint passed along. It has to outlive the upload, since the calls come from
    // the connection thread.
    static void report(int percent, float rate, void* user)
    {
        Progress* p = static_cast<Progress*>(user);
        sim::ProgressLog::report(percent, rate, user);
        if (p->onFirst) {
            p->onFirst();
            p->onFirst = nullptr;
        }
    }
};

ComStartPrint* startPrint(Recorder& rec, const QString& path, bool printNow, Progress* progress = nullptr)
{
    // Callback and user pointer are either both set or both null. The recorder is attached before
    // the command is queued, so even its first signal is seen. The tests hand the pointer to
    // putCmd and never delete it themselves.
    ComStartPrint* cmd = new ComStartPrint(path, QFileInfo(path).fileName(), printNow,
                                           progress ? &Progress::report : nullptr, progress);
    rec.watch(cmd);
    return cmd;
}

QStringList startSignals(const Recorder& rec)
{
    // Poll records land between those of the upload at times nobody can predict; filtering them
    // out while keeping the order allows an exact comparison.
    QStringList out;
    for (const QString& l : rec.log)
        if (l.startsWith("exec") || l.startsWith("sendGcodeDone"))
            out << l;
    return out;
}

} // namespace

COM_CHILD_TEST(ComConnection, PrintStartUploadsThenPrints)
{
    for (bool printNow : {true, false}) {
        SCOPED_TRACE(printNow ? "print now" : "upload only");
        PrinterBench bench;
        Started s(bench);
        ASSERT_TRUE(s.up());
        // Slowed down so that at least one report comes before the final one, which the check for
        // two or more reports relies on.
        bench.slowUploads();
        const QString path = bench.makeFile(700000);
        Progress progress;
        ASSERT_TRUE(s.conn->putCmd(startPrint(s.rec, path, printNow, &progress), 3, false));
        EXPECT_EQ(s.sendDone(), 0);
        EXPECT_EQ(startSignals(s.rec), (QStringList{"execStarted", "execStoped", "sendGcodeDone(0)"}));

        const std::vector<sim::Upload> ups = bench.printer.uploads();
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].path, "0:/user/part.svgx");
        EXPECT_EQ(ups[0].data, sim::read_file(path.toStdString()));
        EXPECT_TRUE(ups[0].closed);

        const std::vector<int> p = progress.all();
        ASSERT_FALSE(p.empty());
        // When the file is to be printed, 100 appears once and last, and whatever comes before
        // stays at 99 or below. An upload alone is only held to a maximum of 100, and must not
        // select the file.
        if (printNow) {
            EXPECT_EQ(bench.printer.selected(), (std::vector<std::string>{"0:/user/part.svgx"}));
            EXPECT_NE(bench.printer.received().find("~M23 0:/user/part.svgx\r\n"), std::string::npos);
            ASSERT_GE(p.size(), 2u); // the slow upload reports on its way
            EXPECT_EQ(p.back(), 100);
            EXPECT_EQ(std::count(p.begin(), p.end(), 100), 1);
            for (size_t i = 0; i + 1 < p.size(); ++i)
                EXPECT_LE(p[i], 99);
        } else {
            EXPECT_TRUE(bench.printer.selected().empty());
            EXPECT_TRUE(bench.sent("M23").empty());
            for (int v : p)
                EXPECT_LE(v, 100);
        }
    }
}

COM_CHILD_TEST(ComConnection, PrintStartFailures)
{
    PrinterBench bench;
    Started s(bench);
    ASSERT_TRUE(s.up());
    sim::Faults full;
    full.out_of_space = true;
    bench.printer.set_faults(full);
    ASSERT_TRUE(s.conn->putCmd(startPrint(s.rec, bench.makeFile(5000), true), 3, false));
    // The end code and the text belong together: 16 comes with the message about space, while 14
    // below comes with the general one.
    EXPECT_EQ(s.sendDone(), 16);
    EXPECT_EQ(startSignals(s.rec), (QStringList{"execStarted", "execErrored(Printer's TF card is out of space.)",
                                                "execStoped", "sendGcodeDone(16)"}));
    // Clears the fault, so that the next failure is due to the unreadable file alone.
    bench.printer.set_faults(sim::Faults());

    // A file that cannot be read gives the general text.
    s.rec.log.clear();
    ASSERT_TRUE(s.conn->putCmd(startPrint(s.rec, bench.makeFile(10) + ".missing", true), 3, false));
    EXPECT_EQ(s.sendDone(), 14);
    EXPECT_EQ(startSignals(s.rec),
              (QStringList{"execStarted", "execErrored(Failed to send print file, check connection and try again.)",
                           "execStoped", "sendGcodeDone(14)"}));
    EXPECT_TRUE(bench.printer.selected().empty());
}

COM_CHILD_TEST(ComConnection, AbortStopsTheRunningUpload)
{
    // From the window once the upload reports, and from the connection
    // thread just after the command began, before the transport cleared its
    // flag for the new upload.
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "before the upload begins" : "during the upload");
        PrinterBench bench;
        Started s(bench);
        ASSERT_TRUE(s.up());
        bench.slowUploads();
        const size_t size = 3000000;
        Progress progress;
        ComStartPrint* cmd = startPrint(s.rec, bench.makeFile(size), true, &progress);
        ComConnection* conn = s.conn.get();
        // The direct connection makes the abort run inside the emission, on the connection thread.
        // A queued one would wait for this thread's event loop and could arrive when the upload is
        // already under way.
        if (early)
            QObject::connect(cmd, &ComStartPrint::execStarted, cmd, [conn] { conn->abortStartPrint(); },
                             Qt::DirectConnection);
        ASSERT_TRUE(s.conn->putCmd(cmd, 3, false));
        if (!early) {
            // A first progress report proves that the upload is running, so the abort does not hit
            // a command still in the queue.
            ASSERT_TRUE(spinUntil([&] { return !progress.all().empty(); }));
            EXPECT_TRUE(s.conn->abortStartPrint());
        }
        EXPECT_EQ(s.sendDone(), 15);
        EXPECT_EQ(startSignals(s.rec),
                  (QStringList{"execStarted", "execAborted", "execStoped", "sendGcodeDone(15)"}));
        // In both variants the printer has an upload on record, cut short before the full 3000000
        // bytes.
        EXPECT_LT(bench.printer.uploads().back().data.size(), size);
        EXPECT_TRUE(bench.printer.selected().empty());

        // The connection goes on: a cancel is no failure.
        const size_t polls = bench.sent("M119").size();
        ASSERT_TRUE(spinUntil([&] { return bench.sent("M119").size() > polls; }));
        EXPECT_TRUE(s.rec.matching("connectStateChanged(0)").isEmpty());
    }
}

COM_CHILD_TEST(ComConnection, AbortReachesAPrintStartStillWaiting)
{
    PrinterBench bench;
    Started s(bench);
    ASSERT_TRUE(s.up());
    ASSERT_TRUE(s.hold());
    ASSERT_TRUE(s.conn->putCmd(startPrint(s.rec, bench.makeFile(50000), true), 3, false));
    // Returns true although the command has not begun; a connection that holds no print start
    // returns false, as the last check of the next test shows.
    EXPECT_TRUE(s.conn->abortStartPrint());
    s.release();
    EXPECT_EQ(s.sendDone(), 15);
    // Nothing was sent and the printer never showed as sending.
    EXPECT_EQ(startSignals(s.rec), (QStringList{"execAborted", "execStoped", "sendGcodeDone(15)"}));
    EXPECT_TRUE(bench.sent("M28").empty());
    EXPECT_TRUE(bench.printer.uploads().empty());

    // A later print start is not touched by that abort.
    s.rec.log.clear();
    ASSERT_TRUE(s.conn->putCmd(startPrint(s.rec, bench.makeFile(5000), true), 3, false));
    EXPECT_EQ(s.sendDone(), 0);
    EXPECT_EQ(bench.printer.selected().size(), 1u);
}

COM_CHILD_TEST(ComConnection, PrintStartDroppedWithItsConnection)
{
    PrinterBench bench;
    Started s(bench);
    ASSERT_TRUE(s.up());
    ASSERT_TRUE(s.hold());
    ASSERT_TRUE(s.conn->putCmd(startPrint(s.rec, bench.makeFile(5000), true), 3, false));
    // Requested while the queue is still held, so that the connection ends right after the held
    // command and never takes up the print start.
    s.conn->disconnect();
    s.release();
    ASSERT_TRUE(s.rec.waitFor("connectStateChanged(0)"));
    s.finish();
    EXPECT_TRUE(startSignals(s.rec).isEmpty());
    // The waiting command is reported as failed only when the connection object is destroyed, not
    // when its thread ends, as the empty list just before shows. An owner that keeps a finished
    // connection therefore delays that report.
    s.conn.reset(); // its owner lets it go
    QCoreApplication::processEvents();
    EXPECT_EQ(startSignals(s.rec),
              (QStringList{"execErrored(Failed to send print file, check connection and try again.)"}));
    EXPECT_TRUE(bench.sent("M28").empty());

    // Refused by a connection without a printer: the same report.
    ComConnection idle("127.0.0.1", bench.port);
    Recorder rec;
    ComStartPrint* refused = startPrint(rec, bench.makeFile(10), true);
    // A cast by name must give the address of the ComCmd part, which may differ from that of the
    // whole object; static_cast supplies the address to compare with. This comes before putCmd,
    // after which the test does not touch the pointer again.
    EXPECT_EQ(refused->qt_metacast("ComCmd"), static_cast<ComCmd*>(refused));
    EXPECT_EQ(refused->qt_metacast("ComStartPrint"), refused);
    EXPECT_FALSE(idle.putCmd(refused, 3, false));
    QCoreApplication::processEvents();
    // A refused command gives the error alone, without execStoped or sendGcodeDone, so a caller
    // cannot count on those to learn that it is over.
    EXPECT_EQ(startSignals(rec), (QStringList{"execErrored(Failed to send print file, check connection and try again.)"}));
    EXPECT_FALSE(idle.abortStartPrint());
}
