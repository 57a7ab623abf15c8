#include "DialogDriver.h"
#include "OnlineTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "dialogs/AdDlg.h"
#include "dialogs/AdMgr.h"
#include "dialogs/SpeedTestThd.h"
#include "dialogs/UrlMgr.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QByteArray png(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QString adDir()
{
    return Singleton<PathMgr>::instance()->adDir();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList adFolder()
{
    return QDir(adDir()).entryList(QDir::Files, QDir::Name);
}

// An advertisement description: its id and period, then its item lines.
QByteArray description(const QString& id, const QString& begin, const QString& end, const QStringList& items)
{
    QByteArray text = "version=1.0\nid=" + id.toUtf8() + "\nbeginTime=" + begin.toUtf8() + "\nendTime=" +
                      end.toUtf8() + "\n[item0]\n";
    for (const QString& line : items)
        text += line.toUtf8() + "\n";
    return text;
}

const QString kPast = "2001-01-01T00:00:00";
const QString kFuture = "2998-01-01T00:00:00";
const QString kFarFuture = "2999-01-01T00:00:00";

// The advertisement server and the settings of one case.
struct AdServer {
    AdServer()
    {
        peer.route(HttpPeer::path("hello"), {200, "hello"});
        useBases(peer.base(), "");
        Singleton<ConfigMgr>::instance()->language = "en_US";
        Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
    }
    QString picture(const QString& name, const QByteArray& data, int status = 200)
    {
        peer.route("/pics/" + name, {status, data});
        return peer.url("/pics/" + name);
    }
    void publish(const QByteArray& text) { peer.route(HttpPeer::path("adInfo"), {200, text}); }
    int pictureHits() const
    {
        int n = 0;
        for (const QString& p : peer.requests())
            n += p.startsWith("/pics/") ? 1 : 0;
        return n;
    }
    HttpPeer peer;
};

// What an advertisement dialog showed when it was shown, then closed by its
// close button.
struct Shown {
    Shown()
        : driver([this](AdDlg& d) {
              links << d.link();
              sizes << d.picture().size();
              d.closeButton()->click();
          })
    {
    }
    QStringList links;
    QList<QSize> sizes;
    OnModal<AdDlg> driver;
};

// A stored advertisement, as the thread would have left it.
void storeAd(const QString& id, const QByteArray& picture)
{
    writeFile(adDir() + "/old.png", picture);
    writeFile(adDir() + "/adInfo",
              description(id, kPast, kFarFuture, {"url_en_US=https://maker.test/old", "img_en_US=old.png"}));
}

// An advertisement in its period, linking and picturing en_US.
AdInfo dueAd(const QString& id, const QString& link, const QString& picture)
{
    AdInfo ad;
    ad.id = id;
    ad.beginTime = QDateTime::fromString(kPast, Qt::ISODate);
    ad.endTime = QDateTime::fromString(kFarFuture, Qt::ISODate);
    ad.urls = {{"url_en_US", link}};
    ad.imgs = {{"img_en_US", picture}};
    return ad;
}

// As the main window does: a queued call with the dialog as its argument.
AdMgr& startAds(AdDlg& dlg)
{
    AdMgr& mgr = *AdMgr::instance();
    EXPECT_TRUE(QMetaObject::invokeMethod(&mgr, "doProcess", Qt::QueuedConnection, Q_ARG(AdDlg*, &dlg)));
    EXPECT_TRUE(waitUntil([&] { return mgr.isRunning() || mgr.isFinished(); }));
    return mgr;
}

bool awaitCycle(AdMgr& mgr)
{
    if (!waitUntil([&] { return mgr.cyclesDone() >= 1; }))
        return false;
    QCoreApplication::processEvents(); // the queued notice of a stored one
    return true;
}

} // namespace

