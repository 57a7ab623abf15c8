// The whole program, one child per walk: long tasks cancelled from the
// status bar while they run (a slice with its engine, a load, a repair, a
// support generation, a layout, a save), and the end of the label mode,
// whose merge runs on the task thread. Nothing waits on time: a task is held
// in one of its own progress reports, and the slice's engine is stopped
// (SIGSTOP) the moment it runs, so Cancel surely comes while each runs.

#include "FlowTest.h"
#include "ProgramChild.h"
#include "Shots.h"

#include "back/ConfigMgr.h"
#include "back/TaskGenSupport.h"
#include "back/TaskLayout.h"
#include "back/TaskLoadFile.h"
#include "back/TaskMergeLabels.h"
#include "back/TaskRepairModel.h"
#include "back/TaskSaveFile.h"
#include "back/UiStateMgr.h"
#include "engine/Caller.h"
#include "flows/SliceDlgAid.h"
#include "kit/FileDlg.h"
#include "kit/ImgLabelBtn.h"
#include "kit/ImgPushBtn.h"
#include "print/PrintingDlg.h"
#include "workspace/GraphicsView.h"
#include "workspace/LayoutWgt.h"
#include "workspace/OverlayMenu.h"
#include "workspace/StatusBar.h"
#include "workspace/SupportWgt.h"
#include "workspace/ToolWgt.h"

#include "graph/FontModel.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <zrmesh/HalfEdgeMesh.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QVector3D>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <functional>

using namespace programtest;

namespace {

GraphMgr& gm() { return *Singleton<GraphMgr>::instance(); }
TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }

// Holds the first progress report, from `from` percent on, of the next task
// the filter takes, on the task thread, until released: the task is inside
// its work then, so what the walk does meanwhile comes during it.
class ReportHold {
public:
    ReportHold(std::function<bool(TaskBase*)> which, int from)
    {
        m_connection = QObject::connect(
            &tasks(), &TaskMgr::taskUpdated, &tasks(),
            [this, which, from](TaskBase* task, const TaskStatus& status) {
                if (m_taken || status.progress < from || !which(task))
                    return;
                m_taken = true;
                m_held.release();
                m_gate.acquire();
            },
            Qt::DirectConnection);
    }
    ~ReportHold()
    {
        release();
        QObject::disconnect(m_connection);
    }
    bool awaitHeld() { return m_held.tryAcquire(1, kWaitMs); }
    void release()
    {
        if (!m_released.exchange(true))
            m_gate.release();
    }

private:
    std::atomic<bool> m_taken{false};
    std::atomic<bool> m_released{false};
    QSemaphore m_held, m_gate;
    QMetaObject::Connection m_connection;
};

template <class T>
std::function<bool(TaskBase*)> taskOf()
{
    return [](TaskBase* t) { return dynamic_cast<T*>(t) != nullptr; };
}

// Records how each task ended and which ran.
struct Outcomes {
    Outcomes()
    {
        QObject::connect(&tasks(), &TaskMgr::taskStarted, &probe,
                         [this](TaskBase* t) { started << t->metaObject()->className(); });
        QObject::connect(&tasks(), &TaskMgr::taskAborted, &probe, [this](TaskBase*) { ended << "aborted"; });
        QObject::connect(&tasks(), &TaskMgr::taskErrored, &probe,
                         [this](TaskBase*, const TaskError&) { ended << "errored"; });
        QObject::connect(&tasks(), &TaskMgr::taskFinished, &probe, [this](TaskBase*) { ended << "finished"; });
    }
    QObject probe;
    QStringList started;
    QStringList ended;
};

StatusBar& statusBar(MainWindow& w) { return *w.overlay()->statusBar(); }

bool atRest(MainWindow& w)
{
    return idle() && statusBar(w).abortBtn()->isHidden() && statusBar(w).progressBar()->isHidden();
}

// The status bar's Cancel, pressed once it shows.
void pressCancel(MainWindow& w)
{
    QPushButton* cancel = statusBar(w).abortBtn();
    ASSERT_TRUE(waitUntil([&] { return cancel->isVisible(); })) << "no Cancel while the task runs";
    QTest::mouseClick(cancel, Qt::LeftButton);
}

