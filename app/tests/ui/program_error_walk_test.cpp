// An out-of-memory error that escapes the program's event handling while a
// modal dialog is open: the dialog's loop returns as after Escape, the
// window goes, "Error" / "Out of memory!" is shown and the program ends
// with 0, whichever dialog it was.

#include "WalkKit.h"

#include "back/ConfigMgr.h"
#include "back/MainWndPtr.h"
#include "dialogs/MSelectDlg.h"
#include "print/PrintingDlg.h"
#include "workspace/OverlayMenu.h"

#include "kit/ImgLabelBtn.h"

#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <new>

using namespace programtest;

namespace {

const QString kSaveQuestion = QStringLiteral("Save changes before closing?");
const QString kBadTaskName = QStringLiteral("Task name is invalid, please check.");

// Runs `act` from a timer of the event loop once the window asked for is
// the modal one on screen: inside that window's own modal run, as any
// handler of the program runs.
void whenOpen(QObject* owner, std::function<bool(QWidget*)> isIt, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, isIt, act] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || !isIt(shown) || !shown->windowHandle() || !shown->windowHandle()->isExposed())
            return;
        timer->stop();
        act(shown);
    });
    timer->start();
}

template <class Dlg>
bool isA(QWidget* shown)
{
    return qobject_cast<Dlg*>(shown) != nullptr;
}

std::function<bool(QWidget*)> boxSaying(const QString& text)
{
    return [text](QWidget* shown) {
        auto* box = qobject_cast<MsgDlg*>(shown);
        return box && box->text() == text;
    };
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, ErrorWalkOutOfMemoryOverADialog)
{
    const QString kind = qEnvironmentVariable("SV_OPEN");
    ProgramRun run;
    int saves = 0;
    run.hooks.save = [&](const FileDlg::Request&) {
        ++saves;
        return FileDlg::SaveAnswer{};
    };
    run.answer = [&](MsgDlg& box) {
        walk::shotOfBox(box, "out-of-memory-" + kind);
        return 2;
    };
    // The boxes a case opens run their own modal loops, as without the
    // hook; the error's box answers through the hook again.
    MsgDlg::Hook hookWas;
    bool realBoxes = false;
    const auto openRealBoxes = [&] {
        hookWas = MsgDlg::setHook(nullptr);
        realBoxes = true;
    };
    QString openWas;
    const auto throwOver = [&](QWidget* shown) {
        openWas = shown->metaObject()->className();
        if (auto* box = qobject_cast<MsgDlg*>(shown))
            openWas += "|" + box->text();
        // The main window with the dialog over it.
        walk::shotOfWindow(MainWndPtr::s_ptr, "out-of-memory-over-" + kind);
        if (realBoxes)
            MsgDlg::setHook(hookWas);
        throw std::bad_alloc();
    };
    const auto openPrinting = [&](MainWindow& w) {
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 1 && idle(); }));
        // The typed-address mode, chosen on an earlier day: no scan.
        Singleton<ConfigMgr>::instance()->connectMode = 1;
        QTest::mouseClick(w.overlay()->printBtn()->button(), Qt::LeftButton);
    };
    QString expectedOpen;
    if (kind == "model-choice") {
        // Fresh settings: the choice opens on the first show.
        run.modelChoice = true;
        run.hooks.driver = [&](MainWindow& w) { whenOpen(&w, isA<MSelectDlg>, throwOver); };
        expectedOpen = "MSelectDlg";
    } else if (kind == "message-box") {
        // File > New Project with the loaded arch unsaved asks first.
        run.args = QStringList{archPath()};
        run.hooks.driver = [&](MainWindow& w) {
            ASSERT_TRUE(walk::waitFor([] { return modelCount() == 1 && idle(); }));
            openRealBoxes();
            whenOpen(&w, boxSaying(kSaveQuestion), throwOver);
            ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(32)));
            // The question ended unanswered: nothing saved, nothing cleared.
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(modelCount(), 1);
        };
        expectedOpen = "MsgDlg|" + kSaveQuestion;
    } else if (kind == "printing-dialog") {
        run.args = QStringList{archPath()};
        run.hooks.driver = [&](MainWindow& w) {
            whenOpen(&w, isA<PrintingDlg>, throwOver);
            openPrinting(w);
        };
        expectedOpen = "PrintingDlg";
    } else {
        // A box over the printing dialog: two modal loops, one inside the
        // other. Print Preview with the task name erased.
        ASSERT_EQ(kind, "box-over-printing-dialog");
        run.args = QStringList{archPath()};
        run.hooks.driver = [&](MainWindow& w) {
            whenOpen(&w, isA<PrintingDlg>, [&](QWidget* shown) {
                auto* d = static_cast<PrintingDlg*>(shown);
                QLineEdit* name = d->taskNameEdit();
                QTest::mouseClick(name, Qt::LeftButton);
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(name, Qt::Key_Backspace);
                ASSERT_TRUE(name->text().isEmpty());
                openRealBoxes();
                whenOpen(d, boxSaying(kBadTaskName), throwOver);
                QTest::mouseClick(d->previewBtn(), Qt::LeftButton);
            });
            openPrinting(w);
        };
        expectedOpen = "MsgDlg|" + kBadTaskName;
    }
    EXPECT_EQ(run.exec(), 0);
    EXPECT_EQ(openWas, expectedOpen);
    EXPECT_EQ(run.boxes, QStringList{"Error|Out of memory!"});
    EXPECT_EQ(saves, 0);
    walk::showLogOnFailure();
}

// The child ends by itself, neither by a signal nor by its time limit.
TEST(ErrorWalk, OutOfMemoryOverAModalDialog)
{
    for (const char* kind : {"model-choice", "message-box", "printing-dialog", "box-over-printing-dialog"}) {
        SCOPED_TRACE(kind);
        StartupChild child;
        child.setEnv("SV_OPEN", kind);
        EXPECT_TRUE(walk::run(child, "ProgramChild.ErrorWalkOutOfMemoryOverADialog"));
    }
}
