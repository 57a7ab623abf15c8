/*
 * Keeps a set of connections, each under an integer id, and passes on what they report as signals
 * that carry that id. Opening one returns the id at once; the outcome comes later through the
 * connection's own signals. The handlers store each report in the id's record before they announce
 * it, with a second signal when the id is the current one. Closing is only a request: the id, its
 * record and the connection object are dropped when the connection reports that it failed or went
 * down.
 */
#include "back/MultiComMgr.h"

#include "back/ComStartPrint.h"
#include "back/ComUtils.h"
#include "back/Singleton.h"

#include <climits>

MultiComMgr::MultiComMgr()
{
    registerComRecords();
    // dat() falls back to this record for an id that is not open, so it can return a reference
    // even with nothing connected.
    m_dats[-1] = ComDat();
}

MultiComMgr::~MultiComMgr()
{
    // All are told to stop before the first wait, so they wind down side by side and the waits
    // overlap instead of adding up.
    for (const std::shared_ptr<ComConnection>& c : m_owners)
        c->disconnect();
    for (const std::shared_ptr<ComConnection>& c : m_owners)
        c->wait();
}

int MultiComMgr::openConnection(const com::usb_dev& dev)
{
    return initConnection(std::make_shared<ComConnection>(dev));
}

int MultiComMgr::openConnection(const QString& ip, unsigned short port)
{
    return initConnection(std::make_shared<ComConnection>(ip, port));
}

// Both forms of openConnection end here. The returned id is valid before the connection is up;
// connectFinished tells later whether it came up.
int MultiComMgr::initConnection(std::shared_ptr<ComConnection> connection)
{
    ComConnection* c = connection.get();
    const int id = m_nextId++;
    // Each relay carries the id it was made with: a signal still on its way
    // after the connection has gone finds the id closed and is dropped, and
    // is never taken for a later connection at the same address.
    QObject::connect(c, &ComConnection::connectFinished, this,
                     [this, id](bool ok, bool occupied, const QString& cause) {
                         onConnectFinished(id, ok, occupied, cause);
                     });
    // With this as the context object, Qt runs the relays in the manager's thread even when the
    // signal is emitted in another one, so the maps they touch need no lock.
    QObject::connect(c, &ComConnection::connectionError, this,
                     [this, id](const QString& text) { onConnectionError(id, text); });
    QObject::connect(c, &ComConnection::connectStateChanged, this,
                     [this, id](bool connected) { onConnectStateChanged(id, connected); });
    QObject::connect(c, &ComConnection::disconnectFinished, this, [this, id] {
        if (isConnected(id))
            emit disconnectFinished(id);
    });
    using Done = void (MultiComMgr::*)(int, const ComRet&);
    // Takes the connection's signal and the manager's signal as member pointers, so one lambda
    // serves every command result that is passed on unchanged apart from the id.
    const auto relayDone = [this, c, id](void (ComConnection::*from)(const ComRet&), Done to) {
        QObject::connect(c, from, this, [this, id, to](const ComRet& ret) {
            if (isConnected(id))
                emit(this->*to)(id, ret);
        });
    };
    relayDone(&ComConnection::abortPrintDone, &MultiComMgr::abortPrintDone);
    relayDone(&ComConnection::continePrintDone, &MultiComMgr::continePrintDone);
    relayDone(&ComConnection::pausePrintDone, &MultiComMgr::pausePrintDone);
    relayDone(&ComConnection::sendGcodeDone, &MultiComMgr::sendGcodeDone);
    QObject::connect(c, &ComConnection::infoUpdated, this, [this, id](const ComInfo& r) {
        updateDat(id, &ComDat::info, r, &MultiComMgr::datInfoUpdated, &MultiComMgr::datInfoUpdatedCurrent);
    });
    QObject::connect(c, &ComConnection::posUpdated, this, [this, id](const ComPos& r) {
        updateDat(id, &ComDat::pos, r, &MultiComMgr::datPosUpdated, &MultiComMgr::datPosUpdatedCurrent);
    });
    QObject::connect(c, &ComConnection::printInfoUpdated, this, [this, id](const ComPrintInfo& r) {
        updateDat(id, &ComDat::printInfo, r, &MultiComMgr::datPrintInfoUpdated,
                  &MultiComMgr::datPrintInfoUpdatedCurrent);
    });
    QObject::connect(c, &ComConnection::statusUpdated, this,
                     [this, id](const ComStatus& r) { onStatusUpdated(id, r); });
    QObject::connect(c, &ComConnection::popupUpdated, this, [this, id](const ComPopup& r) {
        updateDat(id, &ComDat::popup, r, &MultiComMgr::datPopupUpdated, &MultiComMgr::datPopupUpdatedCurrent);
    });

    // The id has to be registered before connect() starts the work: every relay looks its id up
    // and drops the signal when it is not found.
    m_owners.push_back(std::move(connection));
    m_dats[id] = ComDat();
    m_ids.insert(IdMap::value_type(id, c));
    c->connect();
    return id;
}

