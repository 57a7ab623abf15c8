// The Qt context classes bring their own OpenGL header: no GLEW here.
#include "SharingContexts.h"

#include <atomic>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

namespace graph {

// The lambda given to each helper thread holds job and ran by reference, so no path may leave this
// function while a started thread still runs.
int runOnSharingContexts(int helpers, const std::function<void()>& job)
{
    QOpenGLContext* main = QOpenGLContext::currentContext();
    QCoreApplication* app = QCoreApplication::instance();
    // Nothing can be shared without a current context, and window system surfaces belong to the
    // GUI thread; in these cases the caller does the whole job alone.
    if (helpers <= 0 || !main || !app || QThread::currentThread() != app->thread()) {
        job();
        return 0;
    }
    // Surfaces and contexts are made here, on the GUI thread, and each
    // context goes to its thread and comes back to be deleted.
    struct Helper {
        std::unique_ptr<QOffscreenSurface> surface;
        std::unique_ptr<QOpenGLContext> context;
        QThread* thread = nullptr;
    };
    std::vector<Helper> made(static_cast<size_t>(helpers));
    std::atomic<int> ran{0};
    for (Helper& h : made) {
        h.surface = std::make_unique<QOffscreenSurface>();
        h.surface->setFormat(main->format());
        h.surface->create();
        h.context = std::make_unique<QOpenGLContext>();
        h.context->setFormat(main->format());
        h.context->setShareContext(main);
        // A context can be created and still fail to share, so sharing is asked for separately. A
        // helper dropped here keeps a null thread, which the final loop skips.
        if (!h.surface->isValid() || !h.context->create() || !QOpenGLContext::areSharing(h.context.get(), main)) {
            h.context.reset();
            continue;
        }
        QOpenGLContext* context = h.context.get();
        QOffscreenSurface* surface = h.surface.get();
        h.thread = QThread::create([context, surface, app, &job, &ran] {
            if (context->makeCurrent(surface)) {
                job();
                // Objects built here are used from other contexts afterwards, so their commands
                // must be complete first.
                context->functions()->glFinish();
                context->doneCurrent();
                ++ran;
            }
            // Qt lets an object be moved away only by the thread it lives in, so this runs even
            // when makeCurrent failed.
            context->moveToThread(app->thread());
        });
        context->moveToThread(h.thread);
        h.thread->start();
    }
    job();
    for (Helper& h : made) {
        if (h.thread) {
            h.thread->wait();
            delete h.thread;
        }
    }
    return ran.load();
}

} // namespace graph
