/*
 * Provides the OpenGL contexts for tests: one lasting 2.1 compatibility context for the calling
 * thread, and a short-lived one sharing its objects for work on another thread. The second needs
 * the first to be current.
 */
#include "GlContext.h"

#include <thread>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

bool makeGlContextCurrent()
{
    static int argc = 1;
    static char name[] = "graph_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application per process, so an existing one is reused.
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;

    static QOpenGLContext* context = nullptr;
    static QOffscreenSurface* surface = nullptr;
    if (!context) {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        surface = new QOffscreenSurface();
        surface->setFormat(format);
        surface->create();
        context = new QOpenGLContext();
        context->setFormat(format);
        if (!context->create()) {
            return false;
        }
    }
    return context->makeCurrent(surface);
}

bool runOnSharedContextThread(const std::function<void()>& work)
{
    QOpenGLContext* main = QOpenGLContext::currentContext();
    if (!main) {
        return false;
    }
    // Created on the calling thread because Qt wants offscreen surfaces created on the GUI thread.
    QOffscreenSurface surface;
    surface.setFormat(main->format());
    surface.create();
    bool current = false;
    std::thread worker([&] {
        // Built inside the worker, since a context can be made current only on the thread it
        // belongs to.
        QOpenGLContext context;
        context.setFormat(main->format());
        context.setShareContext(main);
        if (context.create() && context.makeCurrent(&surface)) {
            current = true;
            work();
            context.doneCurrent();
        }
    });
    // Joining before the return makes the flag readable and keeps the captured locals alive while
    // the worker uses them.
    worker.join();
    return current;
}