graph::MeshModelPtr firstModel()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    return models.empty() ? nullptr : std::dynamic_pointer_cast<graph::MeshModel>(models.front());
}

using flowtest::bytesOf;
using flowtest::writeBytes;

// Clicks the printing dialog's button once the dialog runs (it runs modal).
void whenPrintingDlgShows(const std::function<QAbstractButton*(PrintingDlg&)>& which)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, which] {
        auto* dlg = qobject_cast<PrintingDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || !which(*dlg)->isEnabled())
            return;
        poll->stop();
        poll->deleteLater();
        QTest::mouseClick(which(*dlg), Qt::LeftButton);
    });
    poll->start();
}

// The engine, stopped the moment it runs: it is surely still running when
// Cancel comes, and only a kill ends it.
struct EngineStop {
    EngineStop()
    {
        previous = engine::Caller::setStartedHook([this](qint64 id) {
            ::kill(pid_t(id), SIGSTOP);
            pid = id;
        });
    }
    ~EngineStop() { engine::Caller::setStartedHook(previous); }
    std::atomic<qint64> pid{0};
    engine::Caller::StartedHook previous;
};

bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH; }

const QString kSliceQuestion = "Information|Slicing in progress, are you sure you want to cancel?";

} // namespace

// A print task saved once, the scene laid out again (which discards the
// slice), then saved again under the same name: Cancel while the engine
// runs asks at once; Yes kills the engine, and nothing is exported or shown:
// the earlier slice file is as it was, no slice is kept.
PROGRAM_CHILD_TEST(ProgramChild, SliceCancelledWhileTheEngineRuns)
{
    const QString job = qEnvironmentVariable("SV_JOB");
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg& box) { return box.text().contains("save", Qt::CaseInsensitive) ? 1 : 0; };
    run.hooks.save = [&](const FileDlg::Request&) { return FileDlg::SaveAnswer{job, QString()}; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        OverlayMenu& menu = *w.overlay();
        SliceDlgAid& aid = *Singleton<SliceDlgAid>::instance();

        whenPrintingDlgShows([](PrintingDlg& d) { return d.saveBtn(); });
        menu.printBtn()->button()->click();
        ASSERT_TRUE(waitUntil([&] { return idle() && QFile::exists(job); })) << "the first save";
        const QByteArray earlier = bytesOf(job);
        ASSERT_GT(earlier.size(), 28);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<PrintingDlg*>(top); d && d->isVisible())
                QTest::keyClick(d, Qt::Key_Escape);
        }

        menu.layoutBtn()->button()->click();
        QTest::mouseClick(menu.layoutWgt()->layoutButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return idle() && !aid.isTmpSliceFileValid(); })) << "an edit drops the slice";

        EngineStop engine;
        Outcomes outcomes;
        whenPrintingDlgShows([](PrintingDlg& d) { return d.saveBtn(); });
        menu.printBtn()->button()->click();
        ASSERT_TRUE(waitUntil([&] { return engine.pid != 0; })) << "the engine did not start";
        EXPECT_FALSE(processGone(engine.pid));
        const int boxesBefore = run.boxes.size();
        pressCancel(w);
        // The question came at once and Yes returns once the slice stopped.
        EXPECT_EQ(run.boxes.mid(boxesBefore), QStringList{kSliceQuestion});
        EXPECT_TRUE(idle());
        EXPECT_TRUE(processGone(engine.pid)) << "the engine still runs";
        ASSERT_TRUE(waitUntil([&] { return atRest(w) && outcomes.ended.size() == 1; }));
        EXPECT_EQ(outcomes.ended, QStringList{"aborted"});
        EXPECT_EQ(outcomes.started, QStringList{"TaskSlice"}) << "no preview or export followed";
        EXPECT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), UiModeModels);
        EXPECT_FALSE(aid.isTmpSliceFileValid());
        EXPECT_FALSE(QFile::exists(SliceDlgAid::tmpSlicePath()));
        EXPECT_EQ(bytesOf(job), earlier) << "the earlier slice file changed";
        EXPECT_EQ(run.boxes.size(), boxesBefore + 1) << run.boxes.join("\n").toStdString();
        saveShot(&w, "TaskCancelWalk-slice-cancelled");
        w.close();
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(TaskCancelWalk, SliceCancelledWhileTheEngineRuns)
{
    StartupChild child;
    child.setEnv("SV_JOB", child.home() + "/arch.svgx");
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.SliceCancelledWhileTheEngineRuns"));
    // Nothing of the stopped slice is left beside the job.
    EXPECT_EQ(QDir(child.home()).entryList({"arch.svgx*"}, QDir::Files | QDir::Hidden), QStringList{"arch.svgx"});
}