TEST(AdMgr, PictureNames)
{
    for (const char* good : {"ad.png", "a b.jpg", "..png", "%2e%2e", "x"})
        EXPECT_TRUE(AdMgr::isPictureName(good)) << good;
    for (const QString& bad : {QString(), QString("."), QString(".."), QString("adInfo"), QString("a/b"),
                               QString("..\\..\\x"), QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(AdMgr::isPictureName(bad)) << bad.toStdString();
}

// First start: nothing is stored, so nothing shows at once; an
// advertisement stored within 1000 ms of the start still shows.
ONLINE_CHILD_TEST(Ads, FreshAdShowsWithinASecond)
{
    AdServer server;
    server.publish(description("ad-1", kPast, kFarFuture,
                               {"url_en_US=https://maker.test/en", "img_en_US=" + server.picture("en.png", png(40, 30, Qt::red))}));
    AdMgr::setClock([] { return qint64(1000000); });
    AdDlg dlg(nullptr);
    Shown shown;
    AdMgr& mgr = startAds(dlg);
    EXPECT_TRUE(shown.links.isEmpty());
    ASSERT_TRUE(awaitCycle(mgr));
    EXPECT_EQ(shown.links, QStringList{"https://maker.test/en"});
    EXPECT_EQ(shown.sizes, QList<QSize>{QSize(40, 30)});
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "en.png"}));
    QSettings stored(adDir() + "/adInfo", QSettings::IniFormat);
    EXPECT_EQ(stored.value("item0/img_en_US").toString(), "en.png");
    EXPECT_EQ(stored.value("id").toString(), "ad-1");
}

// Later than 1000 ms after the start it is only stored, for the next start.
ONLINE_CHILD_TEST(Ads, LateAdOnlyStored)
{
    AdServer server;
    server.publish(description("ad-1", kPast, kFarFuture,
                               {"url_en_US=https://maker.test/en", "img_en_US=" + server.picture("en.png", png(40, 30, Qt::red))}));
    qint64 clock = 1000000;
    AdMgr::setClock([&clock] { return clock; });
    AdDlg dlg(nullptr);
    Shown shown;
    AdMgr& mgr = startAds(dlg);
    clock += 1001;
    ASSERT_TRUE(awaitCycle(mgr));
    EXPECT_TRUE(shown.links.isEmpty());
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "en.png"}));
    EXPECT_EQ(mgr.adInfo().id, "ad-1");
}

// The stored advertisement shows at start; a description with its id is
// all that is fetched, and the ad folder is left as it was.
ONLINE_CHILD_TEST(Ads, StoredAdShownAndKnownIdKept)
{
    AdServer server;
    storeAd("ad-7", png(50, 20, Qt::blue));
    const QByteArray before = readFile(adDir() + "/adInfo");
    server.publish(description("ad-7", kPast, kFarFuture,
                               {"url_en_US=https://maker.test/new", "img_en_US=" + server.picture("new.png", png(9, 9, Qt::green))}));
    AdDlg dlg(nullptr);
    Shown shown;
    AdMgr& mgr = startAds(dlg);
    EXPECT_EQ(shown.links, QStringList{"https://maker.test/old"});
    ASSERT_TRUE(awaitCycle(mgr));
    EXPECT_EQ(server.peer.hits(HttpPeer::path("adInfo")), 1);
    EXPECT_EQ(server.pictureHits(), 0);
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "old.png"}));
    EXPECT_EQ(readFile(adDir() + "/adInfo"), before);
    EXPECT_EQ(shown.links.size(), 1);
}

