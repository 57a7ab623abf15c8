/*
 * Runs the serial transport over a pseudo-terminal, with the test or the simulated printer at the
 * master end and the transport opening the slave by its path. With the simulator attached, whole
 * commands are exchanged and the received bytes compared; without it, put() and drain() play the
 * printer by hand. The test and the simulator use the same master descriptor, so a test works with
 * one of them at a time. Several tests also measure time, to show that waits end when they should.
 */
#include "com/com_fact.h"
#include "com/com_serial.h"

#include "sim/printer_sim.h"
#include "sim/test_env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libgen.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pty whose master side is the printer; the transport opens the slave.
class SerialTest : public ::testing::Test {
protected:
    // The fixture keeps its own slave descriptor open, so the line does not hang up at the master
    // whenever the transport closes its side between connections.
    void SetUp() override
    {
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = name;
        com.reset(new Serial(path, dir.path()));
    }
    // The transport goes first, then the simulator, which still uses the master, and the
    // descriptors last.
    void TearDown() override
    {
        com.reset();
        printer.stop();
        // GoneDeviceEndsTheRead closes the master itself and sets it to -1.
        if (master >= 0)
            close(master);
        close(slave);
    }
    // Reads what the transport wrote, as the printer side sees it.
    std::string drain(int ms)
    {
        std::string out;
        char buf[512];
        pollfd p{master, POLLIN, 0};
        // The wait starts anew after every read, so this returns once the line has been quiet for
        // ms milliseconds, not ms after the call.
        while (poll(&p, 1, ms) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
        }
        return out;
    }
    void put(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Shortens the clearing wait to 100 ms to keep the tests quick and opens the descriptor to
    // them.
    struct Serial : com::ComSerial {
        Serial(const std::string& p, const std::string& d) : ComSerial(p, d, true) { clear_ms = 100; }
        int fd() const { return descriptor; }
    };

    sim::TempDir dir;
    sim::PrinterSim printer;
    int master = -1, slave = -1;
    std::string path;
    std::unique_ptr<Serial> com;
};

} // namespace

TEST_F(SerialTest, PrinterReceivesExactlyTheCommandBytes)
{
    // Attached before connect(), which waits for the answer to M601.
    printer.attach(master);
    ASSERT_EQ(com->connect(1000, true, false), 0);
    EXPECT_EQ(printer.received(), "~M601 S0\r\n");
    // Empties the log, so that the next comparison covers the later commands alone.
    printer.take_received();

    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    ASSERT_EQ(com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, 1000), 0);
    EXPECT_EQ(type, "Quorlan II");
    EXPECT_EQ(mac, "00:11:22:33:44:55");
    EXPECT_EQ(com->pause_print(1000), 0);
    // Nothing of the printer's replies comes back as echo.
    EXPECT_EQ(printer.received(), "~M115\r\n~M25\r\n");

    termios t{};
    ASSERT_EQ(tcgetattr(com->fd(), &t), 0);
    // With ECHO the terminal would send the printer's replies back to it as input, and ICANON
    // would hold bytes back until a line is complete. OPOST and ICRNL, checked next, could change
    // line ends on the way.
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & ICRNL, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_TRUE(fcntl(com->fd(), F_GETFD) & FD_CLOEXEC);

    // A second connect on an open line does nothing.
    const int fd = com->fd();
    printer.take_received();
    EXPECT_EQ(com->connect(1000, true, false), 0);
    EXPECT_EQ(com->fd(), fd);
    EXPECT_EQ(com->disconnect(), 0);
    EXPECT_EQ(com->get_com_stat(), 1);
    EXPECT_EQ(printer.received(), ""); // no release command on a serial line
}

TEST_F(SerialTest, ControlRefusalsAndMismatchesClose)
{
    // Both replies give 13 and close the line. That the second round sends M601 again proves the
    // closing, since connect() does nothing on an open line.
    printer.attach(master);
    // A serial printer that refuses control is a mismatch like any other.
    for (const char* reply : {"Control failed.", "Control Success V2.0"}) {
        printer.set_reply("M601", std::string("CMD M601 Received.\r\n") + reply + "\r\nok\r\n");
        EXPECT_EQ(com->connect(1000, true, false), 13) << reply;
        EXPECT_EQ(com->get_com_stat(), 1);
        EXPECT_EQ(printer.take_received(), "~M601 S0\r\n");
    }
    sim::Faults silent;
    silent.silent = true;
    printer.set_faults(silent);
    const long long start = sim::now_ms();
    EXPECT_EQ(com->connect(200, true, false), 13);
    // The limit leaves room above the 200 ms timeout for clearing the line and for a busy machine.
    EXPECT_LT(sim::now_ms() - start, 600);

    // A path that does not exist and a regular file that is no terminal both end with 5.
    com::ComSerial missing(dir.file("no-tty"), dir.path(), false);
    EXPECT_EQ(missing.connect(1000, false, false), 5);
    sim::write_file(dir.file("plain"), "");
    com::ComSerial not_a_tty(dir.file("plain"), dir.path(), false);
    EXPECT_EQ(not_a_tty.connect(1000, false, false), 5);
}

