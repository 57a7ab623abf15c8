// What a failed exchange notes for the user's message: the step, the
// command and what the printer sent instead.

#include "sim/printer_fixture.h"

#include <cerrno>
#include <functional>
#include <thread>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using sim::PrinterTest;

namespace {

// A port on 127.0.0.1 on which nothing listens: bound, then closed.
unsigned short dead_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays zero, so bind() takes a free one chosen by the system and getsockname() reads
    // back which it was. A result of 0 means failure, and the caller checks for it.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    ::close(fd);
    return ntohs(a.sin_port);
}

// What a case expects. The two codes are kept apart because they can differ: a silent printer
// makes connect() return 13 while the failure notes 9.
struct Expect {
    int code;          // the operation's result
    int noted;         // failure.code
    const char* command;
    // True in the cases here just where a reply line is quoted; timeouts, closed connections and
    // local errors leave it false and the reply empty.
    bool unexpected;
    const char* reply;
};

// Compares the noted failure alone; the operation's own result, e.code, is left to the caller.
void expect_failure(const com::failure_info& f, const Expect& e)
{
    EXPECT_EQ(f.code, e.noted);
    EXPECT_EQ(f.command, e.command);
    EXPECT_EQ(f.unexpected, e.unexpected);
    EXPECT_EQ(f.reply, e.reply);
}

} // namespace

