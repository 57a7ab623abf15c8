/*
 * Puts print requests to PrintDlgMgr and checks which are refused with a message, which silently,
 * and which go on to the send. startPrint() returns whether the send took the job, not whether the
 * file arrived; that comes later in the fleet's result. MsgAnswers or a MsgDlg hook answers the
 * message boxes in place of a person.
 */
#include "MsgAnswers.h"
#include "SendTestKit.h"

#include "print/PrintDlgMgr.h"

using namespace sendtest;

namespace {

PrintDlgMgr& request() { return *Singleton<PrintDlgMgr>::instance(); }

// n copies of a character of three UTF-8 bytes.
QString wide(int n) { return QString(n, QChar(0x4E2D)); }

} // namespace

COM_CHILD_TEST(PrintRequest, RefusalsSayWhy)
{
    Fleet f(3);
    f.setModel(1, kBriskoS);
    f.sim(2).set_reply("M119", printingStatus());
    ASSERT_TRUE(f.connectAll());
    // The busy refusal depends on the status last read from the printer, so the test waits until
    // the M119 reply has come through.
    ASSERT_TRUE(spinUntil([&] { return Fleet::coms().dat(f.ids[2]).status.type == StatusPrinting; }));
    const QString file = f.file(4000);
    const QString tooLong = wide(86) + ".svgx"; // 258 bytes before the extension

    struct Case {
        const char* what;
        QString path;
        int printer; // -1: an id that is not open
        bool printNow;
        QString text;
    };
    // The job name is the same short one throughout, so the length judged is that of the path's
    // own file name. 86 characters of three bytes make 258, over the limit of 256, and neither
    // long path needs a file behind it.
    const Case cases[] = {
        {"another model", file, 1, false, "Printer type not match, please check."},
        {"a closed id", file, -1, true, "Printer type not match, please check."},
        {"a name too long", f.files.path().c_str() + QString("/") + wide(86), 0, true,
         "The file name " + wide(86) + " is too large, please shorten it and reload the file before printing."},
        {"a name too long with its extension", "/nowhere/" + tooLong, 0, false,
         "The file name " + tooLong + " is too large, please shorten it and reload the file before printing."},
        {"printing, print now", file, 2, true, "Printer is busy, please wait."},
    };
    for (const Case& c : cases) {
        MsgAnswers answers;
        const int id = c.printer < 0 ? 99 : f.ids[c.printer];
        EXPECT_FALSE(request().startPrint(c.path, "job.svgx", id, c.printNow)) << c.what;
        ASSERT_EQ(answers.boxes().size(), 1) << c.what;
        EXPECT_EQ(answers.boxes()[0].title, "Warning") << c.what;
        EXPECT_EQ(answers.boxes()[0].text, c.text) << c.what;
        EXPECT_EQ(answers.boxes()[0].icon, ":/msg-warnning") << c.what;
    }
    // Without print now the printing printer is left to the send, which
    // skips it without a word.
    MsgAnswers answers;
    EXPECT_FALSE(request().startPrint(file, "job.svgx", f.ids[2], false));
    EXPECT_TRUE(answers.boxes().isEmpty());
    EXPECT_FALSE(f.send().isBusy());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.m28(i), 0) << i;
}

COM_CHILD_TEST(PrintRequest, ANameOfExactly256BytesIsSent)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    MsgAnswers answers;
    // No file system keeps such a name: the send takes it, and the upload
    // then fails on the missing file.
    const QString name = wide(85) + "a";
    // 85 times three bytes plus one for the "a": the longest name that passes.
    ASSERT_EQ(name.toUtf8().size(), 256);
    EXPECT_TRUE(request().startPrint(f.files.path().c_str() + QString("/") + name, "job.svgx", f.ids[0], false));
    EXPECT_TRUE(answers.boxes().isEmpty());
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.result().failed, f.idSet({0}));
}

COM_CHILD_TEST(PrintRequest, PrintNowAsksToConfirmBeforeTheUpload)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    const QString file = f.file(4000, "crown.svgx");
    // Stays -1 if the hook never runs; 0 shows that it ran before any upload began.
    int uploadsAtBox = -1;
    MsgDlg::Hook previous = MsgDlg::setHook([&](MsgDlg& box) {
        EXPECT_EQ(box.title(), "Warning");
        EXPECT_EQ(box.text(), "Please confirm that the printer is ready");
        uploadsAtBox = f.m28(0);
        return 2; // closed: it goes on all the same
    });
    EXPECT_TRUE(request().startPrint(file, "crown print.svgx", f.ids[0], true));
    // The hook refers to this test's locals, so the earlier one is put back before they go.
    MsgDlg::setHook(previous);
    EXPECT_EQ(uploadsAtBox, 0);
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.result().succeeded, f.idSet({0}));
    ASSERT_EQ(f.sim(0).uploads().size(), 1u);
    // The printer stores the job under the name given to startPrint(), not the file's own
    // crown.svgx, and the same path is then selected for printing.
    EXPECT_EQ(f.sim(0).uploads()[0].path, "0:/user/crown print.svgx");
    EXPECT_EQ(f.sim(0).selected(), (std::vector<std::string>{"0:/user/crown print.svgx"}));
}
