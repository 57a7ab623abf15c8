// The Qt context classes bring their own OpenGL header: no GLEW here.
#include <memory>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "SlcFixtures.h"
#include "draw_Target.h"
#include "graph/RenderSlcData.h"

using graph::RenderSlcData;
using testslc::square;
using testslc::stack;

namespace {

// Builds slice render data on a second thread, in an OpenGL context that shares objects with the
// current one, then draws it on the first context and reads pixels back. The order matters: create
// the sharing context, move it to the worker, build, finish and release there, then make the first
// context current again before drawing.
bool lit(const drawtest::Pixel& p)
{
    return p[0] > 128;
}

} // namespace

// The loading task builds the renderer on its own thread, with a context
// that shares the view's objects; the view then draws it.
TEST(RenderSlcDataThreadGl, BuiltOnASharingWorkerDrawnOnTheMainContext)
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    QOpenGLContext* main = QOpenGLContext::currentContext();
    ASSERT_NE(main, nullptr);
    QOffscreenSurface surface;
    surface.setFormat(main->format());
    // Qt wants an offscreen surface created on the GUI thread, so this happens before the worker
    // starts.
    surface.create();
    QOpenGLContext worker;
    worker.setFormat(main->format());
    worker.setShareContext(main);
    ASSERT_TRUE(worker.create());
    ASSERT_TRUE(QOpenGLContext::areSharing(&worker, main));

    std::unique_ptr<RenderSlcData> built;
    bool current = false;
    QThread* thread = QThread::create([&] {
        current = worker.makeCurrent(&surface);
        if (current) {
            built = std::make_unique<RenderSlcData>(stack({square(-4, -4, 4, 4)}, 5, 0.0f, 0.5f));
            // The display lists must be complete before another context uses them.
            glFinish();
            worker.doneCurrent();
        }
        // A QObject can only be pushed away from the thread it lives in, so the worker itself
        // hands the context back.
        worker.moveToThread(QCoreApplication::instance()->thread());
    });
    worker.moveToThread(thread);
    thread->start();
    thread->wait();
    delete thread;
    ASSERT_TRUE(current);
    ASSERT_TRUE(built);
    ASSERT_TRUE(makeGlContextCurrent());
    ASSERT_FALSE(built->displayLists().empty());
    EXPECT_TRUE(glIsList(built->displayLists().front()));

    drawtest::Target target(64, 64);
    target.clear(graph::Color(0, 0, 0, 1));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    built->render();
    // The square spans -4 to 4 in a window of -8 to 8, so it covers about pixels 16 to 48 of 64.
    EXPECT_TRUE(lit(target.pixel(32, 32)));
    EXPECT_FALSE(lit(target.pixel(4, 4)));
    EXPECT_EQ(built->displayLists().size(), 1u) << "drawn from the worker's lists, not rebuilt";
    testing::internal::CaptureStdout();
    built.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Destory RenderSlcData\n");
}
