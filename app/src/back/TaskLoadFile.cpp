/*
 * Reads a list of files one after another, choosing the loader by suffix. run() points m_current
 * at the file in hand, so that progress and failure texts both name it. Failures gather in a list
 * while the loop goes on; a cancel that was seen ends it.
 */
#include "back/TaskLoadFile.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskEdit.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <zrmesh/ReadFailure.h>

#include <QFileInfo>

TaskLoadFile::TaskLoadFile() : TaskBase(true) {}

void TaskLoadFile::setArgs(const QStringList& files, const QString& name, bool temp)
{
    m_files = files;
    m_name = name;
    m_temp = temp;
    // It pointed into the list just replaced.
    m_current = nullptr;
    m_failures.clear();
}

QString TaskLoadFile::description() const { return ts(130); }

void TaskLoadFile::updateCall(int progress, void* user)
{
    auto* task = static_cast<TaskLoadFile*>(user);
    QString text = task->description() + QLatin1Char(' ');
    if (task->m_current)
        text += *task->m_current;
    emit task->updated(TaskStatus{progress, text});
    task->checkCancel();
}

bool TaskLoadFile::checkRet(int result)
{
    if (result == 0)
        return true;
    const QString file = m_current ? *m_current : QString();
    QString text = ts(323) + QLatin1Char(' ') + file;
    const QString reason = QString::fromStdString(zrmesh::takeReadFailure());
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    // Each failed file keeps its own lines: the task's one error carries them all.
    m_failures << taskErrorText(text, result);
    // Sent again at each failure with the whole list, and TaskMgr keeps the latest text: if the
    // first and third files fail, the second signal names both.
    emit errored(TaskError{5, m_failures.join(QStringLiteral("\n\n"))});
    return false;
}

void TaskLoadFile::run()
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    const QStringList projects = graph->getProjExtListR();
    const QStringList models = graph->getModelExtList() + graph->getSlcExtList();
    const QStringList prints = graph->getXSvgExtList();
    m_failures.clear();
    for (const QString& file : qAsConst(m_files)) {
        m_current = &file;
        // Drops a reason left by an earlier read, so that checkRet does not attach it to this
        // file.
        zrmesh::clearReadFailure();
        // Nothing is measured yet, hence -1. The call also checks for a cancel, so one asked
        // between two files throws here, before this file is read.
        updateCall(-1, this);
        // Only what follows the last dot counts: Part.v2.STL gives stl.
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (projects.contains(suffix)) {
            checkRet(graph->loadProj(file, &TaskLoadFile::updateCall, this));
        } else if (models.contains(suffix)) {
            checkRet(graph->loadModel(file, &TaskLoadFile::updateCall, this));
        } else if (prints.contains(suffix)) {
            if (checkRet(graph->loadGcode(file, m_name, &TaskLoadFile::updateCall, this)))
                Singleton<UiStateMgr>::instance()->setUiMode(UiMode(1), this);
        }
        // A reader that caught the cancel answered a failure: the files
        // after it are not read.
        if (cancelSeen())
            return;
    }
}
