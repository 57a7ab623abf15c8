/*
 * Fetches advertisements on a worker thread, stores them in the ad folder and shows the stored one
 * on the GUI thread. doProcess() reads and shows first and then starts the thread; each cycle()
 * downloads the description to a temporary place, checks it, fetches its pictures and copies
 * everything into the folder. A queued onDownloadReady() then brings the result back to the GUI
 * thread. The two threads share m_adInfo under m_lock, while m_stop and m_wake carry the request
 * to end.
 */
#include "dialogs/AdMgr.h"

#include "back/CheckedSettings.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"
#include "dialogs/AdDlg.h"
#include "dialogs/OnlineCfg.h"
#include "dialogs/OnlineExit.h"
#include "dialogs/UrlMgr.h"
#include "dialogs/WebGet.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr unsigned long kCycleMs = 3600000;
// A description fetched within this time of the start still shows.
constexpr qint64 kLateShowMs = 1000;

QString adFile(const QString& name)
{
    return Utils::joinPath(Singleton<PathMgr>::instance()->adDir(), name);
}

// Replaces the target only once the copy is whole.
bool copyOver(const QString& from, const QString& to)
{
    // The source is read whole into memory, and QSaveFile writes beside the target, so until
    // commit() succeeds the old file stays as it was.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = source.readAll();
    // A read that fails part-way gives shorter data that would still be written without complaint,
    // so the source's error state is checked as well as the written count.
    if (source.error() != QFileDevice::NoError || target.write(data) != data.size()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

std::function<qint64()>& testClock()
{
    // Empty until setClock() fills it, and an empty one means the system clock.
    static std::function<qint64()> c;
    return c;
}

qint64 now()
{
    return testClock() ? testClock()() : QDateTime::currentMSecsSinceEpoch();
}

bool isCurrent(const QDateTime& begin, const QDateTime& end)
{
    // Reads the system clock directly: the clock set by setClock() serves the 1000 ms rule alone
    // and does not move an advertisement's period.
    const QDateTime now = QDateTime::currentDateTime();
    return !(now < begin) && now < end;
}

QString pictureName(const QString& url) { return url.mid(url.lastIndexOf('/') + 1); }

void logRefusal(const char* what, const QString& why)
{
    std::printf("Advertisement: %s: %s\n", what, why.toLocal8Bit().constData());
    // Flushed at once, so that the line is not held back in the buffer when the output goes to a
    // file or pipe.
    std::fflush(stdout);
}

} // namespace

AdMgr::AdMgr()
{
    // doProcess() takes an AdDlg*, and a queued call by name can carry only argument types the
    // meta-type system knows, under the name the caller uses.
    qRegisterMetaType<AdDlg*>();
    qRegisterMetaType<AdDlg*>("AdDlgPtr");
}

void AdMgr::setClock(std::function<qint64()> c)
{
    testClock() = std::move(c);
}

void AdMgr::doProcess(AdDlg* dlg)
{
    // Taken before the dialog opens: onDownloadReady() measures its 1000 ms from here.
    m_processTime = now();
    QStringList pictures;
    // When the stored description cannot be read the list comes back empty, and the clean-up that
    // follows removes every picture.
    readAdInfo(&pictures);
    // Before the thread starts, the folder is this thread's alone.
    removeUnnamedPictures(pictures);
    // Kept only when nothing was shown, which is what limits the program to one advertisement per
    // run.
    if (!dlg || !dlg->exec(adInfo()))
        m_pendingDlg = dlg;
    // A thread that has already ended is not started again, so a second call cannot revive it
    // after exit().
    if (!isRunning() && !isFinished())
        start(QThread::InheritPriority);
}

void AdMgr::onDownloadReady()
{
    readAdInfo();
    // The dialog stays pending when exec() refuses, so a later download could still use it, but
    // only within the same 1000 ms.
    if (m_pendingDlg && now() - m_processTime <= kLateShowMs &&
        m_pendingDlg->exec(adInfo()))
        m_pendingDlg = nullptr;
}

void AdMgr::readAdInfo(QStringList* pictures)
{
    // Read into a local copy first: the file is parsed without holding the lock, and a refused
    // file leaves m_adInfo alone.
    AdInfo stored;
    const bool read = readStored(adFile("adInfo"), stored);
    if (pictures)
        *pictures = read ? stored.imgs.values() : QStringList();
    if (!read)
        return;
    QMutexLocker lock(&m_lock);
    // Keys the file does not give keep what they held.
    m_adInfo.id = stored.id;
    m_adInfo.beginTime = stored.beginTime;
    m_adInfo.endTime = stored.endTime;
    // The keys are merged one by one: if the memory holds url_de_DE and the new file gives just
    // url_en_US, both are there afterwards.
    for (auto it = stored.urls.cbegin(); it != stored.urls.cend(); ++it)
        m_adInfo.urls[it.key()] = it.value();
    for (auto it = stored.imgs.cbegin(); it != stored.imgs.cend(); ++it)
        m_adInfo.imgs[it.key()] = it.value();
}

bool AdMgr::readStored(const QString& file, AdInfo& info)
{
    CheckedSettings checked(file);
    if (!checked.whole()) {
        checked.log("Stored advertisement", "nothing of it is shown");
        return false;
    }
    QSettings& s = checked.settings();
    // Nothing is written to info before this check, so a refusal leaves it unchanged.
    if (s.value("version").toString() != "1.0")
        return false;
    info.id = s.value("id").toString();
    info.beginTime = QDateTime::fromString(s.value("beginTime").toString(), Qt::ISODate);
    info.endTime = QDateTime::fromString(s.value("endTime").toString(), Qt::ISODate);
    s.beginGroup("item0");
    for (const QString& key : s.childKeys()) {
        if (key.startsWith("url_"))
            info.urls[key] = s.value(key).toString();
        else if (key.startsWith("img_"))
            info.imgs[key] = s.value(key).toString();
    }
    return true;
}

bool AdMgr::readFetched(CheckedSettings& fetched, const QString& knownId, int maxPictures, QStringList& pictureKeys,
                        QString& why)
{
    why.clear();
    pictureKeys.clear();
    if (!fetched.whole()) {
        why = fetched.problem();
        return false;
    }
    QSettings& s = fetched.settings();
    if (s.value("version").toString() != "1.0") {
        why = QStringLiteral("version \"%1\", not 1.0").arg(s.value("version").toString());
        return false;
    }
    // A description without an id passes this test, as it cannot be matched with the stored one.
    if (s.contains("id") && s.value("id").toString() == knownId)
        return false; // known: nothing beyond the description is fetched
    if (!isCurrent(QDateTime::fromString(s.value("beginTime").toString(), Qt::ISODate),
                   QDateTime::fromString(s.value("endTime").toString(), Qt::ISODate)))
        return false;
    s.beginGroup("item0");
    const QStringList keys = s.childKeys();
    QStringList names;
    for (const QString& key : keys) {
        if (!key.startsWith("img_"))
            continue;
        const QString url = s.value(key).toString();
        const QString name = pictureName(url);
        if (!isPictureName(name)) {
            why = QStringLiteral("%1 names no picture file: %2").arg(key, url);
            // Leaves the loop instead of returning, so that endGroup() below still runs. The
            // caller goes on with the same settings, and a group left open would turn its own
            // "item0" into "item0/item0".
            break;
        }
        // The limit counts different file names, not keys: three languages sharing one picture use
        // up one place, yet all three keys are handed on.
        if (!names.contains(name))
            names << name;
        if (names.size() > maxPictures) {
            why = QStringLiteral("more than %1 pictures").arg(maxPictures);
            break;
        }
        pictureKeys << key;
    }
    s.endGroup();
    // One bad key refuses the description as a whole; the keys gathered so far are dropped so that
    // the caller gets none of them.
    if (!why.isEmpty()) {
        pictureKeys.clear();
        return false;
    }
    return true;
}

void AdMgr::removeUnnamedPictures(const QStringList& pictures)
{
    const QString folder = Singleton<PathMgr>::instance()->adDir();
    if (folder.isEmpty()) // no folder: certainly not the working one
        return;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (f.fileName() != "adInfo" && !pictures.contains(f.fileName()))
            QFile::remove(f.filePath());
    }
}

