/*
 * Runs one print upload from start to result and lets other threads cancel it. exec turns the
 * transport's result code into signals and a stored record, while abort only sets an atomic flag,
 * read by exec before it starts and by onProgress during the transfer. ComStartPrints holds weak
 * references, so one call can mark the waiting and running starts without keeping finished ones
 * alive.
 */
#include "back/ComStartPrint.h"

#include "back/ComCause.h"
#include "back/TextMgr.h"

#include "com/com_errno.h"

namespace {

QString sendFailedText() { return tryTs(350, "Failed to send print file, check connection and try again."); }

} // namespace

ComStartPrint::ComStartPrint(const QString& filePath, const QString& fileName, bool printNow,
                             com::progress_cb progress, void* user)
    : m_filePath(filePath), m_fileName(fileName), m_printNow(printNow), m_progress(progress), m_user(user)
{
}

ComStartPrint::~ComStartPrint()
{
    if (!m_ran.load())
        emit execErrored(sendFailedText());
}

void ComStartPrint::abort() { m_aborted.store(true); }

// exec passes the command itself as the user pointer, so self leads back to it; the caller's
// callback still gets its own m_user.
void ComStartPrint::onProgress(int percent, float rate, void* self)
{
    ComStartPrint* cmd = static_cast<ComStartPrint*>(self);
    // An abort asked just before the transport cleared its flag is not lost.
    if (cmd->m_aborted.load())
        cmd->m_running->abort_send_print();
    if (cmd->m_progress)
        cmd->m_progress(percent, rate, cmd->m_user);
}

ComRet* ComStartPrint::exec(com::Com* com)
{
    if (m_aborted.load()) {
        m_ret.code = com::COM_CANCELED;
        emit execAborted();
    } else {
        emit execStarted();
        const std::string path = m_filePath.toUtf8().toStdString();
        const std::string name = m_fileName.toUtf8().toStdString();
        // Set before the call because onProgress needs it to raise the abort flag from inside the
        // upload.
        m_running = com;
        m_ret.code = m_printNow ? com->send_print(path, name, &ComStartPrint::onProgress, this, std::string(), timeout)
                                : com->send_file(path, name, &ComStartPrint::onProgress, this, std::string(), timeout);
        m_running = nullptr;
        if (m_ret.code != com::COM_OK && m_ret.code != com::COM_CANCELED) {
            com::failure_info failure = com->last_failure();
            // The call failed but the failure record says success: a blank record with the call's
            // own code replaces it, so the cause fits the result.
            if (failure.code == com::COM_OK) {
                failure = com::failure_info();
                failure.code = m_ret.code;
            }
            m_ret.cause = ComCause::uploadText(failure);
            // M23 comes only after the whole file was taken and closed.
            m_ret.fileStored = m_printNow && failure.command == "M23";
        }
        if (m_ret.code == com::COM_NO_SPACE)
            emit execErrored(tryTs(357, "Printer's TF card is out of space."));
        else if (m_ret.code == com::COM_CANCELED)
            emit execAborted();
        else if (m_ret.code != com::COM_OK)
            emit execErrored(sendFailedText());
    }
    emit execStoped();
    // Set last, so a thread that sees hasRun() true finds result() complete.
    m_ran.store(true);
    return &m_ret;
}

void ComStartPrints::add(const QSharedPointer<ComCmd>& cmd)
{
    if (!dynamic_cast<ComStartPrint*>(cmd.data()))
        return;
    // Expired entries are dropped at each add, which keeps the list from growing with every print.
    QMutexLocker lock(&m_mutex);
    std::vector<QWeakPointer<ComCmd>> live;
    for (const QWeakPointer<ComCmd>& w : m_starts)
        if (!w.isNull())
            live.push_back(w);
    live.push_back(cmd);
    m_starts.swap(live);
}

void ComStartPrints::abortAll()
{
    QMutexLocker lock(&m_mutex);
    // add admits only ComStartPrint objects, so the static cast holds; the strong reference keeps
    // the command alive while it is marked.
    for (const QWeakPointer<ComCmd>& w : m_starts)
        if (QSharedPointer<ComCmd> cmd = w.toStrongRef())
            static_cast<ComStartPrint*>(cmd.data())->abort();
}
