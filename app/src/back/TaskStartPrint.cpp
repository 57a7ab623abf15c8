#include "back/TaskStartPrint.h"

#include "back/ComMgr.h"
#include "back/ComStartPrint.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

#include <QEventLoop>

namespace {

ComMgr* printer() { return Singleton<ComMgr>::instance(); }

} // namespace

void TaskStartPrint::setArgs(const QString& file, const QString& name, bool start)
{
    m_file = file;
    m_name = name;
    m_start = start;
    m_abortAsked = false;
}

void TaskStartPrint::abort()
{
    // Kept for a command not handed to the connection yet.
    m_abortAsked = true;
    printer()->abortStartPrint();
}

bool TaskStartPrint::canAbort() const { return true; }

QString TaskStartPrint::description() const { return ts(135); }

void TaskStartPrint::updateCall(int progress, float speed, void* user)
{
    auto* task = static_cast<TaskStartPrint*>(user);
    QString text = task->description() + QLatin1Char(' ');
    if (speed > 0.0f)
        text += QStringLiteral("(%1KB/S)").arg(static_cast<double>(speed), 0, 'f', 1);
    emit task->updated(TaskStatus{progress, text});
}

void TaskStartPrint::onAborted() { emit aborted(); }

void TaskStartPrint::onErrored(const QString& text) { emit errored(TaskError{8, text}); }

void TaskStartPrint::run()
{
    updateCall(0, -1.0f, this);
    QEventLoop loop;
    // Receives the command's signals for this run only: what is still on
    // its way when the run ends is dropped with it, never delivered to a
    // later run.
    QObject relay;
    auto* cmd = new ComStartPrint(m_file, m_name, m_start, &TaskStartPrint::updateCall, this);
    // Queued also where the command ends on this thread (refused by the
    // connection, which deletes it): a refusal is no error.
    connect(cmd, &ComStartPrint::execAborted, &relay, [this] { onAborted(); }, Qt::QueuedConnection);
    connect(cmd, &ComStartPrint::execErrored, &relay, [this](const QString& text) { onErrored(text); },
            Qt::QueuedConnection);
    // A command dropped unrun (its connection ended first) says only
    // execErrored: each of the three ends the wait.
    for (auto end : {&ComStartPrint::execStoped, &ComStartPrint::execAborted})
        connect(cmd, end, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(cmd, &ComStartPrint::execErrored, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (m_abortAsked)
        cmd->abort();
    if (!printer()->putCmd(cmd, 3, false))
        return;
    // An abort between the test above and the hand-over found no command.
    if (m_abortAsked)
        printer()->abortStartPrint();
    loop.exec();
}