bool AdMgr::exit(unsigned long ms)
{
    // The flag is set before the waits are ended: a thread woken first could find it still false
    // and begin another cycle.
    m_stop = true;
    OnlineExit::request();
    m_wake.set(true);
    // One deadline covers both waits: if the thread takes 300 of 1000 ms, the test threads have
    // 700 left. ULONG_MAX means no limit.
    const QDeadlineTimer deadline(ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(qint64(ms)));
    const bool ended = wait(deadline);
    // The base choice this thread may have begun has test threads of its
    // own; they end at once on exit, but only an awaited one is gone before
    // the program's statics.
    const bool testsEnded = UrlMgr::exitBy(deadline);
    return ended && testsEnded;
}

AdInfo AdMgr::adInfo() const
{
    QMutexLocker lock(&m_lock);
    return m_adInfo;
}

QString AdMgr::storedId() const
{
    QMutexLocker lock(&m_lock);
    return m_adInfo.id;
}

bool AdMgr::isPictureName(const QString& name)
{
    // The name goes straight into a path in the ad folder, so separators and the dot names are
    // refused because they would lead out of it, and "adInfo" because the picture would overwrite
    // the description.
    return !name.isEmpty() && name != "." && name != ".." && name != "adInfo" && !name.contains('/') &&
           !name.contains('\\') && !name.contains(QChar(0));
}

