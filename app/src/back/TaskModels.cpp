/*
 * Empties a task's model list so that its references are dropped on the GUI thread, directly when
 * already there, otherwise through a queued call.
 */
#include "back/TaskModels.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

void releaseOnGuiThread(graph::ModelPtrs& models)
{
    if (models.empty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        models.clear();
        return;
    }
    graph::ModelPtrs held;
    // The caller's list is empty from here on, before the queued call runs.
    held.swap(models);
    QMetaObject::invokeMethod(
        app, [held = std::move(held)]() mutable { held.clear(); }, Qt::QueuedConnection);
}