TEST_F(PrinterTest, ConnectFailuresNoteTheirCause)
{
    struct Case {
        const char* what;
        std::function<void(sim::PrinterSim&)> setup;
        Expect expect;
    };
    // Most cases return 13 from connect(), and the noted code tells them apart: 9 when the answer
    // does not come or never ends, 10 when the connection closes, 13 when a line is wrong. An
    // occupied printer keeps 17 in both places. The identity case names M115, since M601 has
    // already succeeded by then.
    const Case cases[] = {
        {"silent printer", [](sim::PrinterSim& p) { sim::Faults f; f.silent = true; p.set_faults(f); },
         {13, 9, "M601", false, ""}},
        {"occupied", [](sim::PrinterSim& p) { sim::Faults f; f.occupied = true; p.set_faults(f); },
         {17, 17, "M601", false, ""}},
        {"wrong acknowledgement", [](sim::PrinterSim& p) { sim::Faults f; f.wrong_ack = true; p.set_faults(f); },
         {13, 13, "M601", true, "CMD M999 Received."}},
        {"unknown control answer",
         [](sim::PrinterSim& p) { p.set_reply("M601", "CMD M601 Received.\r\nControl maybe\r\nok\r\n"); },
         {13, 13, "M601", true, "Control maybe"}},
        {"identity never ends", [](sim::PrinterSim& p) { p.set_reply("M115", "CMD M115 Received.\r\n"); },
         {13, 9, "M115", false, ""}},
        {"closed after the acknowledgement",
         [](sim::PrinterSim& p) { sim::Faults f; f.close_after_ack = true; p.set_faults(f); },
         {13, 10, "M601", false, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one simulated printer, so faults and replies of the case before are
        // cleared first. The transport is new each time, so no earlier note can be mistaken for
        // this one.
        printer.set_faults(sim::Faults());
        printer.clear_replies();
        c.setup(printer);
        sim::TestWifi fresh(static_cast<unsigned short>(port), dir.path(), false);
        EXPECT_EQ(fresh.connect(1000, true, false), c.expect.code);
        expect_failure(fresh.last_failure(), c.expect);
    }

    const unsigned short dead = dead_port();
    ASSERT_NE(dead, 0);
    sim::TestWifi nobody(dead, dir.path(), false);
    EXPECT_EQ(nobody.connect(1000, true, false), 9);
    // The connection fails before a command is sent, so the command stays empty; the system's
    // reason is kept in os_error.
    expect_failure(nobody.last_failure(), {9, 9, "", false, ""});
    EXPECT_EQ(nobody.last_failure().os_error, ECONNREFUSED);
}

TEST_F(PrinterTest, CommandFailuresNameTheCommandAndTheLine)
{
    connect();
    float x, y, z, a, b;
    // Acknowledged, but with no position line: the closing "ok" is read where the position should
    // stand and is therefore the line quoted.
    printer.set_reply("M114", "CMD M114 Received.\r\nok\r\n");
    EXPECT_EQ(com->get_current_position(x, y, z, a, b, 1000), 13);
    expect_failure(com->last_failure(), {13, 13, "M114", true, "ok"});

    // The next command starts afresh.
    int done = 0, total = 0;
    // Success also renews the note: the code goes back to 0 and the reply is emptied, but the
    // command is still named.
    EXPECT_EQ(com->get_print_progress(done, total, 1000), 0);
    expect_failure(com->last_failure(), {0, 0, "M27", false, ""});

    // A long line is shown cut.
    const std::string long_line = "X" + std::string(100, 'y');
    printer.set_reply("M114", "CMD M114 Received.\r\n" + long_line + "\r\nok\r\n");
    EXPECT_EQ(com->get_current_position(x, y, z, a, b, 1000), 13);
    // The line has 101 characters; its first reply_shown are kept.
    EXPECT_EQ(com->last_failure().reply, long_line.substr(0, com::failure_info::reply_shown));

    // A line beyond the limit is named as such; a NUL byte shows in the
    // line as it came.
    printer.set_reply("M114", "CMD M114 Received.\r\n" + std::string(5000, 'X') + "\r\nok\r\n");
    EXPECT_EQ(com->get_current_position(x, y, z, a, b, 1000), 13);
    // The result is 13 as before, but the note says 12, and nothing of the 5000 characters is
    // quoted.
    expect_failure(com->last_failure(), {13, 12, "M114", false, ""});
    // The length is given because a plain literal would end at the NUL: 20 bytes of
    // acknowledgement, 7 of "X:1\0Y:2", 2 of line end and 4 of "ok" make 33.
    printer.set_reply("M114", std::string("CMD M114 Received.\r\nX:1\0Y:2\r\nok\r\n", 33));
    EXPECT_EQ(com->get_current_position(x, y, z, a, b, 1000), 13);
    EXPECT_EQ(com->last_failure().reply, std::string("X:1\0Y:2", 7));
    EXPECT_TRUE(com->last_failure().unexpected);

    // A status line that breaks the pattern leaves its "ok" unread.
    int xs, ys, zs, s, l, j, f;
    std::string status, move, file;
    printer.set_reply("M119", "CMD M119 Received.\r\nStatus: busy\r\nok\r\n");
    // This command reports a broken pattern as 1, where the position query returns 13.
    EXPECT_EQ(com->get_machine_status(xs, ys, zs, status, move, file, s, l, j, f, 1000), 1);
    expect_failure(com->last_failure(), {1, 1, "M119", true, "Status: busy"});
}

TEST_F(PrinterTest, UploadFailuresTellTheStep)
{
    // The control reply has to be set before connect(), because connecting is when M601 is
    // answered.
    sim::Identity id;
    id.control_reply = "Control Success V2.0";
    printer.set_identity(id);
    connect();
    const std::string path = dir.file("job.svgx");
    sim::write_file(path, sim::pattern_bytes(20000));

    // The whole file arrives, but the print does not start.
    printer.set_reply("M23", "CMD M23 Received.\r\nFile open failed\r\nok\r\n");
    // send_print() goes on to M23 once the data is through, so the failure names M23 while the
    // printer already holds one complete upload.
    EXPECT_EQ(com->send_print(path, "job.svgx", nullptr, nullptr, "", 3000), 13);
    expect_failure(com->last_failure(), {13, 13, "M23", true, "File open failed"});
    ASSERT_EQ(printer.uploads().size(), 1u);
    EXPECT_TRUE(printer.uploads()[0].complete);
    printer.clear_replies();

    sim::Faults refuse;
    refuse.m28_reply = "open failed";
    printer.set_faults(refuse);
    EXPECT_EQ(com->send_file(path, "job.svgx", nullptr, nullptr, "", 3000), 13);
    expect_failure(com->last_failure(), {13, 13, "M28", true, "open failed"});

    // Lack of space has a code of its own, 16, and no line is quoted, unlike the refusal above.
    sim::Faults full;
    full.out_of_space = true;
    printer.set_faults(full);
    EXPECT_EQ(com->send_file(path, "job.svgx", nullptr, nullptr, "", 3000), 16);
    expect_failure(com->last_failure(), {16, 16, "M28", false, ""});
    printer.set_faults(sim::Faults());

    // The local file cannot be opened, so no command is to blame and none is named.
    EXPECT_EQ(com->send_file(path + ".missing", "job.svgx", nullptr, nullptr, "", 3000), 14);
    expect_failure(com->last_failure(), {14, 14, "", false, ""});

    // Cancelled in the data: the step is the data, not the closing M29.
    sim::Faults hold;
    // The printer stops after 8192 bytes, and the file grows to 400000 so that plenty is still
    // unsent when the cancel arrives.
    hold.hold_at_data = 8192;
    printer.set_faults(hold);
    sim::write_file(path, sim::pattern_bytes(400000));
    int result = -1;
    // send_file() blocks until the upload ends, so it runs on a second thread while this one
    // cancels.
    std::thread upload([&] { result = com->send_file(path, "job.svgx", nullptr, nullptr, "", 3000); });
    ASSERT_TRUE(sim::wait_until([&] { return printer.holding(); }, 60000));
    // The cancel is given while the printer still holds; after a release first, the upload could
    // run to its end before being cancelled. result is read after the join.
    com->abort_send_print();
    printer.release_hold();
    upload.join();
    EXPECT_EQ(result, 15);
    expect_failure(com->last_failure(), {15, 15, "", false, ""});
    // The printer sees an upload that was ended but fell short, so a cancelled transfer is not
    // left open.
    const sim::Upload cut = printer.uploads().back();
    EXPECT_TRUE(cut.closed);
    EXPECT_FALSE(cut.complete);
    EXPECT_LT(cut.data.size(), 400000u);
}
