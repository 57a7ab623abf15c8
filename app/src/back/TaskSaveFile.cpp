#include "back/TaskSaveFile.h"

#include "back/Singleton.h"
#include "back/TaskModels.h"
#include "back/TextMgr.h"

#include <QFileInfo>

TaskSaveFile::TaskSaveFile() : TaskBase(true) {}

void TaskSaveFile::setFileName(QImage& thumb, const QString& name, bool saveAs)
{
    m_fileName = name;
    m_saveAs = saveAs;
    m_thumb.swap(thumb);
    m_scene = Singleton<GraphMgr>::instance()->snapshot();
}

QString TaskSaveFile::description() const { return ts(134); }

void TaskSaveFile::updateCall(int progress, void* user)
{
    auto* task = static_cast<TaskSaveFile*>(user);
    emit task->updated(TaskStatus{progress, task->description() + QLatin1Char(' ') + task->m_fileName});
    task->checkCancel();
}

void TaskSaveFile::fail(const QString& name)
{
    emit errored(TaskError{7, ts(347) + QLatin1Char(' ') + name});
}

void TaskSaveFile::run()
{
    const TaskModelsRelease release(m_scene.models);
    updateCall(-1, this);
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    if (!m_saveAs) {
        if (!graph->saveProj(m_thumb, m_scene, &TaskSaveFile::updateCall, this))
            fail(m_scene.projectName);
        return;
    }
    const QString suffix = QFileInfo(m_fileName).suffix().toLower();
    bool saved = false;
    if (graph->getModelExtList().contains(suffix))
        saved = graph->saveModel(m_fileName, m_scene, &TaskSaveFile::updateCall, this);
    else if (graph->getProjExtList().contains(suffix))
        saved = graph->saveProj(m_fileName, m_thumb, m_scene, &TaskSaveFile::updateCall, this);
    // A kind that cannot be written ("qhp", "txt") saved nothing: a caller
    // waiting for the save must not take it as saved.
    if (!saved)
        fail(m_fileName);
}
