// The whole program, one child per case: start-up with its log, a document
// from the command line, the close during a save, the file-open event and
// the exception that escapes the event loop.

#include "HttpPeer.h"
#include "ProgramChild.h"

#include "dialogs/OnlineCfg.h"
#include "kit/FileDlg.h"

#include <QAction>
#include <QDir>
#include <QFileOpenEvent>
#include <QSettings>
#include <QTimer>

#include <new>
#include <thread>

using namespace programtest;

namespace {

const QString kSaving = "Saving in progress, are you sure you want to cancel?";
const QString kSaveChanges = "Save changes before closing?";
const QString kBusy = "Working on previous task, please wait...";

bool saved() { return idle() && !Singleton<GraphMgr>::instance()->isDirty(); }

QString envPath(const char* name) { return qEnvironmentVariable(name); }

// Loads the arch named on the command line, saves it as the project of
// SV_PROJECT and, with SV_CLOSE_ANSWER set, closes the window as soon as
// the save task runs, answering the question with it (0 Yes, 1 No); after
// Yes the unsaved scene's question is answered "Don't Save".
void saveArchAs(bool closeDuringSave)
{
    ProgramRun run;
    run.args = QStringList{archPath(), "--no-such-option", envPath("SV_NOT_A_DOCUMENT")};
    const int closeAnswer = qEnvironmentVariableIntValue("SV_CLOSE_ANSWER");
    TaskStartHold hold;
    run.answer = [&](MsgDlg& box) {
        if (box.text() == kSaveChanges && closeAnswer == 0)
            return 1;
        if (box.text() != kSaving)
            return 2;
        // No: the save goes on at once. Yes: it goes on once the cancel is
        // asked for, which comes after the box.
        if (closeAnswer == 0)
            QTimer::singleShot(0, [&hold] { hold.release(); });
        else
            hold.release();
        return closeAnswer;
    };
    const QString project = envPath("SV_PROJECT");
    run.hooks.save = [&](const FileDlg::Request&) { return FileDlg::SaveAnswer{project, QString()}; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        EXPECT_TRUE(w.windowTitle().endsWith("*")) << w.windowTitle().toStdString();
        hold.arm();
        w.action(35)->trigger();
        ASSERT_TRUE(hold.awaitStart()) << "the save task did not start";
        if (!closeDuringSave) {
            hold.release();
            ASSERT_TRUE(waitUntil(saved));
            EXPECT_TRUE(w.close());
            return;
        }
        const bool closed = w.close();
        if (closeAnswer == 0) {
            // The save stopped, the scene is still unsaved: asked, and closed.
            EXPECT_TRUE(closed);
            return;
        }
        // No: the window stays and the save goes on to its end.
        EXPECT_TRUE(w.isVisible());
        ASSERT_TRUE(waitUntil(saved));
        EXPECT_TRUE(QFile::exists(project));
        EXPECT_FALSE(closed);
        EXPECT_FALSE(w.windowTitle().endsWith("*"));
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    if (closeDuringSave && closeAnswer == 0)
        EXPECT_EQ(run.boxes, (QStringList{"Information|" + kSaving, "Information|" + kSaveChanges}));
    else if (closeDuringSave)
        EXPECT_EQ(run.boxes, QStringList{"Information|" + kSaving});
    else
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, SaveArchAs) { saveArchAs(false); }
PROGRAM_CHILD_TEST(ProgramChild, CloseDuringSave) { saveArchAs(true); }

TEST(Program, CloseDuringSaveAsksAndYesCancelsTheSave)
{
    // The undisturbed save, then one the close cancels after Yes, which
    // leaves the earlier project as it was, then one after No, which goes on:
    // the same project but for the save time (bytes 30 to 46).
    struct Case {
        const char* childCase;
        const char* answer;
    };
    const Case cases[] = {{"ProgramChild.SaveArchAs", "2"},
                          {"ProgramChild.CloseDuringSave", "0"},
                          {"ProgramChild.CloseDuringSave", "1"}};
    QByteArray reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.childCase) + " answering " + c.answer);
        StartupChild child;
        const QString project = child.root() + "/arch.wtp";
        const QString notes = child.root() + "/notes.txt";
        QFile n(notes);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("not a model\n");
        n.close();
        // A log left by an earlier run is emptied.
        const QString logDir = child.runtime() + "/.Sorrelvaunt";
        ASSERT_TRUE(QDir().mkpath(logDir));
        QFile::setPermissions(logDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile stale(logDir + "/ui.log");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("a stale line\n");
        stale.close();
        child.setEnv("SV_PROJECT", project);
        child.setEnv("SV_NOT_A_DOCUMENT", notes);
        child.setEnv("SV_CLOSE_ANSWER", c.answer);
        const bool cancelled = QByteArray(c.childCase).endsWith("CloseDuringSave") && QByteArray(c.answer) == "0";
        if (cancelled) {
            QFile earlier(project);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier project");
        }
        ASSERT_TRUE(runSceneChild(child, c.childCase));

        QFile log(logDir + "/ui.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray logText = log.readAll();
        EXPECT_TRUE(logText.startsWith("Sorrelvaunt version 2.2.4\n")) << logText.left(200).constData();
        EXPECT_FALSE(logText.contains("stale"));

        QSettings config(child.home() + "/.Sorrelvaunt/config", QSettings::IniFormat);
        EXPECT_TRUE(config.childGroups().contains("history")) << config.childGroups().join(",").toStdString();

        QFile saved(project);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        QByteArray bytes = saved.readAll();
        if (cancelled) {
            EXPECT_EQ(bytes, QByteArray("an earlier project"));
            EXPECT_EQ(QDir(child.root()).entryList({".arch.wtp*"}, QDir::Files | QDir::Hidden), QStringList())
                << "no temporary left";
            continue;
        }
        ASSERT_GT(bytes.size(), 47);
        bytes.replace(30, 17, QByteArray(17, '\0'));
        if (reference.isEmpty())
            reference = bytes;
        else
            EXPECT_TRUE(bytes == reference) << "the project differs from the undisturbed save";
    }
}

// A file-open event loads its file; one that comes during a task is
// refused with the busy message.
PROGRAM_CHILD_TEST(ProgramChild, FileOpenEvent)
{
    ProgramRun run;
    run.answer = [](MsgDlg& box) { return box.buttonTexts().size() == 3 ? 1 : 2; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil(idle));
        // The load is held at its start, so the second event surely comes
        // during it.
        TaskStartHold hold;
        hold.arm();
        QFileOpenEvent first(archPath());
        QCoreApplication::sendEvent(qApp, &first);
        ASSERT_TRUE(hold.awaitStart());
        QFileOpenEvent second(archPath());
        QCoreApplication::sendEvent(qApp, &second);
        hold.release();
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    ASSERT_GE(run.boxes.size(), 1);
    EXPECT_EQ(run.boxes.front(), "Information|" + kBusy);
    // The unsaved arch asks at the close; No lets it go.
    EXPECT_EQ(run.boxes.value(1), "Information|Save changes before closing?");
}

TEST(Program, FileOpenEvent)
{
    StartupChild child;
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.FileOpenEvent"));
}

// With every reply of the online services held, a close and an escaping
// out-of-memory error both end the program at once, exit code 0.
PROGRAM_CHILD_TEST(ProgramChild, EndsWhileRepliesAreHeld)
{
    OnlineCfg cfg = OnlineCfg::fromBuild();
    cfg.primaryBase = envPath("SV_BASE");
    cfg.alternativeBase = QString();
    OnlineCfg::set(cfg);
    const bool throwing = qEnvironmentVariableIntValue("SV_THROW") == 1;
    ProgramRun run;
    run.hooks.driver = [&](MainWindow& w) {
        // The parent marks the first held request.
        ASSERT_TRUE(waitUntil([] { return QFile::exists(envPath("SV_HELD_MARK")); }));
        if (throwing)
            throw std::bad_alloc();
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    if (throwing)
        EXPECT_EQ(run.boxes, QStringList{"Error|Out of memory!"});
    else
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();
}

TEST(Program, EndsWhileRepliesAreHeld)
{
    for (const char* throwing : {"0", "1"}) {
        SCOPED_TRACE(std::string("throwing ") + throwing);
        HttpPeer peer;
        peer.route(HttpPeer::path("hello"), HttpPeer::held());
        StartupChild child;
        const QString mark = child.root() + "/held";
        child.setEnv("SV_BASE", peer.base());
        child.setEnv("SV_HELD_MARK", mark);
        child.setEnv("SV_THROW", throwing);
        std::thread marker([&] {
            if (peer.awaitHits(HttpPeer::path("hello"), 1, kWaitMs)) {
                QFile f(mark);
                f.open(QIODevice::WriteOnly);
            }
        });
        EXPECT_TRUE(runSceneChild(child, "ProgramChild.EndsWhileRepliesAreHeld"));
        marker.join();
    }
}
