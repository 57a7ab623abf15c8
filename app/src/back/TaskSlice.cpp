#include "back/TaskSlice.h"

#include "back/Singleton.h"
#include "back/TaskModels.h"
#include "back/TextMgr.h"

#include "engine/SliceMgr.h"

#include <QCoreApplication>

#include <chrono>

void TaskSlice::setArgs(const graph::ModelPtrs& models, const engine::SliceProfile& profile,
                        const QString& outputPath, QImage& smallThumb, QImage& normalThumb)
{
    m_models = models;
    m_profile = profile;
    m_outputPath = outputPath;
    m_smallThumb.swap(smallThumb);
    m_normalThumb.swap(normalThumb);
    m_abortAsked = false;
    std::lock_guard<std::mutex> lock(m_thumbLock);
    m_thumbsPending = false;
}

void TaskSlice::setArgs(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QString& outputPath)
{
    m_models = models;
    m_profile = profile;
    m_outputPath = outputPath;
    m_abortAsked = false;
    std::lock_guard<std::mutex> lock(m_thumbLock);
    m_thumbsPending = true;
}

void TaskSlice::setThumbnails(QImage& smallThumb, QImage& normalThumb)
{
    {
        std::lock_guard<std::mutex> lock(m_thumbLock);
        m_smallThumb.swap(smallThumb);
        m_normalThumb.swap(normalThumb);
        m_thumbsPending = false;
    }
    m_thumbsCame.notify_all();
}

bool TaskSlice::awaitThumbnails()
{
    std::unique_lock<std::mutex> lock(m_thumbLock);
    // The GUI thread draws them from its event loop; a program going down
    // draws none.
    while (m_thumbsPending && !m_abortAsked && !QCoreApplication::closingDown())
        m_thumbsCame.wait_for(lock, std::chrono::milliseconds(100));
    return !m_abortAsked && !m_thumbsPending;
}

void TaskSlice::abort()
{
    // Kept, so that a slice whose engine is not made yet still stops.
    {
        std::lock_guard<std::mutex> lock(m_thumbLock);
        m_abortAsked = true;
    }
    m_thumbsCame.notify_all();
    Singleton<SliceMgr>::instance()->abortSlice();
}

bool TaskSlice::canAbort() const { return true; }

QString TaskSlice::description() const { return ts(136); }

void TaskSlice::updateCall(int progress, void* user)
{
    auto* task = static_cast<TaskSlice*>(user);
    // The engine that reports is the current one: the stop reaches it.
    if (task->m_abortAsked)
        Singleton<SliceMgr>::instance()->abortSlice();
    TaskBase::updateCall(progress, user);
}

void TaskSlice::run()
{
    const TaskModelsRelease release(m_models);
    updateCall(0, this);
    if (m_abortAsked) {
        emit aborted();
        return;
    }
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(m_thumbLock);
        pending = m_thumbsPending;
    }
    SliceMgr& slicer = *Singleton<SliceMgr>::instance();
    // Pictures still being drawn keep no engine waiting: it starts now and
    // the slice takes them when it packs its output.
    const int result =
        pending ? slicer.slice(m_models, m_profile,
                               [this](QImage& smallThumb, QImage& normalThumb) {
                                   if (!awaitThumbnails())
                                       return false;
                                   smallThumb = m_smallThumb;
                                   normalThumb = m_normalThumb;
                                   return true;
                               },
                               m_outputPath, &TaskSlice::updateCall, this)
                : slicer.slice(m_models, m_profile, m_smallThumb, m_normalThumb, m_outputPath, &TaskSlice::updateCall,
                               this);
    // What the slice read and packed goes back to the system once the view
    // rests after the task's end, off the road to the slice file.
    // A slice stopped on request may end by another road (an engine killed
    // before it reported): the user asked for it, so it is no failure.
    if (result == 1 || (result != 0 && m_abortAsked))
        emit aborted();
    else if (result != 0)
        emit errored(TaskError{8, ts(352)});
}
