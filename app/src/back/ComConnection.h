#pragma once

#include "back/ComCmdQue.h"
#include "back/ComRet.h"
#include "back/ComStartPrint.h"
#include "back/WaitEvent.h"

#include "com/com_dev.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWeakPointer>

#include <vector>

namespace com {
class Com;
}

// How a connection was opened.
struct ComConnectionInfo {
    bool isUsb = false;
    com::usb_dev dev{};        // when isUsb
    QString ip;                // otherwise
    unsigned short port = 0;
};

// One thread per printer: creates the protocol object, takes control, reads
// the printer's identity and state, then runs its command queue until told
// to stop or until too many commands fail, polling the status once a
// second. Everything it learns leaves as signals carrying copies of the
// records, emitted on this thread. Made and owned by MultiComMgr, which
// destroys it once the thread has ended; the object belongs to its own
// thread.
//
// Signals in the order a window sees them:
// - start: connectFinished(true, false, ""), connectStateChanged(true); a
//   failed start gives only connectFinished(false, occupied, cause), occupied
//   when the printer is controlled by another client, cause the user's
//   words for what went wrong ("Nothing listens at that address and port.");
// - end by failures (4 in a row on USB, 6 on the network, or the 11th
//   unexpected reply since the last success or cancel):
//   connectionError("Network error!"), connectStateChanged(false);
// - end by an exception in the loop: connectionError("Network error! : " and
//   the exception's text), then as below; the error always comes before the
//   state change, which makes the manager forget the connection;
// - end on request: disconnectFinished(), connectStateChanged(false).
// A status poll whose reply breaks the protocol gives a statusUpdated whose
// code is 13 and whose type is the error; the records of every other query
// come only with code 0.
class ComConnection : public QThread {
    Q_OBJECT
public:
    explicit ComConnection(const com::usb_dev& dev);
    ComConnection(const QString& ip, unsigned short port);
    // Stops the thread and waits for it; queued commands are released (a
    // print start reports its error from its destructor).
    ~ComConnection() override;

    // Starts the thread.
    void connect();
    // Asks the thread to stop; it ends after the running command and at most
    // one 100 ms wait.
    void disconnect();
    bool isSetDisconnect() const;
    // A protocol object exists (waits while the connection attempt runs).
    bool isConnected();
    // Takes the command; false (and the command is deleted) while there is
    // no protocol object.
    bool putCmd(ComCmd* cmd, int priority, bool dropSame);
    // Marks every print start of this connection, waiting or running, as
    // cancelled and raises the protocol object's upload abort flag. False
    // when there is no protocol object.
    bool abortStartPrint();
    void getProtocolVersion(QString& version);
    void getConnectionInfo(ComConnectionInfo& info) const;
    // Closes and deletes the protocol object; only while the thread is not
    // running.
    void uninitConnection();

    // Failures in a row that a connection survives.
    static constexpr int usbFailureLimit = 3;
    static constexpr int netFailureLimit = 5;
    static constexpr int mismatchLimit = 10;
    static constexpr int pollMs = 1000;
    static constexpr int popMs = 100;
    static constexpr int connectMs = 5000;

signals:
    void connectFinished(bool ok, bool occupied, const QString& cause);
    void connectionError(const QString& text);
    void connectStateChanged(bool connected);
    void disconnectFinished();
    void abortPrintDone(const ComRet& ret);
    void continePrintDone(const ComRet& ret);
    void pausePrintDone(const ComRet& ret);
    void sendGcodeDone(const ComRet& ret);
    void infoUpdated(const ComInfo& info);
    void posUpdated(const ComPos& pos);
    void printInfoUpdated(const ComPrintInfo& info);
    void statusUpdated(const ComStatus& status);
    void popupUpdated(const ComPopup& popup);

protected:
    void run() override;

private:
    void runCom();
    bool initConection(bool& occupied, QString& cause);
    bool initMachineState(QString& cause);
    // The cause of a failed start from what the protocol object noted.
    QString failureText(int code) const;
    // True when ended by the stop flag, false by failures.
    bool cmdLoop();
    void checkStatus();
    int disposeRet(ComCmd* cmd, ComRet* ret);
    // Closes and deletes the protocol object under the connection mutex.
    void closeCom();

    com::Com* m_com = nullptr;
    ComConnectionInfo m_info;
    QMutex m_mutex; // guards m_com
    WaitEvent m_stop{false};
    ComCmdQue m_queue;
    QElapsedTimer m_pollClock; // monotonic, unlike a time of day
    QString m_errorPrefix;
    // The print starts handed to this connection, for abortStartPrint.
    ComStartPrints m_starts;
};