// Descriptions that store nothing: one not yet due (its pictures are not
// even fetched), another version, a failed picture (the old advertisement
// stays), a picture over its size limit, unusable picture names, a picture
// that is no web address; and hostile ones: a description of 80 bytes that
// holds a list of 2^31 items, an endless description, one that names 300
// pictures (none is fetched), pictures beyond the advertisement's bytes
// together, an endless picture. Each case in a child of its own; its peak
// memory grows by a small multiple of the limits.
void Ads_NothingStored_body();
CHILD_TEST(AdsChild, NothingStored) { Ads_NothingStored_body(); }
TEST(Ads, NothingStored)
{
    for (int i = 0; i <= 11; ++i) {
        StartupChild child;
        child.setEnv("SV_CASE", QString::number(i));
        EXPECT_TRUE(child.run("AdsChild.NothingStored")) << "case " << i;
    }
}
void Ads_NothingStored_body()
{
    const int which = qEnvironmentVariableIntValue("SV_CASE");
    AdServer server;
    storeAd("old", png(50, 20, Qt::blue));
    const QByteArray before = readFile(adDir() + "/adInfo");
    const QString good = server.picture("good.png", png(10, 10, Qt::green));
    const QString url = "url_en_US=https://maker.test/x";
    switch (which) {
    case 0:
        server.publish(description("new", kFuture, kFarFuture, {url, "img_en_US=" + good}));
        break;
    case 1:
        server.publish("version=2.0\nid=new\nbeginTime=" + kPast.toUtf8() + "\nendTime=" + kFarFuture.toUtf8() +
                       "\n[item0]\nimg_en_US=" + good.toUtf8() + "\n");
        break;
    case 2:
        server.publish(description("new", kPast, kFarFuture,
                                   {url, "img_en_US=" + good, "img_fr_FR=" + server.picture("gone.png", "x", 404)}));
        break;
    case 3: {
        OnlineCfg cfg = OnlineCfg::current();
        cfg.maxPictureBytes = 100;
        OnlineCfg::set(cfg);
        server.publish(description("new", kPast, kFarFuture, {url, "img_en_US=" + server.picture("big.png", QByteArray(101, 'b'))}));
        break;
    }
    case 4:
        server.publish(description("new", kPast, kFarFuture, {url, "img_en_US=" + good, "img_fr_FR=" + server.peer.url("/pics/..")}));
        break;
    case 5:
        server.publish(description("new", kPast, kFarFuture, {url, "img_en_US=" + server.peer.url("/pics/adInfo")}));
        break;
    case 6:
        server.publish(description("new", kPast, kFarFuture, {url, "img_en_US=file:///etc/hostname"}));
        break;
    case 7: {
        const QByteArray hostile = "version=1.0\nid=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n";
        EXPECT_LE(hostile.size(), 80);
        server.publish(hostile);
        break;
    }
    case 8:
        server.peer.route(HttpPeer::path("adInfo"), HttpPeer::endlessBody("version=1.0\nid=new\nx="));
        break;
    case 9: {
        QStringList items{url};
        for (int p = 0; p < 300; ++p)
            items << QString("img_l%1=%2").arg(p).arg(server.picture(QString("p%1.png").arg(p), QByteArray(1024, 'p')));
        server.publish(description("new", kPast, kFarFuture, items));
        break;
    }
    case 10: {
        OnlineCfg cfg = OnlineCfg::current();
        cfg.maxAdPictureBytes = 300;
        OnlineCfg::set(cfg);
        server.publish(description("new", kPast, kFarFuture,
                                   {url, "img_en_US=" + server.picture("a.png", QByteArray(200, 'a')),
                                    "img_fr_FR=" + server.picture("b.png", QByteArray(200, 'b'))}));
        break;
    }
    case 11:
        server.peer.route("/pics/endless.png", HttpPeer::endlessBody());
        server.publish(description("new", kPast, kFarFuture, {url, "img_en_US=" + server.peer.url("/pics/endless.png")}));
        break;
    }
    AdDlg dlg(nullptr);
    Shown shown;
    ASSERT_TRUE(procmem::resetPeak());
    const qint64 rssBefore = procmem::rssKb();
    AdMgr& mgr = startAds(dlg);
    ASSERT_TRUE(awaitCycle(mgr));
    const qint64 grown = procmem::peakKb() - rssBefore;
    std::printf("case %d: peak grew by %lld kB\n", which, grown);
    EXPECT_LT(grown, 64 * 1024 + (which == 11 ? 4 * 8 * 1024 : 0));
    if (which == 9 || which == 7 || which == 8)
        EXPECT_EQ(server.pictureHits(), 0);
    if (which == 10)
        EXPECT_EQ(server.pictureHits(), 2);
    if (which == 11)
        EXPECT_LT(server.peer.sent("/pics/endless.png"), 8 * 1024 * 1024 + 16 * 1024 * 1024);
    EXPECT_EQ(readFile(adDir() + "/adInfo"), before) << which;
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "old.png"})) << which;
    EXPECT_EQ(mgr.adInfo().id, "old");
    if (which == 0)
        EXPECT_EQ(server.pictureHits(), 0);
    EXPECT_EQ(shown.links.size(), 1); // the old one, at start
}

