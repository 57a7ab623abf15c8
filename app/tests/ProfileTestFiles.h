#pragma once

// Fixture files of the profile and settings tests, written by the parent
// into a child's home before it starts and read back after it ends.

#include "StartupChild.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <map>
#include <stdexcept>
#include <string>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

inline QString userDirOf(const StartupChild& child) { return child.home() + "/.Sorrelvaunt"; }
inline QString sliceDirOf(const StartupChild& child) { return userDirOf(child) + "/slice_profile"; }
inline QString supportDirOf(const StartupChild& child) { return userDirOf(child) + "/support_resolution"; }

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders on the way.
inline bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly) &&
           f.write(bytes) == bytes.size();
}

// The names in the folder, hidden ones included, in name order.
inline QStringList folderNames(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A settings file of the current version with these groups.
inline bool putConfig(const StartupChild& child, const QByteArray& groups)
{
    return putFile(userDirOf(child) + "/config", "[General]\nversion=1.2.0\n\n" + groups);
}

// In a child: folder modes bind this process too when it runs as root, which
// otherwise writes into a read-only folder all the same. Drops the override
// of file permissions from the effective capabilities.
inline bool obeyFileModes()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Every key of an INI file with its value as text, "group/key" for a key
// in a group.
inline std::map<QString, QString> iniValues(const QString& path)
{
    QSettings s(path, QSettings::IniFormat);
    std::map<QString, QString> values;
    for (const QString& k : s.allKeys())
        values[k] = s.value(k).toString();
    return values;
}

// The keys of one group of iniValues, without the group's prefix.
inline std::map<QString, QString> groupOf(const std::map<QString, QString>& values, const QString& group)
{
    std::map<QString, QString> out;
    for (const auto& [k, v] : values)
        if (k.startsWith(group + '/'))
            out[k.mid(group.size() + 1)] = v;
    return out;
}

// What f throws as a std::runtime_error, or "nothing".
template <class F>
std::string runtimeErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "nothing";
}
