/*
 * Exercises the network transport against a simulated printer, from taking control to logging and
 * the factory. When control is asked for, connect sends ~M601 S1 and then ~M115, and disconnect
 * sends ~M602. Without it, connect sends just ~M115. The tests read get_com_stat beside the result
 * codes: 0 while connected, 1 before a connection, after a refusal and after disconnect.
 * Identities, faults and canned replies are set on the printer before the call they are meant to
 * affect.
 */
#include "sim/printer_fixture.h"

#include "com/com_fact.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using sim::PrinterTest;

// The version is taken from the text after the V in the control reply. A reply without one gives
// 1.0 on a new transport.
TEST_F(PrinterTest, TakeControlLearnsTheProtocolVersion)
{
    struct Case {
        const char* reply;
        const char* version;
    } cases[] = {
        {"Control Success V2.0", "2.0"},
        {"Control Success V2.1", "2.1"},
        {"Control Success V1.5", "1.5"},
        {"Control Success.", "1.0"},
    };
    for (const Case& c : cases) {
        sim::Identity id;
        id.control_reply = c.reply;
        printer.set_identity(id);
        // A new transport for each case keeps a version learned earlier from hiding the 1.0
        // fallback.
        sim::TestWifi fresh(static_cast<unsigned short>(port), dir.path(), false);
        ASSERT_EQ(fresh.connect(1000, true, false), 0) << c.reply;
        std::string v;
        fresh.get_proto_version(v);
        EXPECT_EQ(v, c.version) << c.reply;
        EXPECT_EQ(fresh.get_com_stat(), 0);
        EXPECT_EQ(fresh.disconnect(), 0);
    }
    const std::vector<std::string> lines = printer.commands();
    // The list covers all four rounds, and its first three entries belong to the first one.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "~M601 S1");
    EXPECT_EQ(lines[1], "~M115");
    EXPECT_EQ(lines[2], "~M602");
}

// The same plain reply that means 1.0 to a new transport leaves an already learned 2.0 in place
// when the object reconnects.
TEST_F(PrinterTest, VersionSurvivesDisconnectAndPlainControlSuccess)
{
    connect();
    std::string v;
    com->get_proto_version(v);
    EXPECT_EQ(v, "2.0");
    EXPECT_EQ(com->disconnect(), 0);
    sim::Identity id;
    id.control_reply = "Control Success.";
    printer.set_identity(id);
    ASSERT_EQ(com->connect(1000, true, false), 0);
    com->get_proto_version(v);
    EXPECT_EQ(v, "2.0");
}

TEST_F(PrinterTest, OccupiedPrinterRefusesControl)
{
    sim::TestWifi first(static_cast<unsigned short>(port), dir.path(), false);
    ASSERT_EQ(first.connect(1000, true, false), 0);
    // The first transport still holds control, so the second gets 17 until the first disconnects.
    EXPECT_EQ(com->connect(1000, true, false), 17);
    EXPECT_EQ(com->get_com_stat(), 1);
    EXPECT_EQ(first.disconnect(), 0);
    EXPECT_EQ(com->connect(1000, true, false), 0);
    EXPECT_EQ(com->disconnect(), 0);

    sim::Faults busy;
    busy.occupied = true;
    printer.set_faults(busy);
    EXPECT_EQ(com->connect(1000, true, false), 17);
    EXPECT_EQ(com->get_com_stat(), 1);
    EXPECT_NE(com::Com::error_str(17), com::Com::error_str(0));

    // Without taking control nothing is asked.
    printer.take_received();
    // The occupied fault is still set, yet this succeeds because no ~M601 is sent.
    EXPECT_EQ(com->connect(1000, false, false), 0);
    EXPECT_EQ(printer.take_received(), "~M115\r\n");
}

// Both parts of the reply count: the first one has a wrong control line, the second a good control
// line but a last line other than ok. Either way the result is 13 and the connection does not stay
// up.
TEST_F(PrinterTest, UnexpectedControlReplyClosesTheConnection)
{
    printer.set_reply("M601", "CMD M601 Received.\r\nControl maybe\r\nok\r\n");
    EXPECT_EQ(com->connect(1000, true, false), 13);
    EXPECT_EQ(com->get_com_stat(), 1);
    printer.set_reply("M601", "CMD M601 Received.\r\nControl Success V2.0\r\nnot ok\r\n");
    EXPECT_EQ(com->connect(1000, true, false), 13);
    EXPECT_EQ(com->get_com_stat(), 1);
}

// The third argument of connect turns on the comparison with the printer address seen earlier. The
// first connect has nothing to compare with and records it.
TEST_F(PrinterTest, AnotherPrinterAtTheSameAddressIsRefused)
{
    ASSERT_EQ(com->connect(1000, true, true), 0);
    EXPECT_EQ(com->disconnect(), 0);
    sim::Identity other;
    other.mac = "66:77:88:99:aa:bb";
    printer.set_identity(other);
    EXPECT_EQ(com->connect(1000, true, true), 13);
    EXPECT_EQ(com->get_com_stat(), 1);
    // The refused connection held control until the printer saw it close.
    ASSERT_TRUE(sim::wait_until([&] { return printer.open_sessions() == 0; }, 2000));
    ASSERT_EQ(com->connect(1000, true, false), 0); // without the check it connects
    EXPECT_EQ(com->disconnect(), 0);
    EXPECT_EQ(com->connect(1000, true, true), 0);  // and the new address is kept
}

