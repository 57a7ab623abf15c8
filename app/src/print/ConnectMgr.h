#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <functional>

class ConnectDlg;

// Gives its callers a connected single printer (ComMgr): runs the connect
// dialog when none is connected, waits for a disconnect to finish and shows
// the errors ComMgr reports later. Used through Singleton<ConnectMgr>, on
// the GUI thread.
class ConnectMgr : public QObject {
    Q_OBJECT
public:
    ConnectMgr();

    // The main window's dialog; null until set (doConnect then only reports).
    void setConnectDlg(ConnectDlg* dlg) { m_connectDlg = dlg; }
    // Asked before a disconnect whether a print transfer may be cancelled;
    // true goes on. TaskAbortMgr::abortCom unless replaced.
    void setAbortCom(std::function<bool()> check) { m_abortCom = std::move(check); }

public slots:
    // True when connected, at once or after the dialog.
    bool doConnect();
    // False when the user keeps a running transfer; otherwise asks for the
    // disconnect and, when one was open, waits (input held off) until the
    // connection has ended, by request or by itself.
    bool doDisconnect();
    void onErrored(const QString& text);

private:
    ConnectDlg* m_connectDlg = nullptr;
    QEventLoop m_loop;
    std::function<bool()> m_abortCom;
};
