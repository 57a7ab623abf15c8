#pragma once

#include "back/ComRet.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

// How a send to several printers ended, by connection id.
struct MultiCmdExecInfo {
    QSet<int> skipped;   // another printer model, or not ready
    QSet<int> succeeded; // uploaded (and started) with code 0
    QSet<int> failed;    // another code, or the printer went away
    QSet<int> canceled;  // code 15
    // How each failed upload ended: its code, its cause in the user's words
    // and whether the file is on the printer whole though its print did
    // not start.
    QMap<int, ComRet> failures;
};
Q_DECLARE_METATYPE(MultiCmdExecInfo)

// Sends one print file to several printers of MultiComMgr at once: at most
// five uploads queued or running at a time, the others waiting in the
// order given; each upload that ends starts the next waiting printer that
// is ready. Used through Singleton<MultiSendMgr> on the GUI thread; the
// signals come there too, except sendPrecentChanged during an upload, which
// comes from the printer's connection thread.
class MultiSendMgr : public QObject {
    Q_OBJECT
public:
    MultiSendMgr();

    // Printers of another model than the current one or not ready are
    // skipped. True, after sendMultiGcodeStart, when an upload was started;
    // false without any signal when every printer was skipped. A call while
    // a send runs replaces the file for the printers still waiting and
    // starts the result afresh.
    bool sendMultiGcode(const QList<int>& ids, const QString& filePath, const QString& fileName, bool printNow);
    // An upload is queued or running.
    bool isBusy() const;
    // -1: the waiting printers are dropped (no result) and every upload is
    // asked to stop (each ends cancelled); true when one was asked. Another
    // id: dropped from the waiting printers and its upload asked to stop;
    // MultiComMgr::abortStartPrint's answer.
    bool abortMultiSend(int id);

    // The progress callback of every upload; user is the connection id.
    static void updateCall(int percent, float rate, void* user);

    static constexpr int maxUploads = 5;

signals:
    void sendMultiGcodeStart();
    // The last upload of the send ended; no printer waits any more.
    void sendMultiGcodeDone(const MultiCmdExecInfo& result);
    // Percent and KiB/s; (id, 0, 0) when the printer is taken into a send.
    void sendPrecentChanged(int id, int percent, float rate);

private:
    void onSendGcodeDone(int id, const ComRet& ret);
    void onConnectStateChanged(int id, bool connected);
    // Starts the first waiting printer that is ready; those before it that
    // are not are skipped. False when none was left to start.
    bool sendWaitConnection();
    void startUpload(int id);
    bool isReady(int id) const;

    bool m_printNow = false;
    QString m_filePath;
    QString m_fileName;
    QList<int> m_waiting;
    QSet<int> m_active;
    MultiCmdExecInfo m_result;
};
