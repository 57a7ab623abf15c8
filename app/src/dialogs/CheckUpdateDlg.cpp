/*
 * Starts update checks on the worker thread and shows their outcome. The constructor asks for the
 * silent check and exec() for a manual one; both outcomes arrive in onCheckDone() through the GUI
 * thread's event loop, and m_lastAuto tells it whether a result without a new version is to be
 * shown or dropped.
 */
#include "dialogs/CheckUpdateDlg.h"

#include "back/ConfigMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "dialogs/UpdateInfoDlg.h"
#include "dialogs/WebGet.h"
#include "kit/MsgDlg.h"

#include <QBoxLayout>
#include <QEvent>

CheckUpdateDlg::CheckUpdateDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    translate();
    m_status.setAlignment(Qt::AlignCenter);
    mainLayout()->setContentsMargins(20, 20, 20, 20);
    mainLayout()->addWidget(&m_status);
    // Connected before the first request, so that no outcome is sent with nobody listening.
    connect(&m_thd, &_CheckUpdateThd::checkDone, this, &CheckUpdateDlg::onCheckDone);
    const ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    if (cfg.autoCheckUpdate) {
        m_lastAuto = true;
        m_thd.startCheck(cfg.language, true);
    }
}

int CheckUpdateDlg::exec()
{
    // Cleared before the request: from here on an outcome is reported to the user, even if it
    // comes from the silent check still under way.
    m_lastAuto = false;
    m_thd.startCheck(Singleton<ConfigMgr>::instance()->language, false);
    return TitleDlg::exec();
}

bool CheckUpdateDlg::exitThread(int ms)
{
    // A negative time means waiting without limit.
    return m_thd.exit(ms < 0 ? ULONG_MAX : (unsigned long)ms);
}

void CheckUpdateDlg::onCheckDone(bool newer, bool failed, QString version)
{
    // Closes "Checking for Updates..." once control is back in its loop;
    // an outcome that comes while it is not shown leaves the next one open.
    if (isVisible())
        QMetaObject::invokeMethod(this, "accept", Qt::QueuedConnection);
    // The main window is the parent of the messages, since this dialog is about to close.
    QWidget* main = MainWndPtr::s_ptr;
    if (newer) {
        // The worker guards its texts with a lock and returns copies, so a later check cannot
        // change the one on show.
        QString intro = m_thd.introText();
        UpdateInfoDlg offer(main, intro, m_lastAuto ? version : QString());
        if (offer.exec() == QDialog::Accepted)
            openWebUrl(m_thd.downloadUrl());
        return;
    }
    if (m_lastAuto)
        return;
    if (failed)
        MsgDlg::warning(main, ts(11), ts(301));
    else
        MsgDlg::information(main, ts(17),
                            ts(353));
}

void CheckUpdateDlg::translate()
{
    setWindowTitle(ts(9));
    m_status.setText(ts(281));
}

void CheckUpdateDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        // The new texts may need another size; it is worked out at the next showing.
        m_needAdjust = true;
    }
    TitleDlg::changeEvent(e);
}

void CheckUpdateDlg::showEvent(QShowEvent* e)
{
    TitleDlg::showEvent(e);
    if (m_needAdjust) {
        adjustSize();
        m_needAdjust = false;
    }
}