TEST_F(SerialTest, NoUploadAndQuietLines)
{
    // With false as second argument connect() sends no M601, so it succeeds though no simulator
    // answers.
    ASSERT_EQ(com->connect(1000, false, false), 0);
    sim::write_file(dir.file("job.wtz"), "data");
    EXPECT_EQ(com->send_file(dir.file("job.wtz"), "job.wtz", nullptr, nullptr, "", 1000), 1);
    EXPECT_EQ(com->send_print(dir.file("job.wtz"), "job.wtz", nullptr, nullptr, "", 1000), 1);
    // Covers the connect and both refused uploads: not one byte may have reached the printer.
    EXPECT_EQ(drain(50), "");

    long long start = sim::now_ms();
    // On a quiet line clearing lasts the given time and ends with 9, the code of a timeout, which
    // is the normal outcome here.
    EXPECT_EQ(com->com_clear_buffer(200), 9);
    long long took = sim::now_ms() - start;
    EXPECT_GE(took, 190);
    EXPECT_LT(took, 600);

    char buf[64];
    int len = -1;
    start = sim::now_ms();
    EXPECT_EQ(com->com_read(buf, sizeof buf, len, 0), 9); // reads at once
    EXPECT_LT(sim::now_ms() - start, 100);
    put("abc");
    EXPECT_EQ(com->com_read(buf, sizeof buf, len, 500), 0);
    EXPECT_EQ(std::string(buf, size_t(len)), "abc");

    put("noise\r\nmore noise");
    // Must remove the full line and the unfinished rest. Anything left over would appear in front
    // of "line" in the read below.
    EXPECT_EQ(com->com_clear_buffer(100), 9);
    put("line\r\n");
    char line[128];
    ASSERT_EQ(com->com_readline(line, sizeof line, len, 500), 0);
    EXPECT_STREQ(line, "line");
}

TEST_F(SerialTest, GoneDeviceEndsTheRead)
{
    ASSERT_EQ(com->connect(1000, false, false), 0);
    put("partial");
    // Closing the master hangs up the slave. The text sent before has no line end, so the read
    // cannot complete and must return 10 well before its 1000 ms are over.
    close(master);
    master = -1;
    char line[128];
    int len = 0;
    const long long start = sim::now_ms();
    EXPECT_EQ(com->com_readline(line, sizeof line, len, 1000), 10);
    EXPECT_LT(sim::now_ms() - start, 500);
}

TEST_F(SerialTest, ListingLooksInTheGivenFolderForTheGivenNames)
{
    // basename() may change the string it is given, so it works on a copy and path stays whole.
    std::string copy = path;
    const std::string base = basename(&copy[0]);
    com::ComFact fact;
    std::vector<com::serial_dev> devs;
    ASSERT_EQ(fact.list_dev(devs, "/dev/pts", {base}), 0);
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(std::string(devs[0].path), "/dev/pts/" + base);

    // Regular files are not devices, whatever their name.
    sim::write_file(dir.file("ttyACM0"), "");
    // The names match, so the file type must be what rules the file out. The entry found before is
    // gone as well, because the list is refilled on each call.
    EXPECT_EQ(fact.list_dev(devs, dir.path(), {"ttyACM*", "ttyUSB*"}), 0);
    EXPECT_TRUE(devs.empty());
    // A folder that cannot be read gives 1, unlike a folder without matches, which gives 0.
    EXPECT_EQ(fact.list_dev(devs, dir.file("missing"), {"*"}), 1);
    EXPECT_TRUE(devs.empty());
    EXPECT_EQ(fact.list_dev(devs), 0); // the default folder exists

    com::serial_dev d{};
    std::snprintf(d.path, sizeof d.path, "%s", path.c_str());
    // The caller owns the transport that create_com() returns, hence the unique_ptr. The fixture's
    // own transport was never connected, so this one has the line to itself.
    std::unique_ptr<com::Com> c(fact.create_com(d, dir.path(), false));
    ASSERT_TRUE(c);
    printer.attach(master);
    EXPECT_EQ(c->connect(1000, true, false), 0);
    EXPECT_EQ(c->pause_print(1000), 0);
}
