/*
 * Works out the program's paths from three roots, then creates the user's folders on disk. Most
 * paths are plain joins, but the temporary folder takes two steps: privateTempPath picks a place
 * from its arguments and the runtime folder's owner, and ensurePrivateDir creates or checks it
 * there. When that place is refused, freshDirBeside supplies another, so the final path can differ
 * from the one picked.
 */
#include "back/PathMgr.h"

#include "back/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void makeDirIfMissing(const QString& path)
{
    if (!QFileInfo::exists(path))
        QDir().mkdir(path); // one level: the parent is expected to be there
}

// A folder of our own beside the refused one.
QString freshDirBeside(const QString& path)
{
    // mkdtemp overwrites the six X characters in this buffer with a unique suffix and creates the
    // folder with mode 0700, so the buffer afterwards holds the real name.
    QByteArray templ = QFile::encodeName(path) + "-XXXXXX";
    if (!::mkdtemp(templ.data())) {
        std::printf("Cannot make a private temporary folder beside %s: %s\n", QFile::encodeName(path).constData(),
                    std::strerror(errno));
        std::fflush(stdout);
        return QString();
    }
    return QFile::decodeName(templ);
}

} // namespace

PathMgr::PathMgr()
{
    const QString app = QCoreApplication::applicationDirPath();
    const QString home = QDir::homePath();
    const QString temp = QDir::tempPath();

    const QString user = Utils::joinPath(home, ".Sorrelvaunt");

    m_adDir = Utils::joinPath(user, "ad");
    m_adapterDir = Utils::joinPath(app, "adapter");
    m_userDir = user;
    m_sliceProfileDir = Utils::joinPath(m_userDir, "slice_profile");
    m_supportProfileDir = Utils::joinPath(m_userDir, "support_resolution");
    m_dataDir = Utils::joinPath(app, "data");
    m_docDir = Utils::joinPath(app, "doc");
    m_engineDir = Utils::joinPath(app, "engine");
    m_exampleDir = Utils::joinPath(app, "example");
    m_firmwareDir = Utils::joinPath(app, "firmware");
    m_userFirmwareDir = Utils::joinPath(m_userDir, "firmware2.00");
    m_homeDir = home;
    // Only a candidate until ensurePrivateDir has run below.
    m_tempDir = privateTempPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), temp, unsigned(::geteuid()));
    m_appDir = app;
    m_defaultSaveDir = Utils::joinPath(home, "Documents", "Sorrelvaunt");
    m_booleanKitPath = Utils::joinPath(app, "rovivozoriv.so");
    m_resourceDir = Utils::joinPath(app, "resource");

    // The user folder comes first because makeDirIfMissing creates a single level and the four
    // folders after it lie inside.
    makeDirIfMissing(m_userDir);
    makeDirIfMissing(m_adDir);
    makeDirIfMissing(m_sliceProfileDir);
    makeDirIfMissing(m_supportProfileDir);
    makeDirIfMissing(m_userFirmwareDir);
    // The answer must be stored: it may be a fresh folder with another name, or empty.
    m_tempDir = ensurePrivateDir(m_tempDir);
    makeDirIfMissing(m_defaultSaveDir);
}

QString PathMgr::privateTempPath(const QString& runtimeDir, const QString& tempPath, unsigned uid)
{
    struct stat st;
    // A runtime folder that is unset, missing or owned by another uid falls through to the
    // temporary path.
    if (!runtimeDir.isEmpty() && ::stat(QFile::encodeName(runtimeDir).constData(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == uid)
        return Utils::joinPath(runtimeDir, ".Sorrelvaunt");
    // Qt gives an empty temporary path when TMPDIR names a missing folder.
    const QString base = tempPath.isEmpty() ? QStringLiteral("/tmp") : tempPath;
    // The uid keeps users of a shared temporary folder apart: uid 1000 with an empty tempPath
    // gives "/tmp/.Sorrelvaunt-1000".
    return Utils::joinPath(base, ".Sorrelvaunt-" + QString::number(uid));
}

QString PathMgr::ensurePrivateDir(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is no failure here, since a folder from an earlier run is usual; it goes through the
    // same checks as a new one.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        std::printf("Cannot make the temporary folder %s: %s\n", name.constData(), std::strerror(errno));
        std::fflush(stdout);
        return freshDirBeside(path);
    }
    // Checked through a descriptor that does not follow a link, so what is
    // checked is what gets its mode fixed.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const char* why = nullptr;
    // The first failing test sets the reason and ends the chain, so the mode is changed only on a
    // folder already known to be the user's. The mask 07777 includes the special bits: 0755 and
    // 01700 both become 0700.
    if (fd < 0)
        why = errno == ELOOP || errno == ENOTDIR ? "a link or not a folder" : std::strerror(errno);
    else if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        why = "not a folder";
    else if (st.st_uid != ::geteuid())
        why = "owned by another user";
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        why = std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    // No reason set means that every check passed or the mode was put right.
    if (!why)
        return path;
    const QString fresh = freshDirBeside(path);
    std::printf("Refused the temporary folder %s (%s); using %s\n", name.constData(), why,
                QFile::encodeName(fresh).constData());
    std::fflush(stdout);
    return fresh;
}
