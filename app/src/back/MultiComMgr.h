#pragma once

#include "back/ComConnection.h"
#include "back/ComRet.h"

#include "com/com_dev.h"

#include <QObject>
#include <QString>

#include <boost/bimap.hpp>

#include <map>
#include <memory>
#include <set>
#include <vector>

class ComCmd;

// The latest records of one printer.
struct ComDat {
    ComInfo info;
    ComPos pos;
    ComPrintInfo printInfo;
    ComStatus status; // type StatusSending while an upload runs
    ComPopup popup;
};

// The application's single entry to the printers: one ComConnection thread
// per printer under an int id (0, 1, 2, ... for the whole run, never
// reused), the latest records of each, and every connection signal relayed
// with its id. Used through Singleton<MultiComMgr>, on the GUI thread only;
// all signals are emitted there.
//
// What the windows receive when a printer goes away:
// - stopped by failures or an exception: connectionError(id, "<description>
//   Network error!..."), currentConnectionChanged(-1) if it was current,
//   connectStateChanged(id, false);
// - stopped on request: disconnectFinished(id), currentConnectionChanged(-1)
//   if it was current, connectStateChanged(id, false);
// - start failed: connectFinished(id, false, occupied, cause) only, cause
//   saying in the user's words what went wrong.
// By the time a false state or a failed start is relayed, the id, its
// records and its connection are gone; queued commands were released (a
// print start emits its execErrored). A signal that arrives for an id no
// longer open is dropped.
class MultiComMgr : public QObject {
    Q_OBJECT
public:
    MultiComMgr();
    ~MultiComMgr() override;

    // Open a connection and start its thread; the new id. They do not look
    // for an open connection to the same printer: ask isConnected first.
    int openConnection(const com::usb_dev& dev);
    int openConnection(const QString& ip, unsigned short port);
    int initConnection(std::shared_ptr<ComConnection> connection);
    // Ask the connection(s) to stop; false when not open (none open).
    bool closeConnection(int id);
    bool closeAllConnection();
    // Every open connection has been asked to stop.
    bool isCloseAll() const;
    // Asks every connection to stop, then waits for each thread in turn up
    // to ms.
    void exit(int ms);
    // Waits for the connection's thread to end, then forgets it and its records.
    void uinitConnection(ComConnection* connection);

    int getConnectionCnt() const;
    int getCurrentConnection() const;
    // False for an id not open; true without signals when already current.
    bool setCurrentConnection(int id);
    // Appends the ids whose connection has come up and not ended, ascending.
    void getReadyConnections(std::vector<int>& ids) const;
    bool isConnected(int id) const;
    // An open USB connection with this bus number and device address.
    bool isConnected(const com::usb_dev& dev, int& id) const;
    // An open network connection with this address text and port.
    bool isConnected(const QString& ip, unsigned short port, int& id) const;
    bool getConnectionInfo(int id, ComConnectionInfo& info) const;
    // The cached printer name; empty for an id not open.
    QString getConnectionName(int id) const;
    // "<name> - (USB: <product>)" or "<name> - (IP: <address>)"; empty for an
    // id not open.
    QString getConnectionDescription(int id) const;
    QString getProtocolVersion(int id) const;
    // The records of the id; for an id not open the default set (all 0 and
    // empty), with *found false.
    ComDat& dat(int id, bool* found = nullptr);
    ComDat& datCurrent(bool* found = nullptr);

    // Takes the command and queues it at priority 3 without dropping
    // duplicates; an id not open deletes it and gives false. A print start's
    // execStarted sets the printer's status type to StatusSending.
    bool putCmd(int id, ComCmd* cmd);
    bool putCmdCurrent(ComCmd* cmd);
    // ComConnection::abortStartPrint: also cancels a print start still
    // waiting in the queue. False for an id not open.
    bool abortStartPrint(int id);

    static constexpr int userPriority = 3;

signals:
    void connectFinished(int id, bool ok, bool occupied, const QString& cause);
    void connectionError(int id, const QString& text);
    void connectStateChanged(int id, bool connected);
    void currentConnectionChanged(int id);
    void disconnectFinished(int id);
    void abortPrintDone(int id, const ComRet& ret);
    void continePrintDone(int id, const ComRet& ret);
    void pausePrintDone(int id, const ComRet& ret);
    void sendGcodeDone(int id, const ComRet& ret);
    void datInfoUpdated(int id);
    void datPosUpdated(int id);
    void datPrintInfoUpdated(int id);
    void datStatusUpdated(int id);
    void datPopupUpdated(int id);
    // A status update changed the status type.
    void datTaskStatusChanged(int id);
    void datInfoUpdatedCurrent();
    void datPosUpdatedCurrent();
    void datPrintInfoUpdatedCurrent();
    void datStatusUpdatedCurrent();
    void datPopupUpdatedCurrent();

private:
    // The relays, each with the id of the connection that sent it.
    void onConnectFinished(int id, bool ok, bool occupied, const QString& cause);
    void onConnectionError(int id, const QString& text);
    void onConnectStateChanged(int id, bool connected);
    void onStatusUpdated(int id, const ComStatus& status);
    void onUploadStarted(int id);
    // Replaces one record and emits its signal (and the current one).
    template <class Rec>
    void updateDat(int id, Rec ComDat::*field, const Rec& rec, void (MultiComMgr::*changed)(int),
                   void (MultiComMgr::*changedCurrent)());

    ComConnection* connectionOf(int id) const;

    using IdMap = boost::bimap<int, ComConnection*>;

    int m_nextId = 0;
    int m_current = -1;
    std::vector<std::shared_ptr<ComConnection>> m_owners;
    IdMap m_ids;
    std::map<int, ComDat> m_dats; // -1: the default set
    std::set<int> m_ready;
};
