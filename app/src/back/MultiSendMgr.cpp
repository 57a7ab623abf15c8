/*
 * Spreads one file over several printers by moving ids from a waiting list into an active set and
 * filing them in the result as they leave. sendMultiGcode fills both; after that the sendGcodeDone
 * and connectStateChanged signals of MultiComMgr drive the work. Each active id that ends pulls in
 * the next waiting one, and the result goes out once the active set is empty.
 */
#include "back/MultiSendMgr.h"

#include "back/ComCause.h"
#include "back/ComStartPrint.h"
#include "back/MultiComMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"

#include <cstdint>

namespace {

MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }

// The end of an upload whose printer went away.
ComRet lostRet()
{
    ComRet ret(com::COM_DISCONNECTED);
    com::failure_info failure;
    failure.code = com::COM_DISCONNECTED;
    ret.cause = ComCause::exchangeText(failure);
    return ret;
}

} // namespace

MultiSendMgr::MultiSendMgr()
{
    qRegisterMetaType<MultiCmdExecInfo>("MultiCmdExecInfo");
    connect(&coms(), &MultiComMgr::connectStateChanged, this, &MultiSendMgr::onConnectStateChanged);
    connect(&coms(), &MultiComMgr::sendGcodeDone, this, &MultiSendMgr::onSendGcodeDone);
}

bool MultiSendMgr::sendMultiGcode(const QList<int>& ids, const QString& filePath, const QString& fileName,
                                  bool printNow)
{
    m_filePath = filePath;
    m_fileName = fileName;
    m_printNow = printNow;
    m_result = MultiCmdExecInfo();
    // With seven ready ids and nothing running, the first five start and the last two wait, in
    // list order.
    for (int id : ids) {
        if (m_active.contains(id) || m_waiting.contains(id))
            continue; // already in this send: one upload per printer
        if (!isReady(id)) {
            m_result.skipped.insert(id);
        } else if (m_active.size() >= maxUploads) {
            m_waiting.append(id);
            emit sendPrecentChanged(id, 0, 0.0f);
        } else {
            startUpload(id);
            emit sendPrecentChanged(id, 0, 0.0f);
        }
    }
    if (m_active.isEmpty())
        return false;
    emit sendMultiGcodeStart();
    return true;
}

bool MultiSendMgr::isBusy() const { return !m_active.isEmpty(); }

bool MultiSendMgr::abortMultiSend(int id)
{
    if (id == -1) {
        // Emptied before the uploads are asked to stop, so that one ending cancelled finds no
        // waiting printer to start.
        m_waiting.clear();
        bool asked = false;
        // The call stands left of ||, otherwise the first true answer would short-circuit and the
        // remaining uploads would not be asked to stop.
        for (int active : m_active)
            asked = coms().abortStartPrint(active) || asked;
        return asked;
    }
    m_waiting.removeAll(id);
    return coms().abortStartPrint(id);
}

// Runs on the connection's thread, so it only unpacks the id and emits, leaving the members to the
// GUI thread.
void MultiSendMgr::updateCall(int percent, float rate, void* user)
{
    emit Singleton<MultiSendMgr>::instance()->sendPrecentChanged(int(reinterpret_cast<intptr_t>(user)), percent,
                                                                 rate);
}

void MultiSendMgr::onSendGcodeDone(int id, const ComRet& ret)
{
    if (m_active.isEmpty())
        return;
    if (m_active.remove(id)) {
        if (ret.code == 15) {
            m_result.canceled.insert(id);
        } else if (ret.code == 0) {
            m_result.succeeded.insert(id);
        } else {
            m_result.failed.insert(id);
            m_result.failures.insert(id, ret);
        }
        // Comes before the emptiness test: a printer started here keeps m_active filled and holds
        // back the done signal.
        sendWaitConnection();
    }
    if (m_active.isEmpty())
        emit sendMultiGcodeDone(m_result);
}

void MultiSendMgr::onConnectStateChanged(int id, bool connected)
{
    if (connected || m_active.isEmpty())
        return;
    // A lost printer may be reported by its upload's end as well; whichever signal comes first
    // removes the id, so it is counted once.
    if (m_active.remove(id)) {
        m_result.failed.insert(id);
        m_result.failures.insert(id, lostRet());
        sendWaitConnection();
        if (m_active.isEmpty())
            emit sendMultiGcodeDone(m_result);
    } else if (m_waiting.removeAll(id) > 0) {
        // A waiting printer held no upload place, so nothing is started in its stead.
        m_result.failed.insert(id);
        m_result.failures.insert(id, lostRet());
    }
}

bool MultiSendMgr::sendWaitConnection()
{
    // A waiting printer that is not ready is skipped and the next one tried,
    // so that no printer is left waiting once the send is over.
    while (!m_waiting.isEmpty()) {
        const int id = m_waiting.takeFirst();
        // Only the status is tested again, as it may have changed during the wait; the model was
        // checked before the id was queued.
        if (coms().dat(id).status.type != StatusReady) {
            m_result.skipped.insert(id);
            continue;
        }
        startUpload(id);
        return true;
    }
    return false;
}

void MultiSendMgr::startUpload(int id)
{
    // The id itself travels as the user pointer's value, which updateCall casts back; nothing is
    // allocated or freed for it.
    coms().putCmd(id, new ComStartPrint(m_filePath, m_fileName, m_printNow, &MultiSendMgr::updateCall,
                                        reinterpret_cast<void*>(intptr_t(id))));
    m_active.insert(id);
}

bool MultiSendMgr::isReady(int id) const
{
    const ComDat& dat = coms().dat(id);
    return dat.info.machineId == Singleton<UiStateMgr>::instance()->machineId() && dat.status.type == StatusReady;
}