// File > Load File, cancelled while the reader reads: the scene is as it was
// (empty, unedited). The same file then loads whole.
PROGRAM_CHILD_TEST(ProgramChild, LoadCancelledWhileItReads)
{
    ProgramRun run;
    run.hooks.open = [](const FileDlg::Request&) { return QStringList{archPath()}; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil(idle));
        Outcomes outcomes;
        {
            ReportHold hold(taskOf<TaskLoadFile>(), 1);
            w.action(34)->trigger();
            ASSERT_TRUE(hold.awaitHeld()) << "the load did not report";
            pressCancel(w);
            hold.release();
            ASSERT_TRUE(waitUntil([&] { return atRest(w) && outcomes.ended.size() == 1; }));
        }
        EXPECT_EQ(outcomes.ended, QStringList{"aborted"});
        QCoreApplication::processEvents();
        EXPECT_EQ(modelCount(), 0);
        EXPECT_FALSE(gm().isDirty());
        EXPECT_FALSE(gm().canUndoEdit());
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();
        saveShot(&w, "TaskCancelWalk-load-cancelled");

        w.action(34)->trigger();
        // The task's end is told after its busy flag falls.
        ASSERT_TRUE(waitUntil([&] { return modelCount() == 1 && idle() && outcomes.ended.size() == 2; }));
        EXPECT_EQ(outcomes.ended.last(), "finished");
        w.close();
    };
    run.answer = [](MsgDlg& box) { return box.text().contains("save", Qt::CaseInsensitive) ? 1 : 0; };
    EXPECT_EQ(run.exec(), 0);
}

TEST(TaskCancelWalk, LoadCancelledWhileItReads)
{
    StartupChild child;
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.LoadCancelledWhileItReads"));
}