void AdMgr::run()
{
    while (!m_stop) {
        // The flag is cleared before m_stop is read. exit() sets m_stop first and the flag after
        // it, so even when this clear swallows that wake, the test below ends the thread.
        if (m_wake.waitTrue(kCycleMs))
            m_wake.set(false);
        if (m_stop)
            return;
        // An exception would end the program from this thread: the cycle
        // fails as any other.
        try {
            cycle();
        } catch (const std::exception& e) {
            logRefusal("cycle failed", QString::fromLocal8Bit(e.what()));
        }
        // Counted after failed cycles too, but not when the thread leaves for m_stop above.
        ++m_cycles;
    }
}

void AdMgr::cycle()
{
    const QString dir = Singleton<PathMgr>::instance()->tempDir();
    // The description lands in the temporary folder, so a refused one never touches what the ad
    // folder holds.
    QFile file(Utils::joinPath(dir.isEmpty() ? QDir::tempPath() : dir, "adInfo"));
    const OnlineCfg cfg = OnlineCfg::current();
    if (!downloadFile(file, UrlMgr::getAndWait(AdInfoUrl), cfg.maxDescriptionBytes))
        return;
    CheckedSettings fetched(file.fileName());
    QStringList pictureKeys;
    QString why;
    if (!readFetched(fetched, storedId(), cfg.maxAdPictures, pictureKeys, why)) {
        if (!why.isEmpty())
            logRefusal("description refused", why);
        return;
    }
    // The settings read a checked copy; the img_ names go into it, and it
    // is what is stored.
    QSettings& settings = fetched.settings();
    QStringList names;
    // The temporary files are deleted with their objects, so this vector must live until
    // copyFiles() has read them.
    std::vector<std::unique_ptr<QTemporaryFile>> pictures;
    // copyFiles() relies on downloadImgs() having synced the settings, since it copies their file
    // from disk and not the values in memory.
    if (!downloadImgs(names, pictures, settings, pictureKeys) || !copyFiles(names, pictures, settings.fileName()))
        return;
    // Done after the new description is in place; earlier, a failed copy would leave the old
    // description without its pictures.
    removeUnnamedPictures(names);
    // The manager belongs to the thread that made it, not to the one it runs, so the queued call
    // is carried out on the GUI thread.
    QMetaObject::invokeMethod(this, "onDownloadReady", Qt::QueuedConnection);
}

bool AdMgr::downloadFile(QFile& file, const QString& url, qint64 maxBytes, QString* error)
{
    const WebReply reply = webGet(url, maxBytes, OnlineCfg::current().requestTimeoutMs);
    if (!reply.ok || reply.body.isEmpty()) {
        if (error)
            *error = reply.ok ? QStringLiteral("an empty reply") : reply.error;
        return false;
    }
    // A temporary picture file arrives open and is emptied in place, while the description file
    // arrives closed and is truncated on opening.
    if (file.isOpen()) {
        if (!file.seek(0) || !file.resize(0))
            return false;
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // The flush makes a full disk show up here as a failure; in close() it would go unnoticed.
    const bool written = file.write(reply.body) == reply.body.size() && file.flush();
    file.close();
    return written;
}

bool AdMgr::downloadImgs(QStringList& names, std::vector<std::unique_ptr<QTemporaryFile>>& files,
                         QSettings& settings, const QStringList& pictureKeys)
{
    const OnlineCfg cfg = OnlineCfg::current();
    qint64 left = cfg.maxAdPictureBytes;
    settings.beginGroup("item0");
    for (const QString& key : pictureKeys) {
        const QString url = settings.value(key).toString();
        const QString name = pictureName(url);
        // The URL is replaced by the bare file name, since the stored description must name a file
        // in the ad folder. This comes before the duplicate check, so languages that share a
        // picture are rewritten as well.
        settings.setValue(key, name);
        if (names.contains(name))
            continue; // one picture for the languages that share it
        // names and files grow together: copyFiles() pairs them by index.
        names << name;
        files.push_back(std::make_unique<QTemporaryFile>());
        QTemporaryFile& picture = *files.back();
        // Each within its own limit, all within the advertisement's.
        QString error;
        if (!picture.open() || !downloadFile(picture, url, std::min(cfg.maxPictureBytes, left), &error)) {
            logRefusal("picture not fetched", url + ": " + (error.isEmpty() ? picture.errorString() : error));
            return false;
        }
        // With 10 MB allowed in all and a first picture of 4 MB, the next may take at most 6 MB,
        // or less if the limit for one picture is lower.
        left -= QFileInfo(picture.fileName()).size();
    }
    settings.endGroup();
    // Writes the changed names to the file now, because copyFiles() reads it by path.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool AdMgr::copyFiles(const QStringList& names, const std::vector<std::unique_ptr<QTemporaryFile>>& files,
                      const QString& infoFile)
{
    // The pictures first, the description that names them last: a failure
    // part-way never leaves a description whose pictures are missing.
    for (size_t i = 0; i < files.size(); ++i)
        if (!copyOver(files[i]->fileName(), adFile(names[int(i)])))
            return false;
    return copyOver(infoFile, adFile("adInfo"));
}
