/*
 * Serves one printer from a thread of its own: run() opens the connection, reads the printer's
 * state once, then executes queued commands until a stop is asked for or too many fail in a row,
 * reporting by signals. Other threads reach m_com only under m_mutex, which also covers its
 * creation and deletion. The command thread executes without that lock, so an abort can get
 * through while a command is running.
 */
#include "back/ComConnection.h"

#include "back/ComCause.h"
#include "back/ComDataProvider.h"
#include "back/ComStartPrint.h"
#include "back/TextMgr.h"

#include "com/com.h"
#include "com/com_fact.h"

#include <QMutexLocker>

#include <exception>
#include <new>

namespace {

QString networkErrorText() { return tryTs(316, "Network error!"); }

// The text of the exception being handled, for the error report.
QString exceptionText()
{
    // Rethrows the current exception to sort it by type, so this may be called only from inside a
    // catch block; elsewhere the bare throw ends the program.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return tryTs(336, "Out of memory!");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return tryTs(359, "Unknown error!");
    }
}

} // namespace

ComConnection::ComConnection(const com::usb_dev& dev)
{
    registerComRecords();
    m_info.isUsb = true;
    m_info.dev = dev;
    // The clock runs from construction, not from the connection: if connecting took longer than
    // pollMs, the first status poll is queued as soon as the loop first checks.
    m_pollClock.start();
    moveToThread(this);
}

ComConnection::ComConnection(const QString& ip, unsigned short port)
{
    registerComRecords();
    m_info.ip = ip;
    m_info.port = port;
    m_pollClock.start();
    moveToThread(this);
}

ComConnection::~ComConnection()
{
    // This only raises the flag. wait() then lasts until the loop sees it, which can take a whole
    // running command; only after that may the protocol object and the queue be cleared from this
    // thread.
    disconnect();
    wait();
    uninitConnection();
    m_queue.clear();
}

void ComConnection::connect() { start(); }

void ComConnection::disconnect() { m_stop.set(true); }

bool ComConnection::isSetDisconnect() const { return m_stop.get(); }

bool ComConnection::isConnected()
{
    QMutexLocker lock(&m_mutex);
    return m_com != nullptr;
}

bool ComConnection::putCmd(ComCmd* cmd, int priority, bool dropSame)
{
    if (!cmd)
        return false;
    // Ownership is taken before the check, so a refused command is deleted as well and the caller
    // must not touch it after either result.
    QSharedPointer<ComCmd> owned(cmd);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_com)
            return false; // the command goes after the lock is released
    }
    // Registered before it is queued: the other way round the command thread could already be
    // running a print start that abortStartPrint() does not know of. True means accepted, not
    // executed; with dropSame the queue may still leave the command out.
    m_starts.add(owned);
    m_queue.pushBack(owned, priority, dropSame);
    return true;
}

bool ComConnection::abortStartPrint()
{
    // Two steps, as a start may still be waiting or already be sending: the first marks the
    // registered ones, the second interrupts the protocol object's transfer.
    m_starts.abortAll();
    QMutexLocker lock(&m_mutex);
    if (!m_com)
        return false;
    m_com->abort_send_print();
    return true;
}

void ComConnection::getProtocolVersion(QString& version)
{
    QMutexLocker lock(&m_mutex);
    std::string v;
    if (m_com)
        m_com->get_proto_version(v);
    version = QString::fromStdString(v);
}

void ComConnection::getConnectionInfo(ComConnectionInfo& info) const { info = m_info; }

void ComConnection::uninitConnection() { closeCom(); }

void ComConnection::closeCom()
{
    // The pointer is deleted and cleared under one lock, so another thread finds either a live
    // object or null. A second call finds null and does nothing, which lets the destructor call
    // this after run() has.
    QMutexLocker lock(&m_mutex);
    if (!m_com)
        return;
    try {
        m_com->disconnect();
    } catch (...) {
        // A full disk only loses the log line; the printer is let go all the same.
    }
    delete m_com;
    m_com = nullptr;
}