TEST_F(PrinterTest, DisconnectReleasesControlOnce)
{
    connect();
    EXPECT_EQ(com->disconnect(), 0);
    EXPECT_EQ(printer.take_received(), "~M602\r\n");
    EXPECT_EQ(com->get_com_stat(), 1);
    // A repeated disconnect succeeds without sending a second ~M602.
    EXPECT_EQ(com->disconnect(), 0);
    EXPECT_EQ(printer.take_received(), "");

    connect();
    sim::Faults silent;
    silent.silent = true;
    printer.set_faults(silent);
    // The unanswered ~M602 is reported as a time-out, but the transport still ends up
    // disconnected.
    EXPECT_EQ(com->disconnect(), 9);
    EXPECT_EQ(com->get_com_stat(), 1);
}

TEST_F(PrinterTest, ConnectClosesAnEarlierSocketFirst)
{
    connect();
    ASSERT_EQ(com->disconnect(), 0);
    ASSERT_EQ(com->connect(1000, false, false), 0);
    ASSERT_EQ(com->connect(1000, false, false), 0);
    // Three sessions were opened and one may remain, so the last connect must have closed the
    // socket before it. The printer notices a close with some delay, hence the wait.
    EXPECT_TRUE(sim::wait_until([&] { return printer.open_sessions() == 1; }, 2000));
    EXPECT_EQ(printer.sessions(), 3);
    const int flags = fcntl(com->socket_fd(), F_GETFD);
    // Keeps the socket from being inherited by programs that this process starts.
    EXPECT_TRUE(flags & FD_CLOEXEC);
}

TEST_F(PrinterTest, DescriptorZeroIsAValidSocket)
{
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    // The system hands out the lowest free descriptor, so with 0 closed the next socket gets 0.
    // Code that took 0 for "no socket" would fail here.
    close(0);
    const int r = com->connect(1000, true, false);
    const int fd = com->socket_fd();
    const int pause = com->pause_print(1000);
    const int stat = com->get_com_stat();
    const int disc = com->disconnect();
    // Standard input is put back before any result is checked. The disconnect has to come earlier,
    // since dup2 would silently close a socket still sitting at 0.
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(pause, 0);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(disc, 0);
}

TEST(WifiConnect, BadAddressesFailQuickly)
{
    sim::TempDir dir;
    // A port that nobody listens on.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is still zero, so the system picks a free one. getsockname then reads it back, and
    // closing the socket leaves nobody listening there.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    close(s);
    com::ComWifi refused("127.0.0.1", ntohs(a.sin_port), dir.path(), false);
    const long long start = sim::now_ms();
    EXPECT_EQ(refused.connect(1000, true, false), 9);
    EXPECT_EQ(refused.get_com_stat(), 1);
    // An octet out of range, a host name, an empty text and a trailing space all give 5, not the 9
    // of a refused connection.
    for (const char* text : {"999.1.1.1", "printer.local", "", "1.2.3.4 "}) {
        com::ComWifi bad(text, 8899, dir.path(), false);
        EXPECT_EQ(bad.connect(1000, true, false), 5) << text;
    }
    // All five attempts together take less than half of a single 1000 ms timeout, so none of them
    // waited it out.
    EXPECT_LT(sim::now_ms() - start, 500);
    int written = 1;
    char line[16];
    // Reading, writing and clearing on a transport without a connection return 1.
    EXPECT_EQ(refused.com_write("x", 1, written, 100), 1);
    EXPECT_EQ(refused.com_readline(line, sizeof line, written, 100), 1);
    EXPECT_EQ(refused.com_clear_buffer(100), 1);
}

TEST_F(PrinterTest, ReceivedBytesAreLoggedWithLengthAndEscapes)
{
    connect();
    // The reply carries a terminal escape sequence and a line that imitates a log time stamp.
    printer.set_reply("M27", "CMD M27 Received.\r\nSD printing byte 1/2\x1b[2J\r\n"
                             "2024-01-01_00:00:00: forged\r\nok\r\n");
    int done, total;
    EXPECT_EQ(com->get_print_progress(done, total, 1000), 13);
    const std::string log = sim::read_file(com->log_file_path());
    // ~M27 plus CR and LF makes 6 bytes. The line end is logged as visible escapes.
    EXPECT_NE(log.find("com_write: 6 bytes: ~M27\\r\\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bytes: CMD M27 Received.\\r\\nSD printing byte 1/2\\x1b[2J\\r\\n"
                       "2024-01-01_00:00:00: forged\\r\\nok\\r\\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    // One line per event: no received text starts a line of its own.
    EXPECT_EQ(log.find("\n2024-01-01_00:00:00: forged"), std::string::npos);
}

TEST_F(PrinterTest, ADestructorSurvivesAFullDisk)
{
    connect();
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Every write to /dev/full fails as on a full disk. dup2 puts it in place of the log's own
    // descriptor, so the next log write fails.
    ASSERT_GE(dup2(full, com->log_descriptor()), 0);
    close(full);
    EXPECT_THROW(com->pause_print(1000), std::runtime_error);
    // The transport is still connected, so its destructor has to disconnect and log. An exception
    // leaving a destructor would end the process.
    EXPECT_NO_FATAL_FAILURE(com.reset()); // disconnects, logs, must not terminate
}

TEST_F(PrinterTest, FactoryMakesUnconnectedTransports)
{
    com::ComFact fact;
    std::unique_ptr<com::Com> c(fact.create_com("127.0.0.1", static_cast<unsigned short>(port), dir.path(), false));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get_com_stat(), 1);
    // Creating a transport opens no session; that waits for connect.
    EXPECT_EQ(printer.sessions(), 0);
    EXPECT_EQ(c->connect(1000, true, false), 0);
    EXPECT_EQ(c->pause_print(1000), 0);
    EXPECT_EQ(c->disconnect(), 0);
    // The log folder does not exist, which already fails at creation, before any connect.
    EXPECT_THROW(fact.create_com("127.0.0.1", 1, dir.file("missing"), true), std::runtime_error);
}
