#include "back/TaskMgr.h"

#include "back/TextMgr.h"

#include "graph/PublicFunc.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <climits>
#include <exception>
#include <new>

namespace {

void registerTaskTypes()
{
    qRegisterMetaType<TaskError>("TaskError");
    qRegisterMetaType<TaskStatus>("TaskStatus");
    qRegisterMetaType<TaskBase*>("TaskBase*");
}

// A text of the table for an error; when even that fails (no memory left)
// the error keeps its code with an empty text.
QString errorText(TextId id, const char* fallback)
{
    try {
        return tryTs(id, fallback);
    } catch (...) {
        return QString();
    }
}

} // namespace

TaskMgr::TaskMgr()
{
    // Windows may connect to the signals before the thread is started.
    registerTaskTypes();
}

TaskMgr::~TaskMgr()
{
    if (isRunning())
        exit(-1);
    delete m_context;
    delete m_surface;
}

void TaskMgr::init(QOpenGLContext* viewContext)
{
    // Once only: after exit the busy flag stays set, and a thread started
    // then would find it set with no task.
    if (isRunning() || isFinished() || m_quit)
        return;
    registerTaskTypes();
    // The slots then run on the task thread, directly from the task's signals.
    moveToThread(this);
    if (viewContext) {
        // Made here: a surface belongs to the GUI thread, and the context is
        // handed to the task thread once made.
        m_surface = new QOffscreenSurface();
        m_surface->setFormat(viewContext->format());
        m_surface->create();
        m_context = new QOpenGLContext();
        m_context->setFormat(viewContext->format());
        m_context->setShareContext(viewContext);
        if (m_context->create()) {
            m_context->moveToThread(this);
            start(QThread::InheritPriority);
            if (isRunning())
                m_contextReady.waitTrue(ULONG_MAX);
            return;
        }
        graph::PublicFunc::printLog("TaskMgr.cpp", __LINE__, "cannot make the task thread's OpenGL context\n");
        delete m_context;
        m_context = nullptr;
    }
    start(QThread::InheritPriority);
}

bool TaskMgr::doTask(TaskBase* task)
{
    if (!task || m_busy.get())
        return false;
    m_current = task;
    // A cancel asked of an earlier run is no cancel of this one.
    task->clearCancel();
    m_busy.set(true);
    return true;
}

bool TaskMgr::isBusy() const { return m_busy.get(); }

TaskBase* TaskMgr::currentTask() const
{
    // After exit the flag stays set, but once the thread has ended no task
    // runs and the last one may be gone.
    if (!m_busy.get() || (m_quit && isFinished()))
        return nullptr;
    return m_current;
}

void TaskMgr::abortTask()
{
    TaskBase* task = currentTask();
    if (task && task->canAbort())
        task->abort();
}

bool TaskMgr::canAbortTask() const
{
    TaskBase* task = currentTask();
    return task && task->canAbort();
}

void TaskMgr::waitTask(unsigned long ms)
{
    // After exit the busy flag never falls: the end of the last task is the
    // end of the thread.
    if (m_quit) {
        wait(ms);
        return;
    }
    m_busy.waitFlse(ms);
}

bool TaskMgr::exit(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_quitLock);
        m_quit = true;
        m_busy.set(true); // wakes an idle thread
    }
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

void TaskMgr::onTaskAborted() { m_aborted = true; }

void TaskMgr::onTaskErrored(TaskError error)
{
    m_errorCode = error.code;
    m_errorText = error.text;
}

// The current task cannot change meanwhile: a new one is taken only once
// this one has ended.
void TaskMgr::onTaskUpdated(TaskStatus status) { emit taskUpdated(m_current, status); }

void TaskMgr::makeContextCurrent()
{
    if (!m_context->makeCurrent(m_surface))
        graph::PublicFunc::printLog("TaskMgr.cpp", __LINE__, "the task thread runs without OpenGL\n");
    // Released also on failure: init must not wait for ever.
    m_contextReady.set(true);
}

void TaskMgr::run()
{
    if (m_context)
        makeContextCurrent();
    while (!m_quit) {
        m_busy.waitTrue(ULONG_MAX);
        if (m_quit)
            break;
        if (m_busy.get())
            runTask(m_current);
    }
    if (m_context) {
        // Handed back, so that it is deleted where it was made.
        m_context->doneCurrent();
        m_context->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    }
}

void TaskMgr::runTask(TaskBase* task)
{
    // The task that runs is held here: the GUI thread may hand over the next
    // one as soon as the busy flag falls, before this one's taskStoped.
    emit taskStarted(task);
    m_aborted = false;
    m_errorCode = 0;
    m_errorText.clear();
    connect(task, &TaskBase::aborted, this, &TaskMgr::onTaskAborted, Qt::DirectConnection);
    connect(task, &TaskBase::errored, this, &TaskMgr::onTaskErrored, Qt::DirectConnection);
    connect(task, &TaskBase::updated, this, &TaskMgr::onTaskUpdated, Qt::DirectConnection);
    task->beginRun();
    try {
        task->run();
    } catch (const TaskCancelled&) {
        // The report that threw has marked the cancel as seen.
    } catch (const std::bad_alloc&) {
        m_errorCode = 3;
        m_errorText = errorText(337, "Out of memory! Try clicking [Edit] -> [Clear Undo-Stack] to free up memory.");
    } catch (const std::exception& e) {
        m_errorCode = 2;
        const char* what = e.what();
        m_errorText = what ? QString::fromUtf8(what) : QString();
    } catch (...) {
        m_errorCode = 1;
        m_errorText = errorText(359, "Unknown error!");
    }
    task->endRun();
    // A cancel that stopped the run wins over what the run reported on its
    // way out (a scene operation that caught the unwinding answers a failure).
    if (task->cancelSeen())
        m_aborted = true;
    disconnect(task, nullptr, this, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_quitLock);
        if (!m_quit)
            m_busy.set(false);
    }
    if (m_aborted)
        emit taskAborted(task);
    else if (m_errorCode != 0)
        emit taskErrored(task, TaskError{m_errorCode, m_errorText});
    else
        emit taskFinished(task);
    emit taskStoped(task);
}