void ComConnection::run()
{
    // Made first, while memory is there.
    m_errorPrefix = networkErrorText() + " : ";
    try {
        runCom();
    } catch (...) {
        // By the time an exception gets here runCom() has closed the connection; only the report
        // is left to make.
        emit connectionError(m_errorPrefix + exceptionText());
    }
}

void ComConnection::runCom()
{
    bool occupied = false;
    bool started = false;
    QString cause;
    try {
        // The order is needed: initMachineState() uses m_com, which exists only once the first
        // step has succeeded. cause comes from whichever step failed.
        started = initConection(occupied, cause) && initMachineState(cause);
    } catch (...) {
        closeCom();
        emit connectFinished(false, false, m_errorPrefix + exceptionText());
        // Passed on so that run() reports it too: an exception during the start gives
        // connectFinished and connectionError, a plain failure only connectFinished.
        throw;
    }
    if (!started) {
        closeCom();
        emit connectFinished(false, occupied, cause);
        return;
    }
    try {
        emit connectFinished(true, false, QString());
        emit connectStateChanged(true);
        // False means a failure limit was passed; a requested stop returns true and raises no
        // error.
        if (!cmdLoop())
            emit connectionError(networkErrorText());
    } catch (...) {
        // Reported before the state change: the manager forgets a connection
        // once it reports false and would drop a later error.
        try {
            emit connectionError(m_errorPrefix + exceptionText());
        } catch (...) {
        }
    }
    try {
        // Sent only if a stop was asked for; a connection that failed by itself announces just the
        // state change.
        if (m_stop.get())
            emit disconnectFinished();
        emit connectStateChanged(false);
    } catch (...) {
        closeCom();
        throw;
    }
    closeCom();
}

QString ComConnection::failureText(int code) const
{
    // Needs m_com, so it must run before closeCom(). It takes no lock itself, since
    // initConection() calls it with m_mutex held.
    com::failure_info failure = m_com->last_failure();
    if (failure.code == com::COM_OK) {
        failure = com::failure_info();
        // Nothing was noted by the protocol object, so a blank record with just the code is made
        // and the wording rests on that alone.
        failure.code = code;
    }
    return ComCause::connectText(failure);
}

bool ComConnection::initConection(bool& occupied, QString& cause)
{
    occupied = false;
    const QString dir = ComDataProvider::current()->tempDir();
    const std::string logDir = dir.toUtf8().toStdString();
    const bool log = !dir.isEmpty();
    // Held for the whole attempt: isConnected(), putCmd() and abortStartPrint() called meanwhile
    // wait until it has ended.
    QMutexLocker lock(&m_mutex);
    com::ComFact fact;
    if (m_info.isUsb)
        m_com = fact.create_com(m_info.dev, logDir, log);
    else
        m_com = fact.create_com(m_info.ip.toUtf8().toStdString(), m_info.port, logDir, log);
    if (!m_com) {
        // Without an object there is no last failure to ask for, so failureText() cannot be used
        // here.
        com::failure_info failure;
        failure.code = com::COM_CONNECT;
        cause = ComCause::connectText(failure);
        return false;
    }
    const int r = m_com->connect(connectMs, true, false);
    occupied = r == com::COM_OCCUPIED;
    if (r != com::COM_OK)
        cause = failureText(r);
    return r == com::COM_OK;
}

bool ComConnection::initMachineState(QString& cause)
{
    ComGetInfo info;
    ComGetPos pos;
    ComGetPrintInfo progress;
    ComGetStatus status;
    ComGetPopup popup;
    // Run directly, not through the queue. disposeRet() sends each good record at once, so
    // receivers get the printer's first values before connectFinished. The first failure ends the
    // start.
    for (ComCmd* cmd : std::initializer_list<ComCmd*>{&info, &pos, &progress, &status, &popup}) {
        const int code = disposeRet(cmd, cmd->exec(m_com));
        if (code == com::COM_OK)
            continue;
        // A model the table lacks answers well; the program refuses it.
        const ComInfo& identity = info.result();
        cause = cmd == &info && identity.machineId == -1 ? ComCause::unknownModelText(identity.machineType)
                                                          : failureText(code);
        return false;
    }
    return true;
}

