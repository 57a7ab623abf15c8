/*
 * Runs one printer connection at a time on the object's own thread. A connect call stores the
 * target and raises m_connectReq; run wakes, runCom opens the printer, and cmdLoop executes queued
 * commands until a request or repeated failures end it. Each result passes through disposeRet,
 * which announces its record and tells cmdLoop whether to count a failure. A non-null m_com marks
 * the connection as open: other threads test it under m_mutex, while the connection thread
 * executes queued commands without that lock.
 */
#include "back/ComMgr.h"

#include "back/ComCmd.h"
#include "back/ComDataProvider.h"
#include "back/ComReconnect.h"
#include "back/ComStartPrint.h"
#include "back/ComUtils.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

#include <QMutexLocker>

#include <climits>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

// Call only from inside a catch block: the bare throw raises the current exception again to sort
// it by type, and without one it would terminate the program.
QString exceptionText()
{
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

// Machine types with a firmware file on the printer.
bool hasFirmware(int machineType)
{
    return machineType >= 1 && machineType <= 10 && machineType != 8;
}

} // namespace

ComMgr::ComMgr()
{
    // The thread starts last: queued signals need the record types registered, and cmdLoop needs a
    // running poll clock.
    registerComRecords();
    m_pollClock.start();
    moveToThread(this);
    start();
}

ComMgr::~ComMgr()
{
    // A negative time waits without limit. The thread uses m_com without the lock, so the object
    // may be deleted only after the thread has ended.
    exit(-1);
    uninitCom();
    m_queue.clear();
}

int ComMgr::listDev(std::vector<com::usb_dev>& devs) { return m_fact.list_dev(devs); }

int ComMgr::listDev(std::vector<com::serial_dev>& devs) { return m_fact.list_dev(devs); }

bool ComMgr::connect(const com::usb_dev& dev)
{
    QMutexLocker lock(&m_mutex);
    // Only an open connection refuses; a request made before the thread has read the target
    // replaces the earlier one.
    if (m_com)
        return false;
    m_usbDev = dev;
    m_isUsb = true;
    m_connectReq.set(true);
    return true;
}

bool ComMgr::connect(const QString& ip, unsigned short port)
{
    QMutexLocker lock(&m_mutex);
    if (m_com)
        return false;
    m_ip = ip;
    m_port = port;
    m_isUsb = false;
    m_connectReq.set(true);
    return true;
}

bool ComMgr::disconnect()
{
    QMutexLocker lock(&m_mutex);
    if (!m_com)
        return false;
    m_disconnectReq.set(true);
    return true;
}

bool ComMgr::isConnect()
{
    QMutexLocker lock(&m_mutex);
    return m_com != nullptr;
}

bool ComMgr::isConnectUsb(com::usb_dev& dev)
{
    QMutexLocker lock(&m_mutex);
    dev = m_usbDev;
    return m_com && m_isUsb;
}

bool ComMgr::putCmd(ComCmd* cmd, int priority, bool dropSame)
{
    if (!cmd)
        return false;
    // Owned from here on, so the refusal below deletes the command.
    QSharedPointer<ComCmd> owned(cmd);
    // Queued under the connection's lock: a command taken just before the
    // connection ends is emptied with its queue, never left for the next
    // printer.
    QMutexLocker lock(&m_mutex);
    if (!m_com)
        return false;
    // Registered before it is queued, so that an abort can already reach it when the thread takes
    // it.
    m_starts.add(owned);
    m_queue.pushBack(owned, priority, dropSame);
    return true;
}

void ComMgr::abortStartPrint()
{
    // The transport clears its flag when an upload begins: a start that has
    // not begun yet is marked so that it cancels itself.
    m_starts.abortAll();
    // The lock keeps uninitCom from deleting the object between the test and the call. Commands
    // run without it, so the flag can be raised during an upload.
    QMutexLocker lock(&m_mutex);
    if (m_com)
        m_com->abort_send_print();
}