// The ad folder keeps the stored description and the pictures it names:
// others (an earlier advertisement's, a copy left by a broken write) go at
// start, and the old advertisement's pictures go once a new one is stored.
ONLINE_CHILD_TEST(Ads, OnlyTheStoredPicturesStay)
{
    AdServer server;
    storeAd("old", png(50, 20, Qt::blue));
    writeFile(adDir() + "/earlier.png", png(5, 5, Qt::red));
    writeFile(adDir() + "/old.png.a1b2c3", "half a picture");
    writeFile(adDir() + "/.hidden", "x");
    ASSERT_TRUE(QDir(adDir()).mkdir("folder"));
    server.peer.route(HttpPeer::path("adInfo"), HttpPeer::held());
    AdDlg dlg(nullptr);
    Shown shown;
    AdMgr& mgr = startAds(dlg);
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "old.png"}));
    EXPECT_TRUE(QDir(adDir() + "/folder").exists());
    ASSERT_TRUE(server.peer.awaitHits(HttpPeer::path("adInfo"), 1));
    server.publish(description("new", kPast, kFarFuture,
                               {"url_en_US=https://maker.test/new", "img_en_US=" + server.picture("new.png", png(8, 8, Qt::green))}));
    server.peer.release(HttpPeer::path("adInfo"));
    ASSERT_TRUE(awaitCycle(mgr));
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "new.png"}));
    EXPECT_EQ(mgr.adInfo().id, "new");
}

// A stored description that cannot be read safely shows nothing, and no
// picture is kept for it.
ONLINE_CHILD_TEST(Ads, DamagedStoredAdvertisement)
{
    AdServer server;
    storeAd("old", png(50, 20, Qt::blue));
    writeFile(adDir() + "/adInfo",
              description("old", kPast, kFarFuture,
                          {"url_en_US=https://maker.test/old", "img_en_US=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)"}));
    server.peer.route(HttpPeer::path("adInfo"), HttpPeer::held());
    AdDlg dlg(nullptr);
    Shown shown;
    AdMgr& mgr = startAds(dlg);
    EXPECT_TRUE(shown.links.isEmpty());
    EXPECT_EQ(adFolder(), QStringList{"adInfo"});
    EXPECT_TRUE(mgr.adInfo().id.isEmpty());
    // The thread waits for the description held: it ends before the process.
    EXPECT_TRUE(mgr.exit(kWaitMs));
}

// Two languages that share a picture name get it once; the description
// names it for both.
ONLINE_CHILD_TEST(Ads, SharedPictureStoredOnce)
{
    AdServer server;
    const QString en = server.picture("same.png", png(12, 12, Qt::red));
    server.peer.route("/other/same.png", {200, png(13, 13, Qt::blue)});
    server.publish(description("ad-2", kPast, kFarFuture,
                               {"url_en_US=https://maker.test/en", "img_en_US=" + en,
                                "img_fr_FR=" + server.peer.url("/other/same.png"), "url_fr_FR=https://maker.test/fr"}));
    AdMgr::setClock([] { return qint64(5); });
    AdDlg dlg(nullptr);
    Shown shown;
    AdMgr& mgr = startAds(dlg);
    ASSERT_TRUE(awaitCycle(mgr));
    EXPECT_EQ(adFolder(), QStringList({"adInfo", "same.png"}));
    EXPECT_EQ(QImage(adDir() + "/same.png").size(), QSize(12, 12));
    EXPECT_EQ(mgr.adInfo().imgs.value("img_fr_FR"), "same.png");
    EXPECT_EQ(server.pictureHits(), 1);
    EXPECT_EQ(shown.links, QStringList{"https://maker.test/en"});
}

