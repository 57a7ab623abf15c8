// The main window in the whole program: its menus by mode, selection and
// task, the style sheet by font size, the size limits on the screen and
// what the first show opens.

#include "ProfileTestFiles.h"
#include "ProgramChild.h"

#include "back/ConfigMgr.h"
#include "back/UiStateMgr.h"
#include "dialogs/AdMgr.h"
#include "main/Application.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace programtest;

// Application::styleSheet is given each expected height itself, so a wrong controlHeight fails its
// own check without upsetting the sheet checks for that size.
TEST(ProgramStyle, ControlHeightsAndSheets)
{
    const int heights[3] = {28, 36, 47};
    for (int size = 0; size < 3; ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Application::controlHeight(size), heights[size]);
        const QString sheet = Application::styleSheet(heights[size]);
        // A "%1" still in the text would be a placeholder that no arg() call had filled.
        EXPECT_FALSE(sheet.contains("%1"));
        EXPECT_TRUE(sheet.contains(QString("QAbstractSpinBox{height:%1px;").arg(heights[size])));
        EXPECT_TRUE(sheet.contains(QString(".QTabBar::tab{background:#f8f8f8;border:none;border-radius:4px;"
                                           "padding:2px 10px 2px 10px;min-width:56px;height:%1px;}")
                                       .arg(heights[size])));
    }
}

TEST(ProgramWindow, ViewBoxSideAndContactAddresses)
{
    // The expected sides fit the width plus a fifth, rounded down, with a floor of 64: 55 gives 66
    // and 100 gives 120, while 54 gives 64.8, cut to 64, and 53 gives 63.6, raised to 64.
    const std::pair<int, int> sides[] = {{10, 64}, {53, 64}, {54, 64}, {55, 66}, {100, 120}};
    for (auto [width, side] : sides)
        EXPECT_EQ(MainWindow::viewBoxSide(width), side) << width;
    const std::pair<const char*, bool> addresses[] = {
        {"https://example.com/contact", true}, {"http://example.com", true}, {"HTTPS://Example.com", true},
        {"file:///etc/passwd", false},          {"javascript:alert(1)", false}, {"ftp://example.com", false},
        {"", false},                            {"example.com", false},         {"http://", false}};
    for (auto [address, web] : addresses)
        EXPECT_EQ(MainWindow::isWebAddress(address), web) << address;
}