int ComMgr::updateFirmware(const QString& path, int machineType, com::progress_cb progress, void* user)
{
    if (isConnect() || !hasFirmware(machineType))
        return 1;
    return Singleton<ComUtils>::instance()->updateFirmware(path, machineType, progress, user);
}

bool ComMgr::exit(int ms)
{
    // Set before the two events are raised: a thread woken from either wait must already find it
    // true.
    m_exit.store(true);
    m_disconnectReq.set(true);
    m_connectReq.set(true);
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

void ComMgr::setReconnectPause(int ms)
{
    // Rounds up to whole steps: 3000 ms gives 12, 251 ms gives 2, and 1 ms gives 1.
    m_pauseSteps.store(ms <= 0 ? 0 : (ms + pauseStepMs - 1) / pauseStepMs);
}

void ComMgr::run()
{
    while (!m_exit.load()) {
        m_connectReq.waitTrue(ULONG_MAX);
        if (m_exit.load())
            break;
        if (!m_connectReq.get())
            continue;
        // Lowered before the attempt, so a request raised during the connection is kept for the
        // next pass.
        m_connectReq.set(false);
        try {
            runCom();
        } catch (...) {
            try {
                emit comErrored(exceptionText());
            } catch (...) {
                // Nothing is left to tell it with; the thread waits for the next request.
            }
        }
    }
}

void ComMgr::runCom()
{
    // A disconnect asked while the last connection was ending on its own
    // must not end this one.
    m_disconnectReq.set(false);
    bool opened = false;
    try {
        opened = initCom();
    } catch (...) {
        emit connectDone(false);
        throw;
    }
    emit connectDone(opened);
    if (!opened)
        return;
    try {
        emit connectChanged(true);
        const bool requested = cmdLoop();
        // Closing comes first: once m_com is null putCmd refuses, so the clear below leaves
        // nothing behind, and a receiver of the end signals finds the connection closed.
        uninitCom();
        if (requested)
            emit disconnectDone();
        m_queue.clear();
        emit connectChanged(false);
    } catch (...) {
        // The printer is let go all the same, or no later request could
        // connect again.
        try {
            uninitCom();
        } catch (...) {
        }
        m_queue.clear();
        emit connectChanged(false);
        throw;
    }
}

bool ComMgr::initCom()
{
    // Held through the whole opening, so other threads see either no connection or a fully
    // initialised one. The first records are emitted under it too: a slot running directly on this
    // thread must not call a method that locks m_mutex.
    QMutexLocker lock(&m_mutex);
    const QString dir = ComDataProvider::current()->tempDir();
    const std::string logDir = dir.toUtf8().toStdString();
    const bool log = !dir.isEmpty();
    std::unique_ptr<com::Com> c(m_isUsb ? m_fact.create_com(m_usbDev, logDir, log)
                                        : m_fact.create_com(m_ip.toUtf8().toStdString(), m_port, logDir, log));
    if (!c || c->connect(connectMs, true, false) != com::COM_OK)
        return false;
    // Copied so that cmdLoop can read it without the lock.
    m_openUsb = m_isUsb;
    // Lent to connectInit while c still owns it. Every failing path sets m_com back to null before
    // c deletes the object; only success releases it to m_com.
    m_com = c.get();
    bool ok = false;
    try {
        ok = connectInit();
    } catch (...) {
        m_com = nullptr;
        throw;
    }
    if (ok) {
        c.release();
        return true;
    }
    m_com = nullptr;
    c->disconnect();
    return false;
}

bool ComMgr::connectInit()
{
    ComGetInfo info;
    ComGetPos pos;
    ComGetPrintInfo progress;
    ComGetStatus status;
    ComGetPopup popup;
    // Stops at the first refusal. Each record is announced as it arrives, so a failed start may
    // already have sent some.
    for (ComCmd* cmd : std::initializer_list<ComCmd*>{&info, &pos, &progress, &status, &popup})
        if (!disposeRet(cmd->exec(m_com)))
            return false;
    return true;
}

bool ComMgr::cmdLoop()
{
    // With failures at 0, the fourth refusal in a row starts recovery. The count is not reset
    // there, so a refused reconnect leads straight to the next one. On a network printer that
    // refuses everything, refusals four to eight each queue a reconnect and the ninth ends the
    // connection.
    int failures = 0;
    int reconnects = 0;
    int pause = 0;
    for (;;) {
        if (m_disconnectReq.get() || m_exit.load()) {
            m_disconnectReq.set(false);
            return true;
        }
        if (pause > 0) {
            // Nothing is polled or sent; a disconnect ends the pause early.
            m_disconnectReq.waitTrue(pauseStepMs);
            --pause;
            continue;
        }
        // The wait is bounded, so an idle queue still lets the loop notice requests and reach
        // checkStatus.
        if (QSharedPointer<ComCmd> cmd = m_queue.popFront(popMs)) {
            // No poll can run while exec holds this thread, so busy is announced beforehand, with
            // the other fields kept from the last status.
            if (dynamic_cast<ComStartPrint*>(cmd.data())) {
                ComStatus busy = m_lastStatus;
                busy.code = 0;
                busy.type = StatusBusy;
                m_lastStatus = busy;
                emit statusUpdated(busy);
            }
            const bool reconnect = dynamic_cast<ComReconnect*>(cmd.data()) != nullptr;
            if (disposeRet(cmd->exec(m_com))) {
                failures = 0;
                // A printer that takes the connect but answers nothing else
                // has not recovered.
                if (!reconnect)
                    reconnects = 0;
            } else if (failures++ >= failuresBeforeRecovery) {
                if (m_openUsb || reconnects >= maxReconnects) {
                    emit connectErrored(tryTs(316, "Network error!"));
                    return false;
                }
                ++reconnects;
                m_queue.pushBack(QSharedPointer<ComCmd>(new ComReconnect(connectMs)), reconnectPriority, false);
                pause = m_pauseSteps.load();
            }
        }
        checkStatus();
    }
}

void ComMgr::checkStatus()
{
    // The clock runs on between connections, so one opened more than a second after the last poll
    // polls at its first check. On an idle queue the 250 ms wait can stretch the interval to about
    // 1250 ms.
    if (m_pollClock.elapsed() < pollMs)
        return;
    m_queue.pushBack(QSharedPointer<ComCmd>(new ComGetStatus), pollPriority, true);
    m_queue.pushBack(QSharedPointer<ComCmd>(new ComGetPopup), pollPriority, true);
    m_queue.pushBack(QSharedPointer<ComCmd>(new ComGetPrintInfo), pollPriority, true);
    m_pollClock.restart();
}

bool ComMgr::disposeRet(ComRet* ret)
{
    if (!ret)
        return false;
    // A cancelled command announces nothing but counts as accepted, so a user's abort never adds
    // to the failures.
    if (ret->code == com::COM_CANCELED)
        return true;
    if (ret->code != com::COM_OK)
        return false;
    // A plain ComRet, such as a reconnect's, matches no branch and is accepted without a signal.
    if (const ComInfo* r = dynamic_cast<const ComInfo*>(ret)) {
        emit infoUpdated(*r);
    } else if (const ComPos* r = dynamic_cast<const ComPos*>(ret)) {
        emit posUpdated(*r);
    } else if (const ComPrintInfo* r = dynamic_cast<const ComPrintInfo*>(ret)) {
        emit printInfoUpdated(*r);
    } else if (const ComStatus* r = dynamic_cast<const ComStatus*>(ret)) {
        m_lastStatus = *r;
        emit statusUpdated(*r);
    } else if (const ComPopup* r = dynamic_cast<const ComPopup*>(ret)) {
        emit popupUpdated(*r);
    }
    return true;
}

void ComMgr::uninitCom()
{
    QMutexLocker lock(&m_mutex);
    if (!m_com)
        return;
    // Ownership moves to c and m_com is cleared before the disconnect, so even if that throws, the
    // object is deleted and the connection no longer counts as open.
    std::unique_ptr<com::Com> c(m_com);
    m_com = nullptr;
    c->disconnect();
}
