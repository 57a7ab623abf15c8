#include "dialogs/AdMgr.h"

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
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

#include <climits>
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
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError || target.write(data) != data.size()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

std::function<qint64()>& testClock()
{
    static std::function<qint64()> c;
    return c;
}

qint64 now()
{
    return testClock() ? testClock()() : QDateTime::currentMSecsSinceEpoch();
}

bool isCurrent(const QDateTime& begin, const QDateTime& end)
{
    const QDateTime now = QDateTime::currentDateTime();
    return !(now < begin) && now < end;
}

} // namespace

AdMgr::AdMgr()
{
    qRegisterMetaType<AdDlg*>();
    qRegisterMetaType<AdDlg*>("AdDlgPtr");
}

void AdMgr::setClock(std::function<qint64()> c)
{
    testClock() = std::move(c);
}

void AdMgr::doProcess(AdDlg* dlg)
{
    m_processTime = now();
    readAdInfo();
    if (!dlg || !dlg->exec(adInfo()))
        m_pendingDlg = dlg;
    if (!isRunning() && !isFinished())
        start(QThread::InheritPriority);
}

void AdMgr::onDownloadReady()
{
    readAdInfo();
    if (m_pendingDlg && now() - m_processTime <= kLateShowMs &&
        m_pendingDlg->exec(adInfo()))
        m_pendingDlg = nullptr;
}

void AdMgr::readAdInfo()
{
    QSettings s(adFile("adInfo"), QSettings::IniFormat);
    if (s.value("version").toString() != "1.0")
        return;
    AdInfo info = adInfo();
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
    QMutexLocker lock(&m_lock);
    m_adInfo = info;
}

bool AdMgr::exit(unsigned long ms)
{
    m_stop = true;
    OnlineExit::request();
    m_wake.set(true);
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
    return !name.isEmpty() && name != "." && name != ".." && name != "adInfo" && !name.contains('/') &&
           !name.contains('\\') && !name.contains(QChar(0));
}

void AdMgr::run()
{
    while (!m_stop) {
        if (m_wake.waitTrue(kCycleMs))
            m_wake.set(false);
        if (m_stop)
            return;
        cycle();
        ++m_cycles;
    }
}

void AdMgr::cycle()
{
    const QString dir = Singleton<PathMgr>::instance()->tempDir();
    QFile file(Utils::joinPath(dir.isEmpty() ? QDir::tempPath() : dir, "adInfo"));
    const OnlineCfg cfg = OnlineCfg::current();
    if (!downloadFile(file, UrlMgr::getAndWait(AdInfoUrl), cfg.maxDescriptionBytes))
        return;
    QSettings settings(file.fileName(), QSettings::IniFormat);
    if (settings.value("version").toString() != "1.0")
        return;
    if (settings.contains("id") && settings.value("id").toString() == storedId())
        return; // known: nothing beyond the description is fetched
    if (!isCurrent(QDateTime::fromString(settings.value("beginTime").toString(), Qt::ISODate),
                   QDateTime::fromString(settings.value("endTime").toString(), Qt::ISODate)))
        return;
    QStringList names;
    std::vector<std::unique_ptr<QTemporaryFile>> pictures;
    if (downloadImgs(names, pictures, settings) && copyFiles(names, pictures, file.fileName()))
        QMetaObject::invokeMethod(this, "onDownloadReady", Qt::QueuedConnection);
}

bool AdMgr::downloadFile(QFile& file, const QString& url, qint64 maxBytes)
{
    const WebReply reply = webGet(url, maxBytes, OnlineCfg::current().requestTimeoutMs);
    if (!reply.ok || reply.body.isEmpty())
        return false;
    if (file.isOpen()) {
        if (!file.seek(0) || !file.resize(0))
            return false;
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = file.write(reply.body) == reply.body.size() && file.flush();
    file.close();
    return written;
}

bool AdMgr::downloadImgs(QStringList& names, std::vector<std::unique_ptr<QTemporaryFile>>& files,
                         QSettings& settings)
{
    const qint64 limit = OnlineCfg::current().maxPictureBytes;
    settings.beginGroup("item0");
    for (const QString& key : settings.childKeys()) {
        if (!key.startsWith("img_"))
            continue;
        const QString url = settings.value(key).toString();
        const QString name = url.mid(url.lastIndexOf('/') + 1);
        if (!isPictureName(name))
            return false; // nothing of the description is stored
        settings.setValue(key, name);
        if (names.contains(name))
            continue; // one picture for the languages that share it
        names << name;
        files.push_back(std::make_unique<QTemporaryFile>());
        QTemporaryFile& picture = *files.back();
        if (!picture.open() || !downloadFile(picture, url, limit))
            return false;
    }
    settings.endGroup();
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
