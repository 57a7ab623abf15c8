/*
 * Turns ComMgr's asynchronous signals into calls that return a plain yes or no: connecting blocks
 * in the dialog's exec(), disconnecting in m_loop, which the signals wired in the constructor end.
 */
#include "print/ConnectMgr.h"

#include "back/ComMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskAbortMgr.h"
#include "back/TextMgr.h"
#include "kit/MsgDlg.h"
#include "print/ConnectDlg.h"

ConnectMgr::ConnectMgr()
    : m_abortCom([] { return Singleton<TaskAbortMgr>::instance()->abortCom(); })
{
    ComMgr* com = Singleton<ComMgr>::instance();
    connect(com, &ComMgr::comErrored, this, &ConnectMgr::onErrored);
    connect(com, &ComMgr::connectErrored, this, &ConnectMgr::onErrored);
    connect(com, &ComMgr::disconnectDone, &m_loop, &QEventLoop::quit);
    // A connection that fails by itself meanwhile never says disconnectDone.
    connect(com, &ComMgr::connectChanged, this, [this](bool connected) {
        if (!connected)
            m_loop.quit();
    });
}

bool ConnectMgr::doConnect()
{
    ComMgr& com = *Singleton<ComMgr>::instance();
    if (com.isConnect())
        return true;
    if (m_connectDlg)
        m_connectDlg->exec();
    // The dialog's result is not used; asking ComMgr again also covers a cancelled or unset
    // dialog.
    return com.isConnect();
}

bool ConnectMgr::doDisconnect()
{
    if (m_abortCom && !m_abortCom())
        return false;
    // Waits only on true: with nothing open to end, no signal would come to quit the loop.
    if (Singleton<ComMgr>::instance()->disconnect())
        m_loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

void ConnectMgr::onErrored(const QString& text) { MsgDlg::critical(MainWndPtr::s_ptr, ts(11), text); }