bool ComConnection::cmdLoop()
{
    int mismatches = 0;
    int failures = 0;
    const int failureLimit = m_info.isUsb ? usbFailureLimit : netFailureLimit;
    for (;;) {
        if (m_stop.get())
            return true;
        // The wait is bounded so that an idle loop comes back to look at m_stop and the poll
        // clock.
        QSharedPointer<ComCmd> cmd = m_queue.popFront(popMs);
        if (!cmd) {
            checkStatus();
            continue;
        }
        const int code = disposeRet(cmd.data(), cmd->exec(m_com));
        if (code == com::COM_CMD_FAILURE && dynamic_cast<ComGetStatus*>(cmd.data())) {
            // A status reply that breaks the protocol (a line beyond the
            // limit, a NUL byte) leaves the printer's state unknown: its row
            // shows an error until a reply reads again.
            ComStatus unreadable;
            unreadable.code = code;
            unreadable.type = StatusError;
            emit statusUpdated(unreadable);
        }
        // A cancelled command counts as a success, since it says nothing against the connection.
        if (code == com::COM_OK || code == com::COM_CANCELED) {
            mismatches = 0;
            failures = 0;
        } else if (code == com::COM_CMD_FAILURE) {
            failures = 0;
            // Tested before counting, so a limit of 3 would let three bad replies in a row pass
            // and end the loop at the fourth. Here the count of other failures restarts, because
            // the printer did answer; those failures leave the mismatch count as it is.
            if (mismatches >= mismatchLimit)
                return false;
            ++mismatches;
        } else {
            if (failures >= failureLimit)
                return false;
            ++failures;
        }
        // Also checked after a command, so that a steady flow of commands does not stop the
        // polling.
        checkStatus();
    }
}

void ComConnection::checkStatus()
{
    if (m_pollClock.elapsed() < pollMs)
        return;
    // Number 5 puts the polls behind the windows' commands, and dropSame keeps at most one of each
    // kind waiting from here, so a slow printer does not pile them up.
    m_queue.pushBack(QSharedPointer<ComCmd>(new ComGetStatus), 5, true);
    m_queue.pushBack(QSharedPointer<ComCmd>(new ComGetPopup), 5, true);
    m_queue.pushBack(QSharedPointer<ComCmd>(new ComGetPrintInfo), 5, true);
    m_pollClock.restart();
}

int ComConnection::disposeRet(ComCmd* cmd, ComRet* ret)
{
    // A missing record counts as an unknown failure, so the caller's counting still works.
    const int code = ret ? ret->code : com::COM_UNKNOWN;
    if (dynamic_cast<ComAbortPrint*>(cmd)) {
        emit abortPrintDone(ComRet(code));
        return code;
    }
    if (dynamic_cast<ComContinuePrint*>(cmd)) {
        emit continePrintDone(ComRet(code));
        return code;
    }
    if (dynamic_cast<ComPausePrint*>(cmd)) {
        emit pausePrintDone(ComRet(code));
        return code;
    }
    if (dynamic_cast<ComStartPrint*>(cmd)) {
        // With the cause of a failure.
        emit sendGcodeDone(ret ? ComRet(*ret) : ComRet(code));
        return code;
    }
    // The print controls above report failures as well, because somebody waits for their outcome.
    // From here on a failure is only returned, and receivers keep the last good values.
    if (code != com::COM_OK)
        return code;
    // The record's type picks the signal. A plain ComRet, as from a rename, matches none and is
    // only returned as a code.
    if (const ComInfo* r = dynamic_cast<const ComInfo*>(ret))
        emit infoUpdated(*r);
    else if (const ComPos* r = dynamic_cast<const ComPos*>(ret))
        emit posUpdated(*r);
    else if (const ComPrintInfo* r = dynamic_cast<const ComPrintInfo*>(ret))
        emit printInfoUpdated(*r);
    else if (const ComStatus* r = dynamic_cast<const ComStatus*>(ret))
        emit statusUpdated(*r);
    else if (const ComPopup* r = dynamic_cast<const ComPopup*>(ret))
        emit popupUpdated(*r);
    return code;
}