// Menus over the modes with a picked model, then during a task; the
// restyle and the size limits of font size 2. (The help opens in the help
// walk.)
PROGRAM_CHILD_TEST(ProgramChild, MenusStyleAndSize)
{
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg& box) { return box.buttonTexts().size() == 3 ? 1 : 2; };
    run.hooks.driver = [&](MainWindow& w) {
        // The model comes from the archive in args, so the driver waits until it is there and the
        // program is idle before touching the menus. A failed ASSERT leaves just this lambda, not
        // the test body.
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        Singleton<GraphMgr>::instance()->pickAll();
        UiStateMgr* ui = Singleton<UiStateMgr>::instance();
        struct Row {
            UiMode mode;
            bool edit, newJob, load, samples, duplicate, del, outlineShown, sliceOutlineShown;
        };
        // The models mode has to stay last: the task checks below start from its enabled actions,
        // and action 46 is expected back after the task, which this table grants in that mode
        // alone.
        const Row rows[] = {
            {UiModeSupports, true, false, false, false, false, false, true, true},
            {UiModeSlicePreview, false, false, true, false, false, false, false, false},
            {UiModeHoles, true, false, false, false, false, false, true, false},
            {UiModeModels, true, true, true, true, true, true, true, false},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(int(r.mode));
            ui->setUiMode(r.mode, nullptr);
            EXPECT_EQ(w.editMenu()->isEnabled(), r.edit);
            EXPECT_EQ(w.action(32)->isEnabled(), r.newJob);
            EXPECT_EQ(w.action(34)->isEnabled(), r.load);
            for (int id : {36, 37, 38})
                EXPECT_EQ(w.action(id)->isEnabled(), r.samples) << id;
            EXPECT_EQ(w.action(46)->isEnabled(), r.duplicate);
            EXPECT_EQ(w.action(47)->isEnabled(), r.del);
            EXPECT_EQ(w.action(58)->isVisible(), r.outlineShown);
            // A menu's own isVisible() tells whether it is popped up, so its entry in the parent
            // menu is read through menuAction().
            EXPECT_EQ(w.steepOverhangMenu()->menuAction()->isVisible(), r.outlineShown);
            EXPECT_EQ(w.action(59)->isVisible(), r.sliceOutlineShown);
            EXPECT_EQ(w.action(61)->isVisible(), r.sliceOutlineShown);
        }
        // A task leaves the model list, the preferences and quitting usable.
        w.onTaskStarted(nullptr);
        // The slots are called directly with a null task, so this covers the window's reaction
        // with no real task running. The edit menu was enabled by the last row, which makes its
        // being disabled here the doing of onTaskStarted.
        EXPECT_FALSE(w.editMenu()->isEnabled());
        for (int id : {32, 33, 34, 35, 36, 46, 47})
            EXPECT_FALSE(w.action(id)->isEnabled()) << id;
        for (int id : {40, 18, 41})
            EXPECT_TRUE(w.action(id)->isEnabled()) << id;
        w.onTaskStoped(nullptr);
        EXPECT_TRUE(w.action(46)->isEnabled());

        // Font size 2 restyles what is open and clamps the window to the screen.
        QLineEdit edit;
        // Shown before the font size changes, so that the new sheet has to reach a widget that
        // already exists.
        edit.show();
        w.showNormal();
        // Far enough right and down that the new minimum size overruns many screens: 900 + 1600
        // ends at 2500, so with 1920 pixels available the window must be moved left.
        w.move(900, 700);
        ui->setFontSize(FontSizeLarge, nullptr);
        EXPECT_TRUE(qApp->styleSheet().contains("QLineEdit,QTextEdit{") && qApp->styleSheet().contains("height:47px"));
        EXPECT_TRUE(qApp->styleSheet().endsWith("font-size:21px;}")) << qApp->styleSheet().right(80).toStdString();
        // Style sheet fonts are applied when a widget is polished; forcing that here makes font()
        // show the new size without waiting for a paint.
        edit.ensurePolished();
        EXPECT_EQ(edit.font().pixelSize(), 21);
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        // The title bar is taken off the available height, as the minimum size covers the window
        // without its frame. With 1920 x 1080 available and a bar of 24, ah is 1056 and the
        // minimum becomes 1600 x 1056.
        const int ah = avail.height() - w.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_EQ(w.minimumSize(), QSize(std::min(1600, avail.width()), std::min(1200, ah)));
        const QRect f = w.frameGeometry();
        EXPECT_GE(f.x(), 0);
        EXPECT_GE(f.y(), 0);
        // Either the right edge fits on the screen or the window starts at 0, the best place left
        // for one that is too wide. The height below follows the same rule.
        EXPECT_TRUE(f.x() + std::max(f.width(), w.minimumWidth()) <= avail.width() || f.x() == 0);
        EXPECT_TRUE(f.y() + std::max(f.height(), w.minimumHeight()) <= ah || f.y() == 0);
        ui->setFontSize(FontSizeSmall, nullptr);
        EXPECT_TRUE(w.close());
    };
    // The driver runs inside exec() and captures locals of this body by reference, so they must
    // outlive this call.
    EXPECT_EQ(run.exec(), 0);
}

// The parent half: it runs the child test above by its full name, so renaming one means changing
// this string too.
TEST(Program, MenusStyleAndSize)
{
    StartupChild child;
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.MenusStyleAndSize"));
}

