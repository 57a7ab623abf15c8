/*
 * Writes a scene snapshot to disk, choosing GraphMgr's writer by m_saveAs and the name's suffix.
 * setFileName() must come first, since it fills in the name, the thumbnail and the scene that
 * run() works on. Progress goes through updateCall(), which also polls for a cancel, and a writer
 * that answers false ends in fail() with its reason.
 */
#include "back/TaskSaveFile.h"

#include "back/Singleton.h"
#include "back/TaskModels.h"
#include "back/TextMgr.h"

#include <zrmesh/SaveFile.h>

#include <QCoreApplication>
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

void TaskSaveFile::fail(const QString& name, const QString& reason)
{
    QString text = ts(347) + QLatin1Char(' ') + name;
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    emit errored(TaskError{7, text});
}

QString TaskSaveFile::writerReason() { return QString::fromStdString(zrmesh::takeSaveFailure()); }

void TaskSaveFile::run()
{
    const TaskModelsRelease release(m_scene.models);
    updateCall(-1, this);
    // Drops a reason left by an earlier save, so that writerReason() tells only of this one.
    zrmesh::clearSaveFailure();
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    if (!m_saveAs) {
        if (!graph->saveProj(m_thumb, m_scene, &TaskSaveFile::updateCall, this))
            fail(m_scene.projectName, writerReason());
        return;
    }
    // Lower case for the list lookup: "Part.v2.STL" gives "stl", the text after the last dot.
    const QString suffix = QFileInfo(m_fileName).suffix().toLower();
    const QStringList meshes = graph->getModelExtList();
    const QStringList projects = graph->getProjExtList();
    // Meshes are tested first, so a suffix found in both lists would be written as a mesh.
    if (meshes.contains(suffix)) {
        if (!graph->saveModel(m_fileName, m_scene, &TaskSaveFile::updateCall, this))
            fail(m_fileName, writerReason());
    } else if (projects.contains(suffix)) {
        if (!graph->saveProj(m_fileName, m_thumb, m_scene, &TaskSaveFile::updateCall, this))
            fail(m_fileName, writerReason());
    } else {
        // A kind that cannot be written ("qhp", "txt") saved nothing: a
        // caller waiting for the save must not take it as saved.
        QStringList kinds;
        for (const QString& ext : projects + meshes)
            kinds << '.' + ext;
        fail(m_fileName, unwritableKindText(suffix, kinds));
    }
}

QString TaskSaveFile::unwritableKindText(const QString& suffix, const QStringList& kinds)
{
    const QString kind = suffix.isEmpty() ? QCoreApplication::translate("def", "without a suffix")
                                          : QCoreApplication::translate("def", "ending in .%1").arg(suffix);
    // The last kind is kept apart for the "or": .wtp, .stl and .obj read ".wtp, .stl or .obj".
    // value() also copes with an empty list.
    QString choice = kinds.value(kinds.size() - 1);
    if (kinds.size() > 1)
        choice = QCoreApplication::translate("def", "%1 or %2").arg(kinds.mid(0, kinds.size() - 1).join(", "), choice);
    return QCoreApplication::translate("def", "Files %1 cannot be saved: choose a name ending in %2.").arg(kind, choice);
}
