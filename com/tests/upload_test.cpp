/*
 * Uploads files through the client to a simulated printer and compares the result code, the
 * commands, the received bytes and the progress reports with what each case expects. A test
 * connects for upload stream 1 or 2, often sets faults on the printer, then calls send_print or
 * send_file and reads the record back from the printer. Stream 1 travels in numbered blocks of up
 * to 4096 bytes that are acknowledged, stream 2 as raw bytes. Time limits in several tests show
 * that a failure ends promptly and not after a longer wait.
 */
#include "sim/printer_fixture.h"

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Records the progress reports of one upload.
struct Progress {
    // Guards percents, which the uploading thread fills. The hook is not covered by it, so tests
    // set the hook before the upload starts.
    std::mutex mu;
    std::vector<int> percents;
    std::function<void(int)> hook; // runs on the uploading thread

    // Static so that it can serve as the progress callback. The Progress object travels through
    // the user pointer and has to outlive the upload call.
    static void report(int percent, float, void* user)
    {
        Progress* p = static_cast<Progress*>(user);
        {
            // The lock ends with this inner block, before the hook runs, so a hook could call
            // all() without locking mu a second time.
            std::lock_guard<std::mutex> lock(p->mu);
            p->percents.push_back(percent);
        }
        if (p->hook)
            p->hook(percent);
    }
    // Returns a copy made under the lock, so the result stays valid whatever is reported later.
    std::vector<int> all()
    {
        std::lock_guard<std::mutex> lock(mu);
        return percents;
    }
};

class UploadTest : public sim::PrinterTest {
protected:
    // Connects to a printer whose firmware uses the given upload stream.
    void connect_stream(int stream)
    {
        sim::Identity id;
        // The version in the control reply settles the stream, so the identity has to be in place
        // before connect(): V2.0 leads to stream 2, V1.5 to stream 1.
        id.control_reply = stream == 2 ? "Control Success V2.0" : "Control Success V1.5";
        printer.set_identity(id);
        connect();
        std::string v;
        com->get_proto_version(v);
        // A failing ASSERT_EQ returns without a value, which is why this helper has to return
        // void.
        ASSERT_EQ(v, stream == 2 ? "2.0" : "1.5");
    }
    // The default local name differs from the remote names the tests pass, so a client that sent
    // the local name to the printer would be noticed.
    std::string make_file(size_t n, const std::string& name = "job.wtz")
    {
        const std::string path = dir.file(name);
        sim::write_file(path, sim::pattern_bytes(n, 7));
        return path;
    }
    // Begins with default faults on each call, so a second call replaces the earlier set and does
    // not add to it.
    void faults(const std::function<void(sim::Faults&)>& edit)
    {
        sim::Faults f;
        edit(f);
        printer.set_faults(f);
    }
    // Counts how often the block with this index arrived, repeats included. The resend tests rely
    // on this.
    int frames_of(const sim::Upload& u, unsigned index)
    {
        int n = 0;
        for (const sim::Frame& f : u.frames)
            n += f.index == index;
        return n;
    }
};

} // namespace

TEST_F(UploadTest, Stream1SendsCheckedFramesThenStartsThePrint)
{
    connect_stream(1);
    const std::string path = make_file(10000);
    Progress progress;
    // The remote name loses its folders: "a/b/part.wtz" reaches the printer as "0:/user/part.wtz".
    ASSERT_EQ(com->send_print(path, "a/b/part.wtz", Progress::report, &progress, "", 3000), 0);

    EXPECT_EQ(printer.commands(),
              (std::vector<std::string>{"~M28 10000 0:/user/part.wtz", "~M29", "~M23 0:/user/part.wtz"}));
    const std::vector<sim::Upload> ups = printer.uploads();
    ASSERT_EQ(ups.size(), 1u);
    const sim::Upload& u = ups[0];
    EXPECT_EQ(u.stream, 1);
    EXPECT_EQ(u.announced, 10000);
    EXPECT_TRUE(u.closed);
    EXPECT_EQ(u.data, sim::read_file(path));
    ASSERT_EQ(u.frames.size(), 3u);
    // 10000 bytes split into 4096 + 4096 + 1808, so only the last block is short.
    const uint32_t lengths[] = {4096, 4096, 1808};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(u.frames[i].index, i);
        EXPECT_EQ(u.frames[i].length, lengths[i]);
        EXPECT_TRUE(u.frames[i].magic_ok);
        EXPECT_TRUE(u.frames[i].crc_ok);
        EXPECT_TRUE(u.frames[i].padding_zero);
    }
    EXPECT_EQ(printer.selected(), (std::vector<std::string>{"0:/user/part.wtz"}));
    EXPECT_EQ(progress.all(), (std::vector<int>{100})); // a quick upload: only the final 100
}