// The link and picture of the UI language, falling back to en_US; "none"
// (in any case) shows nothing; and the refusals before anything shows.
ONLINE_CHILD_TEST(AdDlg, WhatShows)
{
    Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
    writeFile(adDir() + "/en.png", png(30, 20, Qt::red));
    writeFile(adDir() + "/fr.png", png(31, 21, Qt::blue));
    // One pixel row more than the most a picture may have: not decoded.
    writeFile(adDir() + "/huge.png", png(4096, 4097, Qt::gray));
    AdInfo ad = dueAd("ad-3", "https://maker.test/en", "en.png");
    ad.urls["url_fr_FR"] = "https://maker.test/fr";
    struct Case {
        const char* lang;
        std::function<void(AdInfo&)> change;
        QString link; // empty: not shown
        QSize picture;
    };
    const Case cases[] = {
        {"ja_JP", {}, "https://maker.test/en", {30, 20}},
        {"fr_FR", {}, "https://maker.test/fr", {30, 20}},
        {"fr_FR", [](AdInfo& a) { a.imgs["img_fr_FR"] = "fr.png"; }, "https://maker.test/fr", {31, 21}},
        {"fr_FR", [](AdInfo& a) { a.urls["url_fr_FR"] = "NONE"; a.imgs["img_fr_FR"] = "fr.png"; }, "", {}},
        {"en_US", [](AdInfo& a) { a.urls["url_en_US"] = "none"; }, "", {}},
        {"en_US", [](AdInfo& a) { a.id.clear(); }, "", {}},
        {"en_US", [](AdInfo& a) { a.beginTime = QDateTime::fromString(kFuture, Qt::ISODate); }, "", {}},
        {"en_US", [](AdInfo& a) { a.endTime = QDateTime::currentDateTime().addSecs(-1); }, "", {}},
        {"en_US", [](AdInfo& a) { a.imgs["img_en_US"] = "missing.png"; }, "", {}},
        {"en_US", [](AdInfo& a) { a.imgs["img_en_US"] = "huge.png"; }, "", {}},
        {"en_US", [](AdInfo& a) { a.imgs["img_en_US"] = "../ad/en.png"; }, "", {}},
        {"en_US", [](AdInfo& a) { a.urls.clear(); }, "", {}},
        {"en_US", [](AdInfo&) { Singleton<ConfigMgr>::instance()->disabledAds = QStringList{"ad-3"}; }, "", {}},
    };
    for (const Case& c : cases) {
        Singleton<ConfigMgr>::instance()->language = c.lang;
        Singleton<ConfigMgr>::instance()->disabledAds.clear();
        AdInfo a = ad;
        if (c.change)
            c.change(a);
        AdDlg dlg(nullptr);
        Shown shown;
        const bool result = dlg.exec(a);
        EXPECT_EQ(result, !c.link.isEmpty()) << c.lang << " " << c.link.toStdString();
        EXPECT_EQ(shown.links, c.link.isEmpty() ? QStringList() : QStringList{c.link});
        if (!c.link.isEmpty())
            EXPECT_EQ(shown.sizes, QList<QSize>{c.picture});
    }
}

// Ticking "Don't show this message again" suppresses the id (at most five,
// the oldest dropped), unticking lifts it; both reach the settings file.
ONLINE_CHILD_TEST(AdDlg, Suppress)
{
    writeFile(adDir() + "/en.png", png(30, 20, Qt::red));
    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    cfg.language = "en_US";
    cfg.disabledAds = QStringList{"a1", "a2", "a3", "a4", "a5"};
    const AdInfo ad = dueAd("a6", "https://maker.test/en", "en.png");
    AdDlg dlg(nullptr);
    QStringList afterTick, afterUntick, stored;
    OnModal<AdDlg> act([&](AdDlg& d) {
        EXPECT_EQ(d.checkBox()->text(), "Don't show this message again");
        d.checkBox()->setChecked(true);
        afterTick = cfg.disabledAds;
        QSettings file(Singleton<PathMgr>::instance()->userDir() + "/config", QSettings::IniFormat);
        stored = file.value("general_/disabledAds").toStringList();
        d.checkBox()->setChecked(false);
        afterUntick = cfg.disabledAds;
        d.reject();
    });
    EXPECT_TRUE(dlg.exec(ad));
    EXPECT_EQ(afterTick, QStringList({"a2", "a3", "a4", "a5", "a6"}));
    EXPECT_EQ(stored, afterTick);
    EXPECT_EQ(afterUntick, QStringList({"a2", "a3", "a4", "a5"}));
}