// The id stays open after this returns true; onConnectStateChanged or onConnectFinished removes
// it. False means that the id is not open.
bool MultiComMgr::closeConnection(int id)
{
    ComConnection* c = connectionOf(id);
    if (!c)
        return false;
    c->disconnect();
    return true;
}

bool MultiComMgr::closeAllConnection()
{
    for (const std::shared_ptr<ComConnection>& c : m_owners)
        c->disconnect();
    return !m_owners.empty();
}

// Tells whether every connection has been asked to stop, not whether it has ended. With no
// connections it is true.
bool MultiComMgr::isCloseAll() const
{
    for (const std::shared_ptr<ComConnection>& c : m_owners)
        if (!c->isSetDisconnect())
            return false;
    return true;
}

// The limit holds for each connection in turn: three of them with ms = 500 can take up to 1500 ms.
// A negative ms waits as long as it takes. Nothing is removed from the maps here.
void MultiComMgr::exit(int ms)
{
    closeAllConnection();
    for (const std::shared_ptr<ComConnection>& c : m_owners)
        c->wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

// Waits first, so that the object is not destroyed while it is still running. The caller's pointer
// is dead afterwards. m_ready and m_current are left to the caller.
void MultiComMgr::uinitConnection(ComConnection* connection)
{
    connection->wait();
    auto it = m_ids.right.find(connection);
    if (it != m_ids.right.end()) {
        // The id is read through the iterator, so the record must go before the map entry does.
        m_dats.erase(it->second);
        m_ids.right.erase(it);
    }
    for (auto o = m_owners.begin(); o != m_owners.end(); ++o)
        if (o->get() == connection) {
            // Destroyed here: its queued commands go with it.
            std::shared_ptr<ComConnection> last = std::move(*o);
            // The pointer was moved out first, so the destructor runs at the end of this block,
            // when m_owners no longer lists the connection.
            m_owners.erase(o);
            break;
        }
}

ComConnection* MultiComMgr::connectionOf(int id) const
{
    auto it = m_ids.left.find(id);
    return it == m_ids.left.end() ? nullptr : it->second;
}

// Counts connections from the moment they are opened, also those not yet up; getReadyConnections
// gives only the ones that are.
int MultiComMgr::getConnectionCnt() const { return int(m_ids.size()); }

int MultiComMgr::getCurrentConnection() const { return m_current; }

bool MultiComMgr::setCurrentConnection(int id)
{
    if (!isConnected(id))
        return false;
    if (id == m_current)
        return true;
    // Set before the signals, so that a slot calling datCurrent() already gets the new
    // connection's record.
    m_current = id;
    emit datInfoUpdatedCurrent();
    emit datPosUpdatedCurrent();
    emit datPrintInfoUpdatedCurrent();
    emit datStatusUpdatedCurrent();
    emit datPopupUpdatedCurrent();
    emit currentConnectionChanged(id);
    return true;
}

// Appends to ids without clearing what the caller already has in it.
void MultiComMgr::getReadyConnections(std::vector<int>& ids) const
{
    ids.insert(ids.end(), m_ready.begin(), m_ready.end());
}

bool MultiComMgr::isConnected(int id) const { return connectionOf(id) != nullptr; }

// Also matches a connection that is still being set up. id is written only on a match.
bool MultiComMgr::isConnected(const com::usb_dev& dev, int& id) const
{
    for (const auto& e : m_ids.left) {
        ComConnectionInfo info;
        e.second->getConnectionInfo(info);
        if (info.isUsb && info.dev.bus == dev.bus && info.dev.address == dev.address) {
            id = e.first;
            return true;
        }
    }
    return false;
}

bool MultiComMgr::isConnected(const QString& ip, unsigned short port, int& id) const
{
    for (const auto& e : m_ids.left) {
        ComConnectionInfo info;
        e.second->getConnectionInfo(info);
        if (!info.isUsb && info.ip == ip && info.port == port) {
            id = e.first;
            return true;
        }
    }
    return false;
}

bool MultiComMgr::getConnectionInfo(int id, ComConnectionInfo& info) const
{
    ComConnection* c = connectionOf(id);
    if (!c)
        return false;
    c->getConnectionInfo(info);
    return true;
}

QString MultiComMgr::getConnectionName(int id) const
{
    if (!isConnected(id))
        return QString();
    // at() finds the record because m_ids and m_dats gain and lose an id together.
    return m_dats.at(id).info.machineName;
}

QString MultiComMgr::getConnectionDescription(int id) const
{
    ComConnectionInfo info;
    if (!getConnectionInfo(id, info))
        return QString();
    const QString where = info.isUsb ? Singleton<ComUtils>::instance()->getDevDescription(info.dev)
                                     : QStringLiteral("IP: %1").arg(info.ip);
    // One pass over both placeholders: a "%2" in a printer's name stays text.
    return QStringLiteral("%1 - (%2)").arg(getConnectionName(id), where);
}

QString MultiComMgr::getProtocolVersion(int id) const
{
    QString version;
    if (ComConnection* c = connectionOf(id))
        c->getProtocolVersion(version);
    return version;
}

// For an id that is not open this is the shared record under -1, so check found before writing.
// The reference to an open id's record ends with the connection; don't keep it.
ComDat& MultiComMgr::dat(int id, bool* found)
{
    const bool open = isConnected(id);
    if (found)
        *found = open;
    return m_dats[open ? id : -1];
}

ComDat& MultiComMgr::datCurrent(bool* found) { return dat(m_current, found); }

// Takes over cmd whatever the result: it is deleted here when the id is not open, else handed to
// the connection. Callers must not use it afterwards.
bool MultiComMgr::putCmd(int id, ComCmd* cmd)
{
    ComConnection* c = connectionOf(id);
    if (!c) {
        delete cmd;
        return false;
    }
    // Joined before the command is queued, so the start of its execution cannot be missed.
    if (ComStartPrint* start = dynamic_cast<ComStartPrint*>(cmd))
        QObject::connect(start, &ComStartPrint::execStarted, this, [this, id] { onUploadStarted(id); });
    return c->putCmd(cmd, userPriority, false);
}

bool MultiComMgr::putCmdCurrent(ComCmd* cmd) { return putCmd(m_current, cmd); }

bool MultiComMgr::abortStartPrint(int id)
{
    ComConnection* c = connectionOf(id);
    return c && c->abortStartPrint();
}

void MultiComMgr::onConnectFinished(int id, bool ok, bool occupied, const QString& cause)
{
    ComConnection* c = connectionOf(id);
    if (!c)
        return;
    // A failed connection is removed before the signal, so slots already find the id closed.
    if (!ok)
        uinitConnection(c);
    emit connectFinished(id, ok, occupied, cause);
}

void MultiComMgr::onConnectionError(int id, const QString& text)
{
    if (!isConnected(id))
        return;
    // The description is looked up by id, which works only while the connection is registered.
    emit connectionError(id, QStringLiteral("%1 %2").arg(getConnectionDescription(id), text));
}

void MultiComMgr::onConnectStateChanged(int id, bool connected)
{
    ComConnection* c = connectionOf(id);
    if (!c)
        return;
    if (connected) {
        m_ready.insert(id);
        emit connectStateChanged(id, true);
        return;
    }
    // The current id falls back to -1 while the closing id is still registered, so slots of this
    // signal can still look it up. By the time connectStateChanged(id, false) goes out, it is
    // gone.
    if (id == m_current) {
        m_current = -1;
        emit currentConnectionChanged(-1);
    }
    m_ready.erase(id);
    uinitConnection(c);
    emit connectStateChanged(id, false);
}

// Stores one record, then signals. The check matters because m_dats[id] would create a record for
// a closed id.
template <class Rec>
void MultiComMgr::updateDat(int id, Rec ComDat::*field, const Rec& rec, void (MultiComMgr::*changed)(int),
                            void (MultiComMgr::*changedCurrent)())
{
    if (!isConnected(id))
        return;
    m_dats[id].*field = rec;
    emit(this->*changed)(id);
    if (id == m_current)
        emit(this->*changedCurrent)();
}

void MultiComMgr::onStatusUpdated(int id, const ComStatus& status)
{
    if (!isConnected(id))
        return;
    // Read before updateDat overwrites it. If the stored type is 1, reports of 1, 2, 2 emit
    // datTaskStatusChanged once, at the first 2.
    const int old = m_dats[id].status.type;
    updateDat(id, &ComDat::status, status, &MultiComMgr::datStatusUpdated, &MultiComMgr::datStatusUpdatedCurrent);
    if (old != status.type)
        emit datTaskStatusChanged(id);
}

void MultiComMgr::onUploadStarted(int id)
{
    // A connection already gone keeps no records.
    if (!isConnected(id))
        return;
    // Set here without waiting for a report; the next one is compared with this type in
    // onStatusUpdated.
    m_dats[id].status.type = StatusSending;
    emit datStatusUpdated(id);
    if (id == m_current)
        emit datStatusUpdatedCurrent();
}