// send_file stops after M29. No M23 follows, so nothing is selected for printing, unlike with
// send_print.
TEST_F(UploadTest, Stream1ClosesWithTheChecksumWhenGiven)
{
    connect_stream(1);
    const std::string path = make_file(5000);
    ASSERT_EQ(com->send_file(path, "fw.bin", nullptr, nullptr, "0123456789abcdef", 3000), 0);
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 5000 0:/user/fw.bin", "~M29 0123456789abcdef"}));
    EXPECT_TRUE(printer.selected().empty());
}

TEST_F(UploadTest, Stream2SendsExactlyTheRawBytes)
{
    connect_stream(2);
    const std::string path = make_file(10000);
    // A checksum text is handed over, yet M29 goes out bare: this stream 2 print closes the file
    // without it.
    ASSERT_EQ(com->send_print(path, "part.wtz", nullptr, nullptr, "ignored", 3000), 0);
    EXPECT_EQ(printer.commands(),
              (std::vector<std::string>{"~M28 10000 0:/user/part.wtz", "~M29", "~M23 0:/user/part.wtz"}));
    const std::vector<sim::Upload> ups = printer.uploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].stream, 2);
    EXPECT_EQ(ups[0].data.size(), 10000u);
    EXPECT_EQ(ups[0].data, sim::read_file(path));
    EXPECT_TRUE(ups[0].closed);
}

TEST_F(UploadTest, ProgressStaysBelowTheScaleThenReportsOneHundredOnce)
{
    connect_stream(1);
    // A quick upload reports only the final 100. Holding back the acknowledgements by 300 ms
    // stretches the three blocks to about 900 ms, so that reports from the middle appear as well.
    faults([](sim::Faults& f) { f.ack_delay_ms = 300; });
    const std::string path = make_file(10000);
    Progress print;
    ASSERT_EQ(com->send_print(path, "part.wtz", Progress::report, &print, "", 3000), 0);
    std::vector<int> p = print.all();
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p.back(), 100);
    // Leaves out the last entry, already known to be 100. The earlier ones have to lie between 1
    // and 99 and may repeat but not fall.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        EXPECT_LE(p[i], 99);
        EXPECT_GT(p[i], 0);
        if (i > 0) {
            EXPECT_GE(p[i], p[i - 1]);
        }
    }
    EXPECT_EQ(std::count(p.begin(), p.end(), 100), 1);

    Progress plain;
    ASSERT_EQ(com->send_file(path, "part.wtz", Progress::report, &plain, "", 3000), 0);
    p = plain.all();
    ASSERT_FALSE(p.empty());
    for (int v : p)
        EXPECT_LE(v, 100);
    // Less is asked of send_file than of send_print: 100 may come once or not at all.
    EXPECT_LE(std::count(p.begin(), p.end(), 100), 1);
}

// With nothing to send, M29 follows M28 directly, the print is still started, and the single
// progress report is 100.
TEST_F(UploadTest, EmptyFileAnnouncesZeroAndSendsNoData)
{
    for (int stream : {1, 2}) {
        // Drops what the previous round left in the printer's record, since the command list below
        // is compared as a whole.
        printer.take_received();
        connect_stream(stream);
        const std::string path = make_file(0, "empty.wtz");
        Progress progress;
        ASSERT_EQ(com->send_print(path, "empty.wtz", Progress::report, &progress, "", 3000), 0);
        EXPECT_EQ(printer.commands(),
                  (std::vector<std::string>{"~M28 0 0:/user/empty.wtz", "~M29", "~M23 0:/user/empty.wtz"}));
        EXPECT_TRUE(printer.uploads().back().frames.empty());
        EXPECT_EQ(progress.all(), (std::vector<int>{100}));
        com->disconnect();
    }
}

