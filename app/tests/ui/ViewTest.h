#pragma once

// The 3D view's tests. Building the view builds the scene library (a
// singleton of the process) in the view's own OpenGL context, so every case
// runs in a child of its own on the X server (the suite runs under
// scripts/with-xvfb.sh): the view, 800 x 600, is shown and one frame drawn
// before the case starts; the scene front is shut down after it.
//
//   VIEW_TEST(GraphicsView, Name) { ... view() ... click(p) ... }
//
// VIEW_CHILD_TEST with runSceneChild gives a parent that reads the child's
// output.
//
// Mouse input goes to the viewport as QMouseEvents with their buttons and
// modifiers: QTest's mouseMove delivers no move to the scene and its
// double click only the double-click event.

#include "SceneChild.h"

#include "workspace/GraphicsScene.h"
#include "workspace/GraphicsView.h"
#include "workspace/ModelSubMenu.h"
#include "workspace/SupportEditDlg.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskBase.h"
#include "back/TaskMgr.h"
#include "back/WaitEvent.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QApplication>
#include <QGLWidget>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>

#include <climits>
#include <functional>

#include <gtest/gtest.h>

namespace viewtest {

using scenetest::addModels;
using scenetest::box;
using scenetest::gm;

inline graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }
inline UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
inline TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }

// A generous net against a lost event; no case waits on it when it works.
constexpr int kLimitMs = 60000;

// Pumps the GUI thread's events until the condition holds; false after the
// limit.
inline bool waitFor(const std::function<bool()>& condition, int ms = kLimitMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Holds the task thread busy until released.
class BusyTask : public TaskBase {
public:
    void run() override { m_release.waitTrue(ULONG_MAX); }
    void release() { m_release.set(true); }

private:
    WaitEvent m_release{false};
};

// Runs a BusyTask for one scope: the task thread is busy from the
// constructor until the end of the scope, which waits for it to stop.
class BusyScope {
public:
    BusyScope()
    {
        QObject::connect(&tasks(), &TaskMgr::taskStoped, &m_probe, [this] { m_stopped = true; });
        EXPECT_TRUE(tasks().doTask(&m_task));
        EXPECT_TRUE(tasks().isBusy());
    }
    ~BusyScope()
    {
        m_task.release();
        EXPECT_TRUE(waitFor([this] { return m_stopped; }));
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyTask m_task;
    QObject m_probe;
    bool m_stopped = false;
};

// Counts the runs of the two stand-in windows for one scope.
class RunCounter {
public:
    explicit RunCounter(std::function<void()> onSupportDlg = {}) : m_onSupportDlg(std::move(onSupportDlg))
    {
        m_menu = ModelSubMenu::setRunHook([this] { ++menuRuns; });
        m_dlg = SupportEditDlg::setRunHook([this] {
            ++dialogRuns;
            if (m_onSupportDlg)
                m_onSupportDlg();
        });
    }
    ~RunCounter()
    {
        ModelSubMenu::setRunHook(m_menu);
        SupportEditDlg::setRunHook(m_dlg);
    }
    RunCounter(const RunCounter&) = delete;
    RunCounter& operator=(const RunCounter&) = delete;

    int menuRuns = 0;
    int dialogRuns = 0;

private:
    std::function<void()> m_onSupportDlg;
    ModelSubMenu::RunHook m_menu;
    SupportEditDlg::RunHook m_dlg;
};

class ViewChildCase : public SceneChildCase {
protected:
    void SetUp() override
    {
        SceneChildCase::SetUp();
        if (HasFatalFailure())
            return;
        m_view = new GraphicsView();
        m_view->resize(800, 600);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view));
        // The navigation cube takes clicks only once drawn.
        frame();
    }

public:
    GraphicsView* view() const { return m_view; }
    GraphicsScene* gscene() const { return m_view->graphicsScene(); }
    QWidget* viewport() const { return m_view->viewport(); }

    // Draws one frame now, and lets what it queued run.
    void frame()
    {
        viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // The frame as drawn.
    QImage grabFrame()
    {
        frame();
        m_view->glWidget()->makeCurrent();
        return m_view->glWidget()->grabFrameBuffer();
    }

    // Support editing as the support panel enters it: the UI mode, then
    // the models' preparation (which lifts them), here on the GUI thread.
    void enterSupportEditing()
    {
        ui().setUiMode(UiModeSupports, nullptr);
        ASSERT_EQ(gm().prepareSupport(nullptr, nullptr, GraphicsScene::getSupportParam()), 0);
        frame();
    }

    // Supports stand on faces that look down: the camera looks up at the
    // model; where its box centre is then.
    QPoint fromBelow(const graph::ModelPtr& model)
    {
        gm().setBottomView();
        frame();
        return screenPos(model);
    }

    // Where the model's box centre is on the viewport (from the top left).
    static QPoint screenPos(const graph::ModelPtr& model)
    {
        int x = 0, y = 0;
        gm().getModelScreenPos(model, x, y);
        return {x, y};
    }

    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(viewport()->mapToGlobal(pos)), button, buttons, modifiers);
        QApplication::sendEvent(viewport(), &e);
    }
    void press(const QPoint& p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, p, b, b, m);
    }
    void release(const QPoint& p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    // A move with the buttons held (none: a hover).
    void moveTo(const QPoint& p, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held, m);
    }
    void click(const QPoint& p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        press(p, b, m);
        release(p, b, m);
    }
    // As Qt delivers one: press, release, double click, release.
    void doubleClick(const QPoint& p)
    {
        click(p);
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    // Press, steps of moves to the end, release there.
    void drag(const QPoint& from, const QPoint& to, Qt::MouseButton b = Qt::LeftButton,
              Qt::KeyboardModifiers m = Qt::NoModifier, int steps = 4)
    {
        press(from, b, m);
        for (int i = 1; i <= steps; ++i)
            moveTo(from + (to - from) * i / steps, b, m);
        release(to, b, m);
    }

private:
    GraphicsView* m_view = nullptr;
};

} // namespace viewtest

#define VIEW_CHILD_TEST(suite, name)                                                                            \
    GTEST_TEST_(suite, DISABLED_##name, viewtest::ViewChildCase,                                                \
                ::testing::internal::GetTypeId<viewtest::ViewChildCase>())

#define VIEW_TEST(suite, name)                                                                                  \
    TEST(suite, name)                                                                                           \
    {                                                                                                           \
        StartupChild child;                                                                                     \
        EXPECT_TRUE(runSceneChild(child, #suite "Child." #name));                                                \
    }                                                                                                           \
    VIEW_CHILD_TEST(suite##Child, name)
