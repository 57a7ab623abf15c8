#pragma once

// A folder that this process cannot write, named by SV_READONLY_FOLDER in
// a child's environment. Root is not stopped by file modes, so for root the
// folder becomes a read-only bind mount in a mount namespace of the
// process's own, which has to be made before any thread exists: here, while
// the program's statics are built. Any other user gets the folder with mode
// 0555 from the parent (makeReadOnly). readOnlyFolderError is the errno of
// a failed set-up, 0 when done or not asked.

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

inline const int readOnlyFolderError = [] {
    const char* folder = std::getenv("SV_READONLY_FOLDER");
    if (!folder || ::geteuid() != 0)
        return 0;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return errno;
    return 0;
}();

// In the parent: what a child needs to find the folder read-only; undone
// by makeWritable.
template <class Child>
void makeReadOnly(Child& child, const QString& folder)
{
    if (::geteuid() == 0)
        child.setEnv("SV_READONLY_FOLDER", folder);
    else
        ::chmod(QFile::encodeName(folder).constData(), 0555);
}

inline void makeWritable(const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0755); }