// A local abort gives 15 and skips both the remaining data and M23, but M29 still goes out, so the
// printer is not left with an open file.
TEST_F(UploadTest, AbortFromAnotherThreadStillClosesTheFile)
{
    for (int stream : {1, 2}) {
        SCOPED_TRACE(stream);
        connect_stream(stream);
        com->waits().close_pause_ms = 500;
        faults([](sim::Faults& f) {
            f.ack_delay_ms = 100;
            f.data_read_delay_ms = 10;
        });
        // 40000 bytes make ten blocks (nine of 4096, then 3136), about a second at 100 ms each, so
        // the abort after 250 ms lands in the middle. Stream 2 sends raw bytes, so it gets a much
        // larger file and relies on the read delay.
        const size_t size = stream == 1 ? 40000 : 2000000;
        const std::string path = make_file(size);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            com->abort_send_print();
        });
        const long long start = sim::now_ms();
        const int r = com->send_print(path, "part.wtz", nullptr, nullptr, "", 3000);
        // Joined before the checks, because destroying a std::thread that is still joinable ends
        // the program.
        stopper.join();
        EXPECT_EQ(r, 15);
        EXPECT_LT(sim::now_ms() - start, 2500);
        const sim::Upload u = printer.uploads().back();
        EXPECT_TRUE(u.closed);                 // M29 still came
        EXPECT_LT(u.data.size(), size);        // the rest was not sent
        EXPECT_TRUE(printer.selected().empty()); // and nothing was printed
        com->disconnect();
        printer.set_faults(sim::Faults());
    }
}

// An abort request made while no upload runs must not carry over: the next upload goes through and
// returns 0.
TEST_F(UploadTest, AbortBeforeTheUploadIsForgotten)
{
    connect_stream(1);
    com->abort_send_print();
    ASSERT_EQ(com->send_file(make_file(10000), "part.wtz", nullptr, nullptr, "", 3000), 0);
}

// The result is 15 as for a local abort, but here the printer itself gave up, so neither M29 nor
// M23 is sent.
TEST_F(UploadTest, PrinterCancelEndsAtOnceWithoutClosing)
{
    connect_stream(1);
    faults([](sim::Faults& f) { f.cancel_block = 1; });
    const long long start = sim::now_ms();
    EXPECT_EQ(com->send_print(make_file(10000), "part.wtz", nullptr, nullptr, "", 3000), 15);
    EXPECT_LT(sim::now_ms() - start, 1000);
    const sim::Upload u = printer.uploads().back();
    EXPECT_FALSE(u.closed);
    // Blocks 0 and 1 arrived. The third block of the 10000 byte file was not sent after the
    // cancel.
    EXPECT_EQ(u.frames.size(), 2u);
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 10000 0:/user/part.wtz"}));
}

TEST_F(UploadTest, RefusedBlocksAreSentAgainUpToFourTimes)
{
    struct Case {
        const char* word;
        int times;
        int result;
    } cases[] = {{"error", 3, 0}, {"error", 4, 1}, {"stale", 1, 0}, {"later", 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " x" + std::to_string(c.times));
        connect_stream(1);
        faults([&](sim::Faults& f) {
            f.reject_block = 1;
            f.reject_times = c.times;
            f.reject_word = c.word;
        });
        const std::string path = make_file(10000);
        EXPECT_EQ(com->send_file(path, "part.wtz", nullptr, nullptr, "", 3000), c.result);
        const sim::Upload u = printer.uploads().back();
        // One first send plus one repeat per refusal, capped at four. Three refusals give min(4,
        // 4) = 4 sends and success, four give min(5, 4) = 4 sends and failure, one gives 2 sends.
        EXPECT_EQ(frames_of(u, 1), std::min(c.times + 1, 4));
        if (c.result == 0) {
            EXPECT_EQ(u.data, sim::read_file(path));
            EXPECT_TRUE(u.closed);
        } else {
            // Once block 1 has used up its tries, block 2 is not sent and no M29 follows, so an
            // incomplete file is not closed as if it were whole.
            EXPECT_EQ(frames_of(u, 2), 0);
            EXPECT_FALSE(u.closed);
        }
        com->disconnect();
    }
}

TEST_F(UploadTest, UnacknowledgedBlockTimesOutAfterFourTries)
{
    connect_stream(1);
    // Four waits of 150 ms add up to 600 ms, which leaves room below the 1500 ms limit.
    com->waits().frame_wait_ms = 150;
    faults([](sim::Faults& f) { f.mute_block = 1; });
    const long long start = sim::now_ms();
    EXPECT_EQ(com->send_file(make_file(10000), "part.wtz", nullptr, nullptr, "", 3000), 9);
    EXPECT_LT(sim::now_ms() - start, 1500);
    EXPECT_EQ(frames_of(printer.uploads().back(), 1), 4);
}

