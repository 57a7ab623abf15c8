#include "SendTestKit.h"

using namespace sendtest;

COM_CHILD_TEST(MultiSendMgr, SevenPrintersFiveAtATime)
{
    Fleet f(7);
    ASSERT_TRUE(f.connectAll());
    f.slowUploads(10);
    f.holdUploads();
    const QString file = f.file(300000);
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, file, "arch.svgx", false));
    EXPECT_TRUE(f.send().isBusy());
    // Every printer is taken in at once, the five first uploading.
    QStringList taken;
    for (int id : f.ids)
        taken << QString("percent(%1,0,0)").arg(id);
    EXPECT_EQ(f.rec.log, taken + QStringList{"start"});

    ASSERT_TRUE(spinUntil([&] { return f.held_uploads() == 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.m28(i), 1) << i;
    EXPECT_EQ(f.m28(5) + f.m28(6), 0);
    for (auto& s : f.sims)
        EXPECT_TRUE(s->uploads().empty() || !s->uploads().back().closed);
    f.gate.set(true);

    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.rec.count("done"), 1);
    EXPECT_FALSE(f.send().isBusy());
    EXPECT_EQ(f.result().succeeded, f.idSet({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(f.result().failed.isEmpty() && f.result().skipped.isEmpty() && f.result().canceled.isEmpty());
    for (auto& s : f.sims) {
        ASSERT_EQ(s->uploads().size(), 1u);
        EXPECT_EQ(s->uploads()[0].path, "0:/user/arch.svgx");
        EXPECT_EQ(s->uploads()[0].data.size(), 300000u);
        EXPECT_TRUE(s->selected().empty()); // stored, not printed
    }

    // Never more than five open at a time; the sixth and the seventh each
    // start after an end.
    int open = 0, most = 0, ends = 0;
    for (const Fleet::Event& e : f.uploadEvents()) {
        if (e.open) {
            if (e.printer >= 5) {
                EXPECT_GE(ends, e.printer - 4) << e.printer;
            }
            most = std::max(most, ++open);
        } else {
            --open;
            ++ends;
        }
    }
    EXPECT_EQ(most, 5);
    EXPECT_EQ(open, 0);
}

COM_CHILD_TEST(MultiSendMgr, OtherModelsAndBusyPrintersAreSkipped)
{
    Fleet f(3);
    f.setModel(0, kBriskoS);
    f.sim(1).set_reply("M119", printingStatus());
    ASSERT_TRUE(f.connectAll());
    ASSERT_TRUE(spinUntil([&] { return Fleet::coms().dat(f.ids[1]).status.type == StatusPrinting; }));
    const QString file = f.file(5000);
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, file, "arch.svgx", true));
    EXPECT_EQ(f.rec.log, (QStringList{QString("percent(%1,0,0)").arg(f.ids[2]), "start"}));
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.result().skipped, f.idSet({0, 1}));
    EXPECT_EQ(f.result().succeeded, f.idSet({2}));
    EXPECT_TRUE(f.result().failed.isEmpty() && f.result().canceled.isEmpty());
    EXPECT_EQ(f.m28(0) + f.m28(1), 0);
    EXPECT_EQ(f.sim(2).selected(), (std::vector<std::string>{"0:/user/arch.svgx"})); // and printed

    // Nothing to send to: no signal at all. An id not open reads the
    // default records, of no model.
    f.rec.log.clear();
    EXPECT_FALSE(f.send().sendMultiGcode({f.ids[0], f.ids[1], 99}, file, "arch.svgx", false));
    EXPECT_FALSE(f.send().isBusy());
    EXPECT_TRUE(f.rec.log.isEmpty());
    EXPECT_FALSE(f.send().sendMultiGcode({}, file, "arch.svgx", false));
    EXPECT_TRUE(f.rec.log.isEmpty());
}