// What the first show opens: the printer model choice on fresh or reset
// settings, the advertisements after it only on fresh ones, else at once;
// the warning about a refused profile after the choice, never over it.
PROGRAM_CHILD_TEST(ProgramChild, FirstShow)
{
    // Set by the parent test below to "fresh", "ordinary" or "reset"; the expectations branch on
    // it.
    const QString kind = qEnvironmentVariable("SV_START");
    bool choiceShown = false;
    bool adsBeforeChoiceClosed = false;
    QStringList boxesBeforeChoiceClosed;
    ProgramRun run;
    run.modelChoice = true;
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_NE(w.machineDlg(), nullptr);
        AdMgr* ads = Singleton<AdMgr>::instance();
        if (kind != "ordinary") {
            // The choice's own loop runs this driver.
            ASSERT_TRUE(waitUntil([&] { return w.machineDlg()->isVisible(); }));
            choiceShown = true;
            adsBeforeChoiceClosed = ads->isRunning();
            // Copied while the choice is still open. A warning shown over it would already be in
            // this list, which is expected to be empty after the run.
            boxesBeforeChoiceClosed = run.boxes;
            // The advertisements are checked straight after this call with no waiting, so a start
            // put off to a later event would fail the "fresh" case.
            w.machineDlg()->reject();
            // A closed choice starts them at once, or not at this start.
            EXPECT_EQ(ads->isRunning(), kind == "fresh");
        }
        // An ordinary start skips the block above, so this is where its advertisements are
        // awaited. After a reset none are due, and waiting would run into the time limit.
        if (kind != "reset") {
            ASSERT_TRUE(waitUntil([&] { return ads->isRunning(); }));
        }
        // Closing the window before the warning has appeared would leave run.boxes empty and fail
        // the count of one below.
        ASSERT_TRUE(waitUntil([&] { return !run.boxes.isEmpty(); }));
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    EXPECT_EQ(choiceShown, kind != "ordinary");
    EXPECT_FALSE(adsBeforeChoiceClosed);
    EXPECT_EQ(boxesBeforeChoiceClosed, QStringList());
    ASSERT_EQ(run.boxes.size(), 1);
    EXPECT_TRUE(run.boxes[0].startsWith("Warning|These profile files cannot be read")) << run.boxes[0].toStdString();
    EXPECT_TRUE(run.boxes[0].contains("/4_Bad.sprofile\n")) << run.boxes[0].toStdString();
}

TEST(Program, FirstShow)
{
    // One child serves all three starts, so they share a home directory and the settings left
    // there by the start before.
    StartupChild child;
    // Written once, before the first start. It stays in place, and each of the three starts is
    // expected to warn about it exactly once.
    ASSERT_TRUE(putFile(supportDirOf(child) + "/4_Bad.sprofile",
                        "machineId=4\nprofileName=Bad\n[profile]\ntipSize=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"));
    // The order matters: the first start finds no settings and leaves some behind, the second
    // finds them, and the third needs them there to alter their version.
    for (const char* kind : {"fresh", "ordinary", "reset"}) {
        SCOPED_TRACE(kind);
        if (QString(kind) == "reset") {
            // The object lives in this block alone, so its destructor writes the changed version
            // to disk before the child is started below.
            QSettings config(child.home() + "/.Sorrelvaunt/config", QSettings::IniFormat);
            ASSERT_TRUE(config.contains("version"));
            config.setValue("version", "0.0.1");
        }
        child.setEnv("SV_START", kind);
        EXPECT_TRUE(runSceneChild(child, "ProgramChild.FirstShow"));
    }
}

// Every Qt message reaches the log, a line each, but the shader linker's
// report of a link without errors.
TEST(ProgramLog, MessagesBecomeLinesButTheCleanShaderLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/log";
    // Text already buffered for stdout must go out before the descriptor is redirected, or it
    // would land in the log and break the exact comparison.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    FILE* log = std::fopen(QFile::encodeName(path).constData(), "w");
    // Asserted before the redirection, so that a failure here cannot leave stdout pointing
    // elsewhere. No check is made until stdout is restored, as its report would go into the log.
    ASSERT_NE(log, nullptr);
    ::dup2(::fileno(log), STDOUT_FILENO);
    const QMessageLogContext context;
    // This one, with the quotes around "No errors.", is dropped. The last message has the same
    // words without quotes and is kept, so four messages give three lines.
    onShowMsg(QtWarningMsg, context, "QGLShader::link: \"No errors.\"");
    onShowMsg(QtWarningMsg, context, "QGLShader::link: \"error C0000: syntax error\"");
    onShowMsg(QtDebugMsg, context, QString::fromUtf8("Modèle chargé"));
    onShowMsg(QtWarningMsg, context, "QGLShader::link: No errors.");
    // The lines may still sit in the stdio buffer; flushing after the restore would send them to
    // the old stdout and leave the file short.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::fclose(log);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("QGLShader::link: \"error C0000: syntax error\"\n"
                                      "Modèle chargé\n"
                                      "QGLShader::link: No errors.\n"));
}