// Nothing may follow an M28 that was refused: no data, no M29, no M23. The out_of_space fault has
// its own result, 16, while the other refusals give 13.
TEST_F(UploadTest, OpenReplyDecidesTheUpload)
{
    struct Case {
        bool full;
        const char* reply;
        int result;
    } cases[] = {{true, "", 16}, {false, "out of space!", 13}, {false, "open failed", 13}};
    connect_stream(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        faults([&](sim::Faults& f) {
            f.out_of_space = c.full;
            f.m28_reply = c.reply;
        });
        printer.take_received();
        EXPECT_EQ(com->send_print(make_file(10000), "part.wtz", nullptr, nullptr, "", 3000), c.result);
        EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 10000 0:/user/part.wtz"}));
        EXPECT_TRUE(printer.uploads().empty());
        // The cases share one connection, so a line left over from one refusal would be taken for
        // the answer to the next M28.
        EXPECT_EQ(com->buffered(), 0u);
    }
}

TEST_F(UploadTest, UnusableLocalFilesAreRefusedBeforeAnythingIsSent)
{
    connect_stream(1);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    // Opening a FIFO for reading normally blocks until a writer turns up, so the 500 ms limit
    // below would expose a client that simply opens it.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const char* name : {"missing", "folder", "fifo"}) {
        const long long start = sim::now_ms();
        EXPECT_EQ(com->send_print(dir.file(name), "part.wtz", nullptr, nullptr, "", 3000), 14) << name;
        EXPECT_LT(sim::now_ms() - start, 500) << name;
    }
    // The pause command acts as a probe. If its bytes are all the printer received, the three
    // refused uploads sent nothing, and the connection still works.
    EXPECT_EQ(com->pause_print(1000), 0);
    EXPECT_EQ(printer.take_received(), "~M25\r\n");
}

TEST_F(UploadTest, ExactlyTheAnnouncedBytesGoOutWhenTheFileChanges)
{
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        connect_stream(1);
        // The file is changed from a progress report, so the upload has to last long enough to
        // make one before it ends.
        faults([](sim::Faults& f) { f.ack_delay_ms = 300; });
        const std::string path = make_file(10000);
        const std::string original = sim::read_file(path);
        Progress progress;
        progress.hook = [&](int) {
            if (grow) {
                FILE* f = std::fopen(path.c_str(), "ab");
                std::fwrite(original.data(), 1, 5000, f);
                std::fclose(f);
            } else {
                ASSERT_EQ(truncate(path.c_str(), 5000), 0);
            }
            progress.hook = nullptr;
        };
        const int r = com->send_file(path, "part.wtz", Progress::report, &progress, "", 3000);
        const sim::Upload u = printer.uploads().back();
        EXPECT_EQ(u.announced, 10000);
        EXPECT_TRUE(u.closed);
        if (grow) {
            // The file has grown to 15000 bytes, but only the 10000 announced in M28 are sent.
            EXPECT_EQ(r, 0);
            EXPECT_EQ(u.data, original);
        } else {
            // 8192 is two blocks of 4096. The remaining 1808 bytes lay beyond the new end at 5000,
            // so the upload fails with 14, yet M29 still closes the file.
            EXPECT_EQ(r, 14);
            EXPECT_EQ(u.data.size(), 8192u);
        }
        com->disconnect();
        printer.set_faults(sim::Faults());
    }
}

TEST_F(UploadTest, ConnectionLostInTheDataEndsAtOnce)
{
    for (int stream : {1, 2}) {
        SCOPED_TRACE(stream);
        connect_stream(stream);
        faults([](sim::Faults& f) { f.close_after_data = 4096; });
        const long long start = sim::now_ms();
        const int r = com->send_file(make_file(stream == 1 ? 10000 : 2000000), "part.wtz", nullptr,
                                     nullptr, "", 3000);
        // The loss shows up as 10 on stream 1 and as 1 on stream 2, and in both cases no M29
        // reaches the printer.
        EXPECT_EQ(r, stream == 1 ? 10 : 1);
        EXPECT_LT(sim::now_ms() - start, 1500);
        EXPECT_FALSE(printer.uploads().back().closed);
        com->disconnect();
    }
}

