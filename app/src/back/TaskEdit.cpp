/*
 * Wraps one scene operation per task: edit() makes the call, and run() turns a nonzero result into
 * a single errored signal.
 */
#include "back/TaskEdit.h"

#include "back/Singleton.h"
#include "back/TaskModels.h"

QString taskErrorText(const QString& text, int result)
{
    return result == 2 ? text + QLatin1Char('\n') + ts(337) : text;
}

TaskEdit::TaskEdit(TextId title, int code, TextId errorText, bool reportsStart, bool cancellable)
    : TaskBase(cancellable), m_title(title), m_code(code), m_errorText(errorText), m_reportsStart(reportsStart)
{
}

QString TaskEdit::description() const { return ts(m_title); }

void TaskEdit::takeSnapshot() { m_scene = Singleton<GraphMgr>::instance()->snapshot(); }

void TaskEdit::run()
{
    // Both guards stand before the first report, which can already throw TaskCancelled, so the
    // lists are let go even then.
    const TaskModelsRelease models(m_models);
    const TaskModelsRelease scene(m_scene.models);
    if (m_reportsStart)
        updateCall(0, this);
    const int result = edit();
    if (result != 0)
        emit errored(TaskError{m_code, taskErrorText(ts(m_errorText), result)});
}
