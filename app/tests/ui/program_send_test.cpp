// Closing the program while a print file is sent to printers asks first.

#include "ProgramChild.h"
#include "SendTestKit.h"

#include <QAction>

using namespace programtest;

namespace {
const QString kSending = "Information|Printing file is sending, do you want to abort?";
}

// No keeps the window and the upload; Yes aborts it, awaits the send's
// end and closes.
PROGRAM_CHILD_TEST(ProgramChild, CloseDuringUpload)
{
    std::unique_ptr<sendtest::Fleet> fleet;
    int answer = 1;
    ProgramRun run;
    run.answer = [&](MsgDlg& box) {
        if (box.title() + "|" + box.text() != kSending)
            return 2;
        if (answer == 0) {
            // The upload may go on to see the abort.
            fleet->gate.set(true);
            fleet->held.release();
        }
        return answer;
    };
    run.hooks.driver = [&](MainWindow& w) {
        fleet = std::make_unique<sendtest::Fleet>(1);
        sendtest::Fleet& f = *fleet;
        ASSERT_TRUE(f.connectAll());
        f.slowUploads(10);
        f.holdUploads();
        ASSERT_TRUE(f.send().sendMultiGcode(f.ids, f.file(300000), "arch.svgx", false));
        ASSERT_TRUE(comtest::spinUntil([&] { return f.held_uploads() == 1; }));
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(f.send().isBusy());
        answer = 0;
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(f.send().isBusy());
        ASSERT_EQ(f.rec.results.size(), 1u);
        EXPECT_EQ(f.result().canceled, f.idSet({0}));
    };
    EXPECT_EQ(run.exec(), 0);
    // Asked at each close; the cancelled send then says so.
    EXPECT_EQ(run.boxes.mid(0, 2), (QStringList{kSending, kSending}));
    fleet.reset();
}

TEST(Program, CloseDuringUpload)
{
    StartupChild child;
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.CloseDuringUpload"));
}