// A repair, a support generation, a layout and a mesh save, each cancelled
// from the status bar in the middle of its work: none changes the scene or
// the earlier file, only the save asks first, and the scene takes the next
// task.
PROGRAM_CHILD_TEST(ProgramChild, EditsCancelledInTheirWork)
{
    const QString faulty = qEnvironmentVariable("SV_FAULTY");
    const QString mesh = qEnvironmentVariable("SV_MESH");
    ProgramRun run;
    run.args = QStringList{faulty};
    // A cancelled save is asked about and awaited: the held save goes on
    // once Yes has asked for the cancel.
    ReportHold* held = nullptr;
    run.answer = [&](MsgDlg& box) {
        if (box.text() == "Saving in progress, are you sure you want to cancel?")
            QTimer::singleShot(0, [&held] { held->release(); });
        return box.text().contains("save", Qt::CaseInsensitive) ? 1 : 0;
    };
    run.hooks.save = [&](const FileDlg::Request&) { return FileDlg::SaveAnswer{mesh, QString()}; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        OverlayMenu& menu = *w.overlay();
        const graph::MeshModelPtr model = firstModel();
        ASSERT_TRUE(model);
        ASSERT_TRUE(gm().isModelError(model)) << "the fixture has a hole";
        const std::shared_ptr<zrmesh::Mesh> before = model->getModelMesh();
        QVector3D lo0, hi0;
        gm().getModelAabb(lo0, hi0, true);
        ASSERT_TRUE(writeBytes(mesh, "an earlier mesh file"));
        int boxes = run.boxes.size();

        struct Case {
            const char* name;
            std::function<bool(TaskBase*)> task;
            std::function<void()> start;
        };
        const Case cases[] = {
            {"repair", taskOf<TaskRepairModel>(), [&] { w.action(52)->trigger(); }},
            {"supports", taskOf<TaskGenSupport>(),
             [&] {
                 gm().pickAll();
                 menu.supportBtn()->button()->click();
                 QTest::mouseClick(menu.supportWgt()->generateBtn(), Qt::LeftButton);
             }},
            {"layout", taskOf<TaskLayout>(),
             [&] {
                 menu.layoutBtn()->button()->click();
                 QTest::mouseClick(menu.layoutWgt()->layoutButton(), Qt::LeftButton);
             }},
            {"save", taskOf<TaskSaveFile>(), [&] { w.action(35)->trigger(); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Outcomes outcomes;
            {
                ReportHold hold(c.task, 1);
                held = &hold;
                c.start();
                ASSERT_TRUE(hold.awaitHeld()) << "the task did not report from its work";
                pressCancel(w);
                hold.release();
                ASSERT_TRUE(waitUntil([&] { return atRest(w) && outcomes.ended.size() == 1; }));
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(outcomes.ended, QStringList{"aborted"});
            EXPECT_EQ(modelCount(), 1);
            EXPECT_EQ(firstModel(), model);
            EXPECT_EQ(model->getModelMesh(), before) << "the mesh was replaced";
            EXPECT_TRUE(gm().isModelError(model));
            EXPECT_EQ(gm().getModelSupportCnt(), 0);
            QVector3D lo, hi;
            gm().getModelAabb(lo, hi, true);
            EXPECT_EQ(lo, lo0);
            EXPECT_EQ(hi, hi0);
            EXPECT_EQ(bytesOf(mesh), QByteArray("an earlier mesh file"));
            EXPECT_EQ(QDir(QFileInfo(mesh).path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
            const QStringList asked = run.boxes.mid(boxes);
            boxes = run.boxes.size();
            if (QByteArray(c.name) == "save")
                EXPECT_EQ(asked, QStringList{"Information|Saving in progress, are you sure you want to cancel?"});
            else
                EXPECT_TRUE(asked.isEmpty()) << asked.join("\n").toStdString();
            if (QByteArray(c.name) == "supports")
                saveShot(&w, "TaskCancelWalk-supports-cancelled");
            Singleton<UiStateMgr>::instance()->setUiMode(UiModeModels, nullptr);
        }
        // Nothing stays broken: each runs to its end now.
        w.action(52)->trigger();
        ASSERT_TRUE(waitUntil([&] { return idle() && !gm().isModelError(model); }));
        gm().pickAll();
        menu.supportBtn()->button()->click();
        QTest::mouseClick(menu.supportWgt()->generateBtn(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return idle() && gm().getModelSupportCnt() > 0; }));
        Outcomes outcomes;
        menu.layoutBtn()->button()->click();
        QTest::mouseClick(menu.layoutWgt()->layoutButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return idle() && outcomes.ended.size() == 1; }));
        EXPECT_EQ(outcomes.ended, QStringList{"finished"});
        w.close();
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(TaskCancelWalk, EditsCancelledInTheirWork)
{
    StartupChild child;
    // The arch with its last face left out: a hole for the repair.
    QByteArray stl = bytesOf(archPath());
    ASSERT_GT(stl.size(), 84 + 50);
    quint32 faces = 0;
    std::memcpy(&faces, stl.constData() + 80, 4);
    --faces;
    std::memcpy(stl.data() + 80, &faces, 4);
    stl.chop(50);
    const QString faulty = child.home() + "/open-arch.stl";
    ASSERT_TRUE(writeBytes(faulty, stl));
    child.setEnv("SV_FAULTY", faulty);
    child.setEnv("SV_MESH", child.home() + "/out/arch.stl");
    ASSERT_TRUE(QDir().mkpath(child.home() + "/out"));
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.EditsCancelledInTheirWork"));
}

// A label placed in the label mode; leaving the mode merges it into the
// model on the task thread (its progress shows), and Edit > Undo takes the
// whole visit back.
PROGRAM_CHILD_TEST(ProgramChild, LabelModeEndMergesOnTheTaskThread)
{
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg& box) { return box.text().contains("save", Qt::CaseInsensitive) ? 1 : 0; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        // The arch is small: the GUI thread would merge it itself.
        GraphMgr::setOffThreadLabelFaces(0);
        CfgFontModel& cfg = Singleton<ConfigMgr>::instance()->fontModel;
        cfg.content = "A12";
        cfg.fontHeight = 3.0f;
        cfg.reliefHeight = 0.5f;
        const graph::MeshModelPtr model = firstModel();
        const size_t faces = model->getModelMesh()->faceCount();
        OverlayMenu& menu = *w.overlay();
        gm().pickAll();
        menu.toolBtn()->button()->click();
        QTest::mouseClick(menu.toolWgt()->labelToggle(), Qt::LeftButton);
        ASSERT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), UiModeLabels);
        gm().setFrontView();
        QWidget* viewport = w.view()->viewport();
        viewport->repaint();
        int x = 0, y = 0;
        gm().getModelScreenPos(model, x, y);
        graph::Scene* scene = graph::Singleton<graph::Scene>::instance();
        QPoint at;
        for (int dy = 0; dy < 200 && at.isNull(); dy += 3) {
            for (const int sign : {1, -1}) {
                const QPoint p(x, y + sign * dy);
                QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                if (scene->previewFontModel() && scene->previewFontModel()->model()) {
                    at = p;
                    break;
                }
            }
        }
        ASSERT_FALSE(at.isNull()) << "no point on the model";
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        ASSERT_EQ(model->fontModels().size(), 1u) << "the label was not placed";
        saveShot(&w, "TaskCancelWalk-label-placed");

        Outcomes outcomes;
        // The status bar took the start before this (it listens first).
        QString progress;
        QObject::connect(&tasks(), &TaskMgr::taskStarted, &outcomes.probe, [&](TaskBase*) {
            if (statusBar(w).progressBar()->isVisible())
                progress = statusBar(w).progressBar()->format();
        });
        QTest::mouseClick(menu.toolWgt()->labelToggle(), Qt::LeftButton);
        EXPECT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), UiModeModels);
        EXPECT_EQ(outcomes.started, QStringList{"TaskMergeLabels"});
        EXPECT_EQ(progress, "Label Model") << "the merge showed no progress";
        EXPECT_TRUE(model->fontModels().empty());
        EXPECT_GT(model->getModelMesh()->faceCount(), faces) << "the label is not in the mesh";
        EXPECT_NE(model->meshCheckState(), 0) << "the verdict came with the merge";
        // The verdict and its counts are the load's test of the new mesh.
        const std::shared_ptr<zrmesh::Mesh> merged = model->getModelMesh();
        const graph::MeshFaults own =
            graph::countEdgeFaults(zrmesh::HalfEdgeMesh(merged->m_vertices, merged->m_indices));
        ASSERT_NE(model->meshFaults(), nullptr) << "the merge's counts were not kept";
        EXPECT_EQ(model->meshFaults()->openEdges, own.openEdges);
        EXPECT_EQ(model->meshFaults()->wrongEdges, own.wrongEdges);
        EXPECT_EQ(model->meshCheckState(), own.any() ? 1 : 2);
        ASSERT_TRUE(waitUntil([&] { return atRest(w); }));
        saveShot(&w, "TaskCancelWalk-label-merged");
        w.action(42)->trigger();
        EXPECT_EQ(model->getModelMesh()->faceCount(), faces) << "one undo takes the visit back";
        w.close();
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(LabelWalk, LabelModeEndMergesOnTheTaskThread)
{
    StartupChild child;
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.LabelModeEndMergesOnTheTaskThread"));
}
