#pragma once

#include "back/TaskBase.h"

#include <QString>

#include <atomic>

// Uploads a print file over the single printer connection and, with the
// start flag, starts printing it. Can be aborted.
class TaskStartPrint : public TaskBase {
    Q_OBJECT
public:
    // Clears an abort asked for an earlier run.
    void setArgs(const QString& file, const QString& name, bool start);

    void abort() override;
    bool canAbort() const override;
    QString description() const override;
    // Uploads and waits for the end of the upload in an event loop of its
    // own. Without a printer it ends at once, as finished.
    void run() override;

    // The print command's progress callback (called on the connection's
    // thread): the description, a blank and the speed as "(12.5KB/S)" when
    // it is above 0.
    static void updateCall(int progress, float speed, void* user);

public slots:
    void onAborted();
    void onErrored(const QString& text);

private:
    QString m_file;
    QString m_name;
    bool m_start = false;
    std::atomic<bool> m_abortAsked{false};
};
