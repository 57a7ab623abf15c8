/*
 * Builds temporary file names that end in the process id, and sweeps out those whose process is
 * gone. Both constructors take the shared-memory key first, so this process counts as alive before
 * it names a file. getTempFile and removeTempFiles must agree on where the id stands in a name.
 */
#include "engine/TempFileMgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace engine {

namespace {

QString processId()
{
    return QString::number(QCoreApplication::applicationPid());
}

} // namespace

TempFileMgr::TempFileMgr() : m_path(QStringLiteral("."))
{
    lock();
}

TempFileMgr::TempFileMgr(const QString& folder)
{
    lock();
    setPath(folder);
}

TempFileMgr::~TempFileMgr() = default;

QString TempFileMgr::lockKey(const QString& owner)
{
    return QStringLiteral("QH_%1").arg(owner);
}

void TempFileMgr::lock()
{
    m_memory.setKey(lockKey(processId()));
    // One byte is enough: the segment's existence is the mark, and its content is not used.
    m_memory.create(1, QSharedMemory::ReadWrite);
}

bool TempFileMgr::setPath(const QString& folder)
{
    // The result is not looked at, since the folder test at the end decides; m_path changes even
    // when that test fails.
    QDir().mkpath(folder);
    m_path = QDir(folder).absolutePath();
    return QFileInfo(m_path).isDir();
}

QString TempFileMgr::getTempFile(const QString& name) const
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // For process 4242 and folder /t, "part.v2.stl" becomes "/t/part_4242.stl"; the middle "v2" is
    // dropped.
    QString file = m_path + QLatin1Char('/') + info.baseName() + QLatin1Char('_') + processId();
    if (!suffix.isEmpty()) {
        file += QLatin1Char('.') + suffix;
    }
    return file;
}

void TempFileMgr::removeTempFiles(const QString& prefix) const
{
    const QDir dir(m_path);
    const QStringList names = dir.entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString base = name.section(QLatin1Char('.'), 0, 0);
        // "part_4242.stl" gives the base "part_4242" and the owner "4242". Without an underscore
        // lastIndexOf returns -1, so the whole base is taken as the owner.
        const QString owner = base.mid(base.lastIndexOf(QLatin1Char('_')) + 1);
        if (!isLock(owner)) {
            // A folder or a file we may not delete stays; nothing depends on it.
            QFile::remove(dir.filePath(name));
        }
    }
}

bool TempFileMgr::isLock(const QString& owner)
{
    QSharedMemory memory(lockKey(owner));
    if (!memory.attach(QSharedMemory::ReadWrite)) {
        return false;
    }
    memory.detach();
    return true;
}

} // namespace engine