TEST_F(UploadTest, ResetConnectionIsReopenedAndTheBlockSentAgain)
{
    connect_stream(1);
    faults([](sim::Faults& f) {
        // Without a delay the only report would be the final 100. Holding the acknowledgement for
        // 550 ms brings a report right after block 0, where the hook has to wait.
        f.ack_delay_ms = 550;
        f.reset_after_ack_block = 0;
    });
    const std::string path = make_file(10000);
    Progress progress;
    // The first report comes right after the acknowledgement that precedes
    // the reset; waiting there lets the reset arrive before the next send.
    progress.hook = [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress.hook = nullptr;
    };
    ASSERT_EQ(com->send_file(path, "part.wtz", Progress::report, &progress, "", 3000), 0);
    // The first connection plus one reopened. The data check below shows that the repeated block
    // was neither lost nor stored twice.
    EXPECT_EQ(printer.sessions(), 2);
    const sim::Upload u = printer.uploads().back();
    EXPECT_EQ(u.data, sim::read_file(path));
    EXPECT_TRUE(u.closed);
}

TEST_F(UploadTest, AbortIsHonouredDuringARetryPause)
{
    connect_stream(1);
    // Longer than the 3000 ms limit below, so the test passes only if the abort cuts this pause
    // short.
    com->waits().resend_pause_ms = 5000;
    faults([](sim::Faults& f) {
        f.ack_delay_ms = 550;
        f.reset_after_ack_block = 0;
    });
    Progress progress;
    progress.hook = [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress.hook = nullptr;
    };
    std::thread stopper([&] {
        // A second session means that the client has reconnected. The further 100 ms let it enter
        // the pause before the abort comes.
        sim::wait_until([&] { return printer.sessions() >= 2; }, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        com->abort_send_print();
    });
    const long long start = sim::now_ms();
    const int r = com->send_file(make_file(10000), "part.wtz", Progress::report, &progress, "", 3000);
    stopper.join();
    EXPECT_EQ(r, 15);
    EXPECT_LT(sim::now_ms() - start, 3000);
    // The abort still sends M29, here over the reopened connection.
    EXPECT_TRUE(printer.uploads().back().closed);
}

TEST_F(UploadTest, ReconnectionsAreCapped)
{
    connect_stream(1);
    faults([](sim::Faults& f) {
        f.ack_delay_ms = 550;
        f.reset_after_ack_block = 0;
        // Resets the resumed connections too, so reconnecting never helps and only the cap can end
        // the upload.
        f.reset_resumed = true;
    });
    Progress progress;
    progress.hook = [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress.hook = nullptr;
    };
    const long long start = sim::now_ms();
    const int r = com->send_file(make_file(10000), "part.wtz", Progress::report, &progress, "", 3000);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 15);
    EXPECT_LT(sim::now_ms() - start, 3000);
    // The first session and at most three reconnections.
    EXPECT_LE(printer.sessions(), 1 + 3);
    EXPECT_FALSE(printer.uploads().back().closed);
}

// The printer echoes what it was given: the path in its answers to M28 and
// M23, its name and the file it prints in its information and status. A
// path or name as long as the command line allows is taken all the same.
TEST_F(UploadTest, LongNamesAreEchoedInFull)
{
    connect_stream(1);
    for (size_t n : {90u, 97u, 98u, 120u, 300u}) {
        SCOPED_TRACE(n);
        // The suffix adds 5 characters and "0:/user/" another 8: n = 90 gives a name of 95 and a
        // path of 103, n = 300 gives 305 and 313.
        const std::string name = std::string(n, 'a') + ".svgx";
        printer.take_received();
        ASSERT_EQ(com->send_print(make_file(5000), name, nullptr, nullptr, "", 3000), 0);
        EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 5000 0:/user/" + name, "~M29",
                                                                "~M23 0:/user/" + name}));
        EXPECT_EQ(com->buffered(), 0u);

        // A status answer made up for this name, to show that the client returns a long
        // CurrentFile value uncut.
        printer.set_reply("M119", "CMD M119 Received.\r\nMachineStatus: BUILDING_FROM_SD\r\nMoveMode: MOVING\r\n"
                                  "CurrentFile: " + name + "\r\nok\r\n");
        int xe, ye, ze, s, l, j, f;
        std::string status, mode, file;
        ASSERT_EQ(com->get_machine_status(xe, ye, ze, status, mode, file, s, l, j, f, 1000), 0);
        EXPECT_EQ(file, name);
        printer.clear_replies();
    }
    const std::string name(256, 'n');
    ASSERT_EQ(com->set_printer_name(name, 1000), 0);
    std::string type, given, firmware, sn, mac;
    float x, y, z;
    int tools;
    ASSERT_EQ(com->get_machine_info(type, given, firmware, sn, x, y, z, tools, mac, 1000), 0);
    EXPECT_EQ(given, name);
    EXPECT_EQ(com->buffered(), 0u);
}
