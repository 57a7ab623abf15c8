#include "back/ProfileFiles.h"

#include "back/CheckedSettings.h"
#include "back/Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <zrmesh/SaveFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool existsOnDisk(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0; // a dangling link is there too
}

bool writeAllTo(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

const char copyPrefix[] = ".profile-";

// A copy of an earlier release names no owner; its write ended long ago
// when it is this old.
constexpr qint64 ownerlessCopyAgeSecs = 3600;

// A new empty file beside the target, with a short hidden name so that it
// is never listed as a profile and fits even where the target's name is at
// the file system's limit: ".profile-<pid>-<random>", the process id telling
// whether the write that made it still runs. Made with 0666 less the umask,
// as a plain new file.
int createCopyFile(const QString& dir, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(Utils::joinPath(dir, copyPrefix)) + QByteArray::number(qint64(::getpid())) + '-' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The target's mode goes into the copy, and with keep its checked text, so
// that the keys this write leaves alone stay as they are. A value the
// settings reader must not decode is left out (it reads as its default
// anyway); a target beyond any settings file's size is not written over.
bool copyTarget(const QString& path, int fd, bool keep)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return errno == ENOENT || errno == ENAMETOOLONG; // nothing to keep; the rename tells the rest
    if (keep) {
        const CheckedSettings old(path);
        if (!old.readable())
            return false;
        if (old.tooLarge()) {
            old.log("Settings file", "not written over");
            return false;
        }
        old.log("Settings file", "left out of the file written");
        if (!writeAllTo(fd, old.text()))
            return false;
    }
    return ::fchmod(fd, st.st_mode & 07777) == 0;
}

} // namespace

namespace ProfileFiles {

QString sanitizedName(const QString& name)
{
    static const char forbidden[] = {'\\', '/', ':', '*', '?', '"', '<', '>', '|', '\0'};
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 128 && std::find(std::begin(forbidden), std::end(forbidden), char(c.unicode())) !=
                                     std::end(forbidden))
            out += QString::number(c.unicode());
        else
            out += c;
    }
    return out;
}

QString ruleFileName(const QString& dir, int machineId, const QString& name, const QString& ext)
{
    return Utils::joinPath(dir, QString::number(machineId) + '_' + sanitizedName(name) + ext);
}

QStringList listFolder(const QString& dir, const QString& ext)
{
    const QStringList names =
        QDir(dir).entryList(QStringList{'*' + ext}, QDir::Files | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& n : names)
        paths << Utils::joinPath(dir, n);
    return paths;
}

QString freePath(const QString& rulePath, const QString& ext, const std::function<bool(const QString&)>& taken)
{
    const QString stem = rulePath.left(rulePath.size() - ext.size());
    QString path = rulePath;
    for (int n = 2; taken(path) || existsOnDisk(path); ++n)
        path = stem + '_' + QString::number(n) + ext;
    return path;
}

int removeStaleCopies(const QString& dir)
{
    const QDir folder(dir);
    int removed = 0;
    // The settings' own temporaries and lock of a copy begin with its name.
    const QFileInfoList entries =
        folder.entryInfoList(QStringList{QString(copyPrefix) + '*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString rest = entry.fileName().mid(int(sizeof copyPrefix) - 1).section('.', 0, 0);
        const int dash = rest.indexOf('-');
        bool stale = false;
        if (dash > 0) {
            bool number = false;
            const long pid = rest.left(dash).toLong(&number);
            stale = number && !zrmesh::SaveFile::isOwnerRunning(pid);
        } else {
            stale = entry.lastModified().secsTo(QDateTime::currentDateTime()) > ownerlessCopyAgeSecs;
        }
        if (stale && QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

bool writeSettings(const QString& path, const std::function<void(QSettings&)>& fill, bool keepKeys)
{
    removeStaleCopies(QFileInfo(path).absolutePath());
    QByteArray copy;
    const int fd = createCopyFile(QFileInfo(path).absolutePath(), copy);
    if (fd < 0)
        return false;
    bool ok = copyTarget(path, fd, keepKeys);
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        QSettings s(QFile::decodeName(copy), QSettings::IniFormat);
        fill(s);
        s.sync();
        ok = s.status() == QSettings::NoError;
    }
    ok = ok && ::rename(copy.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(copy.constData());
    return ok;
}

bool readProfile(const QString& path, const char* what, QString* why, const std::function<void(QSettings&)>& read)
{
    CheckedSettings checked(path);
    QString problem = checked.problem();
    if (problem.isEmpty()) {
        try {
            read(checked.settings());
            return true;
        } catch (const std::bad_alloc&) {
            problem = QStringLiteral("out of memory while reading");
        }
    }
    checked.log(what, "the profile is not loaded");
    if (checked.whole())
        std::printf("%s %s: %s; the profile is not loaded\n", what, path.toLocal8Bit().constData(),
                    problem.toLocal8Bit().constData());
    std::fflush(stdout);
    if (why)
        *why = problem;
    return false;
}

bool removeFile(const QString& path)
{
    return QFile::remove(path) || !existsOnDisk(path);
}

} // namespace ProfileFiles