COM_CHILD_TEST(MultiSendMgr, AbortAllCancelsTheUploadsAndDropsTheWaiting)
{
    Fleet f(8);
    ASSERT_TRUE(f.connectAll());
    f.slowUploads(10);
    // Printers 0 and 1 upload; 2 to 4 have theirs queued behind a command;
    // 5 to 7 wait for room.
    for (int i = 2; i < 5; ++i)
        ASSERT_TRUE(f.holdQueue(f.ids[i]));
    f.holdUploads();
    const QString file = f.file(300000);
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, file, "arch.svgx", false));
    ASSERT_TRUE(spinUntil([&] { return f.held_uploads() == 2; }));

    EXPECT_TRUE(f.send().abortMultiSend(-1));
    f.gate.set(true);
    f.held.release();
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.result().canceled, f.idSet({0, 1, 2, 3, 4}));
    EXPECT_TRUE(f.result().succeeded.isEmpty() && f.result().failed.isEmpty() && f.result().skipped.isEmpty());
    EXPECT_FALSE(f.send().isBusy());
    // The running uploads were closed; the queued and the waiting ones never
    // began.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(f.sim(i).uploads().size(), 1u) << i;
        EXPECT_TRUE(f.sim(i).uploads()[0].closed) << i;
        EXPECT_LT(f.sim(i).uploads()[0].data.size(), 300000u) << i;
    }
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(f.m28(i), 0) << i;
    // The printers stay connected and the next send goes to all of them.
    ASSERT_TRUE(spinUntil([&] {
        for (int id : f.ids)
            if (Fleet::coms().dat(id).status.type != StatusReady)
                return false;
        return true;
    }));
    EXPECT_EQ(f.rec.count("done"), 1);
    f.slowUploads(0);
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, f.file(3000), "small.svgx", false));
    ASSERT_TRUE(f.rec.waitForCount("done", 2));
    EXPECT_EQ(f.result().succeeded, f.idSet({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(f.send().abortMultiSend(-1)); // nothing to stop
}

COM_CHILD_TEST(MultiSendMgr, APrinterLostDuringItsUploadOrItsWaitFails)
{
    Fleet f(7);
    ASSERT_TRUE(f.connectAll());
    f.slowUploads(10);
    sim::Faults closing;
    closing.data_read_delay_ms = 10;
    closing.close_after_data = 40000;
    f.sim(0).set_faults(closing);
    // Printers 1 to 4 are held till the end, so that printer 5 starts only
    // when printer 0 fails, and printer 6 waits.
    for (int i = 1; i < 5; ++i)
        ASSERT_TRUE(f.holdQueue(f.ids[i]));
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, f.file(300000), "arch.svgx", false));
    ASSERT_TRUE(spinUntil([&] { return f.m28(5) == 1; }));
    EXPECT_EQ(f.m28(6), 0);
    // The waiting printer goes away.
    ASSERT_TRUE(Fleet::coms().closeConnection(f.ids[6]));
    ASSERT_TRUE(spinUntil([&] { return !Fleet::coms().isConnected(f.ids[6]); }));
    f.held.release();
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.result().failed, f.idSet({0, 6}));
    EXPECT_EQ(f.result().succeeded, f.idSet({1, 2, 3, 4, 5}));
    EXPECT_EQ(f.m28(6), 0);
    EXPECT_EQ(f.rec.count("done"), 1);
}

// A waiting printer that is busy by the time there is room is skipped, and
// the next waiting one takes the room at once: no printer is left waiting
// when the send is over, for a later send to upload its file to.
COM_CHILD_TEST(MultiSendMgr, AWaitingPrinterNoLongerReadyIsSkippedForTheNext)
{
    Fleet f(7);
    ASSERT_TRUE(f.connectAll());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(f.holdQueue(f.ids[i], &f.holds[i]));
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, f.file(5000), "arch.svgx", false));
    f.sim(5).set_reply("M119", printingStatus());
    ASSERT_TRUE(spinUntil([&] { return Fleet::coms().dat(f.ids[5]).status.type == StatusPrinting; }));
    // The first end makes room: printer 5 is skipped, printer 6 starts.
    f.holds[0].release();
    ASSERT_TRUE(spinUntil([&] { return f.m28(6) == 1; }));
    EXPECT_EQ(f.m28(0), 1);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(f.m28(i), 0) << i;
    for (int i = 1; i < 5; ++i)
        f.holds[i].release();
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.rec.count("done"), 1);
    EXPECT_EQ(f.result().skipped, f.idSet({5}));
    EXPECT_EQ(f.result().succeeded, f.idSet({0, 1, 2, 3, 4, 6}));
    EXPECT_FALSE(f.send().isBusy());

    // A later send to printer 0 alone uploads to printer 0 alone.
    f.sim(5).clear_replies();
    ASSERT_TRUE(spinUntil([&] {
        return Fleet::coms().dat(f.ids[0]).status.type == StatusReady &&
               Fleet::coms().dat(f.ids[5]).status.type == StatusReady;
    }));
    ASSERT_TRUE(f.send().sendMultiGcode({f.ids[0]}, f.file(5000), "again.svgx", false));
    ASSERT_TRUE(f.rec.waitForCount("done", 2));
    EXPECT_EQ(f.result().succeeded, f.idSet({0}));
    EXPECT_EQ(f.m28(5), 0);
    EXPECT_EQ(f.m28(6), 1);
}