// The dialog takes the picture's size times the font size's factor, fitted
// into the screen's available area with its proportions; the close button
// sits in the top right corner.
ONLINE_CHILD_TEST(AdDlg, Sizing)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QSize picture;
        int fontSize;
        QSize dialog;
        int button;
    };
    const QSize wide(area.width() * 2, area.height() / 2);
    const Case cases[] = {
        {{200, 100}, 0, {200, 100}, 40},
        {{201, 101}, 1, {302, 152}, 60},
        {{200, 100}, 2, {400, 200}, 80},
        {{0, 0}, 0, {400, 300}, 40},
        {wide, 0, {area.width(), int(qint64(wide.height()) * area.width() / wide.width())}, 40},
        {{area.width() / 2, area.height() * 3}, 0,
         {int(qint64(area.width() / 2) * area.height() / (area.height() * 3)), area.height()}, 40},
    };
    for (const Case& c : cases) {
        if (c.picture.isEmpty())
            QFile::remove(adDir() + "/p.png");
        else
            writeFile(adDir() + "/p.png", png(c.picture.width(), c.picture.height(), Qt::gray));
        const AdInfo ad = dueAd("sized", "https://maker.test/en", "p.png");
        Singleton<ConfigMgr>::instance()->language = "en_US";
        Singleton<UiStateMgr>::instance()->setFontSize(FontSize(c.fontSize), nullptr);
        AdDlg dlg(nullptr);
        QSize shownSize;
        OnModal<AdDlg> close([&](AdDlg& d) {
            shownSize = d.size();
            d.reject();
        });
        // Without a picture there is nothing to show; it is sized all the same.
        EXPECT_EQ(dlg.exec(ad), !c.picture.isEmpty());
        if (!c.picture.isEmpty())
            EXPECT_EQ(shownSize, c.dialog);
        EXPECT_EQ(dlg.size(), c.dialog) << c.picture.width() << "x" << c.picture.height() << " at " << c.fontSize;
        EXPECT_EQ(dlg.closeButton()->size(), QSize(c.button, c.button));
        EXPECT_EQ(dlg.closeButton()->pos(), QPoint(c.dialog.width() - c.button, 0));
    }
}

// A press on the picture opens a web link and leaves the dialog open; any
// other link opens nothing.
ONLINE_CHILD_TEST(AdDlg, ClickOpensWebLinksOnly)
{
    writeFile(adDir() + "/en.png", png(100, 80, Qt::red));
    Singleton<ConfigMgr>::instance()->language = "en_US";
    Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
    UrlCatcher opened;
    for (const QString& link : {QString("https://maker.test/offer"), QString("file:///usr/bin/xterm")}) {
        const AdInfo ad = dueAd("ad-9", link, "en.png");
        AdDlg dlg(nullptr);
        bool stillOpen = false;
        OnModal<AdDlg> click([&](AdDlg& d) {
            QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(10, 40));
            QCoreApplication::processEvents();
            stillOpen = d.isVisible();
            QTest::mouseClick(d.closeButton(), Qt::LeftButton);
        });
        EXPECT_TRUE(dlg.exec(ad));
        EXPECT_TRUE(stillOpen);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.urls(), QStringList{"https://maker.test/offer"});
}

// The main window's close: the thread waiting for the base choice with both
// bases silent ends at once.
ONLINE_CHILD_TEST(Ads, ExitWithSilentBases)
{
    HttpPeer primary, alternative;
    primary.route(HttpPeer::path("hello"), HttpPeer::held());
    alternative.route(HttpPeer::path("hello"), HttpPeer::held());
    useBases(primary.base(), alternative.base(), [](OnlineCfg& c) { c.helloTimeoutMs = 600000; });
    AdDlg dlg(nullptr);
    AdMgr& mgr = startAds(dlg);
    ASSERT_TRUE(primary.awaitHits(HttpPeer::path("hello"), 1));
    EXPECT_TRUE(mgr.exit(kWaitMs));
    EXPECT_EQ(mgr.cyclesDone(), 1);
    // The base choice's test threads are gone too: one still running when
    // the program's statics go crashes the exit.
    for (SpeedTestThd* t : UrlMgr::instance()->testThreads())
        EXPECT_TRUE(t->isFinished()) << t->base().toStdString();
}
