#pragma once

#include "back/ComCmdQue.h"
#include "back/ComRet.h"
#include "back/ComStartPrint.h"
#include "back/WaitEvent.h"

#include "com/com.h"
#include "com/com_dev.h"
#include "com/com_fact.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWeakPointer>

#include <atomic>
#include <vector>

class ComCmd;

// The connection to one printer at a time, by USB or by network: a thread
// of its own, started on first use, that waits for a connect request, opens
// the printer, reads its identity and state and then serves a command queue
// by priority while polling the state every second, until asked to
// disconnect or until the printer stops answering. Everything it learns
// leaves as signals emitted on its own thread (receivers elsewhere get them
// queued, with copies of the records). Used through Singleton<ComMgr>; every
// operation may be called from any thread.
//
// Signals of one connection, in order:
// - connectDone(false) alone when the printer cannot be opened;
// - connectDone(true), connectChanged(true), the five first records, then
//   the polled ones;
// - on request: disconnectDone(), connectChanged(false);
// - by failures: connectErrored("Network error!"), connectChanged(false);
// - an exception: connectChanged(false) (or connectDone(false) while
//   opening), then comErrored(text).
//
// Failures: four refused results in a row end a USB connection. On the
// network the fourth queues a reconnect ahead of everything else after a
// pause in which nothing is sent; a connection that has been reopened five
// times without any other command getting through since ends at the next
// such run of failures.
class ComMgr : public QThread {
    Q_OBJECT
public:
    ComMgr();
    // Stops the thread and waits for it (the singleton is never destroyed).
    ~ComMgr() override;

    // The protocol library's listings; its result numbers.
    int listDev(std::vector<com::usb_dev>& devs);
    int listDev(std::vector<com::serial_dev>& devs);

    // Stores the printer and raises the connect request; false (and nothing
    // stored) while a connection is open. The outcome is connectDone.
    bool connect(const com::usb_dev& dev);
    bool connect(const QString& ip, unsigned short port);
    // Raises the disconnect request; false when no connection is open.
    bool disconnect();
    bool isConnect();
    // Copies the record of the last USB request out in every case; true when
    // the open connection is that USB printer.
    bool isConnectUsb(com::usb_dev& dev);
    // Takes the command; queued when a connection is open, else deleted
    // (false). A print start is told apart so that abortStartPrint reaches
    // it while it waits too.
    bool putCmd(ComCmd* cmd, int priority, bool dropSame);
    // The commands waiting in the queue, the running one not counted.
    int queuedCmds() const { return m_queue.size(); }
    // Cancels the print starts handed over, waiting or running, and raises
    // the open connection's upload abort flag. Never waits for a command.
    void abortStartPrint();
    // Installs firmware over a USB connection of its own, on the calling
    // thread: 1 while a connection is open, for a machine type without a
    // firmware file, or when no printer can be opened or the file read;
    // else the protocol's result (0 success). Progress runs to 99, then 100.
    int updateFirmware(const QString& path, int machineType, com::progress_cb progress, void* user);
    // Ends the thread from any state (a running command finishes first) and
    // waits up to ms for it; false when it has not ended by then.
    bool exit(int ms);

    // The pause before a reconnect, 3000 ms unless a test sets it; taken in
    // steps of 250 ms, rounded up.
    void setReconnectPause(int ms);

    static constexpr int connectMs = 5000;
    static constexpr int popMs = 250;
    static constexpr int pollMs = 1000;
    static constexpr int pauseStepMs = 250;
    static constexpr int reconnectPriority = 0;
    static constexpr int pollPriority = 5;
    static constexpr int failuresBeforeRecovery = 3;
    static constexpr int maxReconnects = 5;

signals:
    void comErrored(const QString& text);
    void connectChanged(bool connected);
    void connectDone(bool ok);
    void connectErrored(const QString& text);
    void disconnectDone();
    void infoUpdated(const ComInfo& info);
    void posUpdated(const ComPos& pos);
    void printInfoUpdated(const ComPrintInfo& info);
    void statusUpdated(const ComStatus& status);
    void popupUpdated(const ComPopup& popup);

protected:
    void run() override;

private:
    void runCom();
    bool initCom();
    bool connectInit();
    // True when ended by a request, false by failures.
    bool cmdLoop();
    void checkStatus();
    // Accepted (0 or 15) or refused; a record of code 0 is announced.
    bool disposeRet(ComRet* ret);
    void uninitCom();

    com::ComFact m_fact;
    com::Com* m_com = nullptr; // guarded by m_mutex; changed only by this thread
    bool m_isUsb = false;      // of the request; m_mutex
    com::usb_dev m_usbDev{};   // m_mutex
    QString m_ip;              // m_mutex
    unsigned short m_port = 0; // m_mutex
    bool m_openUsb = false;    // of the open connection; this thread only
    WaitEvent m_connectReq{false};
    WaitEvent m_disconnectReq{false};
    QMutex m_mutex;
    ComCmdQue m_queue;
    QElapsedTimer m_pollClock;
    std::atomic<bool> m_exit{false};
    std::atomic<int> m_pauseSteps{12};
    // The last status announced, for the busy status before a print start:
    // this thread's own copy, never the windows' record.
    ComStatus m_lastStatus;
    ComStartPrints m_starts;
};
