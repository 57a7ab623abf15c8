#pragma once

#include <QSharedMemory>
#include <QString>

namespace engine {

// Names the temporary files of a slice after this process and marks the
// process alive with a shared-memory key, so that a later slice of any copy
// of the program deletes what an ended copy left behind and nothing of a
// copy that still runs. One per process: Singleton<TempFileMgr>.
class TempFileMgr {
public:
    TempFileMgr();
    explicit TempFileMgr(const QString& folder);
    ~TempFileMgr();
    TempFileMgr(const TempFileMgr&) = delete;
    TempFileMgr& operator=(const TempFileMgr&) = delete;

    // Takes this process's key; a second manager of the process finds it
    // taken and holds none.
    void lock();
    // Creates the folder when missing and keeps its absolute path; false
    // when it is no folder afterwards.
    bool setPath(const QString& folder);
    const QString& path() const { return m_path; }

    // folder/base_pid.suffix, from the name's part before its first dot and
    // after its last one.
    QString getTempFile(const QString& name) const;
    // Deletes the folder's entries beginning with the prefix whose owner
    // (the text after the last "_" of the name's part before its first dot)
    // is not alive.
    void removeTempFiles(const QString& prefix) const;
    // Whether the process of that id holds its key.
    static bool isLock(const QString& owner);

    static QString lockKey(const QString& owner);

private:
    QSharedMemory m_memory;
    QString m_path;
};

} // namespace engine
