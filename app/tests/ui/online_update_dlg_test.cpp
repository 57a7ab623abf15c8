#include "DialogDriver.h"
#include "MsgAnswers.h"
#include "OnlineTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "dialogs/CheckUpdateDlg.h"
#include "dialogs/UpdateInfoDlg.h"
#include "dialogs/UrlMgr.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kMarker("\xEF\xBB\xBF" "APP_INTRO:", 13);
const QString kLink = "https://downloads.example.test/Sorrelvaunt-2.3.0.deb";

// The update service of one case, with the settings the dialog starts with.
struct Service {
    explicit Service(bool autoCheck, const QString& skipped = "2.2.4")
    {
        peer.route(HttpPeer::path("hello"), {200, "hello"});
        useBases(peer.base(), "");
        ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
        cfg.autoCheckUpdate = autoCheck;
        cfg.imaginaryVer = skipped;
        cfg.language = "en_US";
        Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
    }
    void offer(const QString& version, const QString& link, const QByteArray& intro = "Line one\nLine two")
    {
        const QString name = "Sorrelvaunt_" + version + "_en_US.intro";
        peer.route("/intro/" + name, {200, kMarker + intro});
        peer.route(HttpPeer::path("appInfo"),
                   {200, ("linux64Ver=" + version + "\nlinux64Url=" + link + "\nintroUrl=" + peer.url("/intro/" + name) +
                          "\n")
                             .toUtf8()});
    }
    HttpPeer peer;
};

// The automatic check's outcome has been taken by the dialog once this has
// seen it (the dialog's handler was connected first).
struct Done : QObject {
    explicit Done(CheckUpdateDlg& dlg)
    {
        connect(&dlg.worker(), &_CheckUpdateThd::checkDone, this, [this] { ++count; });
    }
    bool await(int n = 1) { return waitUntil([&] { return count >= n; }); }
    int count = 0;
};

QString storedSkippedVersion()
{
    QSettings s(Singleton<PathMgr>::instance()->userDir() + "/config", QSettings::IniFormat);
    return s.value("general_/imaginaryVer").toString();
}

} // namespace

// A manual check reports every outcome over "Checking for Updates...".
ONLINE_CHILD_TEST(CheckUpdateDlg, ManualOutcomes)
{
    Service service(false);
    CheckUpdateDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Check for Updates");

    service.offer("2.2.4", kLink);
    {
        MsgAnswers answers;
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, "Information");
        EXPECT_EQ(answers.boxes()[0].text, "You are running the latest version of Sorrelvaunt.");
    }
    for (const QByteArray& info : {QByteArray("linux64Ver=2.3.0\nlinux64Url=x\n"), QByteArray("garbage")}) {
        service.peer.route(HttpPeer::path("appInfo"), {200, info});
        MsgAnswers answers;
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, "Error");
        EXPECT_EQ(answers.boxes()[0].text, "An error occurred while accessing the server.");
    }
    // An offer: "Yes" opens the download in the browser; a skipped version
    // is offered again, without "Skip This Version".
    Singleton<ConfigMgr>::instance()->imaginaryVer = "2.3.0";
    service.offer("2.3.0", kLink);
    UrlCatcher opened;
    QStringList buttons;
    OnModal<UpdateInfoDlg> offer([&](UpdateInfoDlg& d) {
        buttons = QStringList{d.noButton()->text(), d.yesButton()->text()};
        if (!d.skipButton()->isHidden())
            buttons << d.skipButton()->text();
        d.yesButton()->click();
    });
    {
        MsgAnswers answers;
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_TRUE(answers.boxes().isEmpty());
    }
    EXPECT_EQ(offer.count(), 1);
    EXPECT_EQ(buttons, QStringList({"No", "Yes"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.urls(), QStringList{kLink});
    // Only a web address is opened.
    service.offer("2.3.0", "file:///usr/bin/xterm");
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(offer.count(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.urls(), QStringList{kLink});
}

// The automatic check is silent for a skipped version.
ONLINE_CHILD_TEST(CheckUpdateDlg, AutomaticSilentForSkipped)
{
    Service service(true, "2.3.0");
    service.offer("2.3.0", kLink);
    MsgAnswers answers;
    OnModal<UpdateInfoDlg> offer([&](UpdateInfoDlg& d) { d.reject(); });
    CheckUpdateDlg dlg(nullptr);
    Done done(dlg);
    ASSERT_TRUE(done.await());
    QCoreApplication::processEvents();
    EXPECT_EQ(offer.count(), 0);
    EXPECT_TRUE(answers.boxes().isEmpty());
}

// The automatic check's offer can skip its version for good; nothing is
// opened.
ONLINE_CHILD_TEST(CheckUpdateDlg, AutomaticSkip)
{
    Service service(true, "2.1.0");
    service.offer("2.3.0", kLink);
    MsgAnswers answers;
    bool skipShown = false;
    OnModal<UpdateInfoDlg> skip([&](UpdateInfoDlg& d) {
        skipShown = !d.skipButton()->isHidden();
        d.skipButton()->click();
    });
    UrlCatcher opened;
    CheckUpdateDlg dlg(nullptr);
    Done done(dlg);
    ASSERT_TRUE(done.await());
    ASSERT_TRUE(waitUntil([&] { return skip.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(skipShown);
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->imaginaryVer, "2.3.0");
    EXPECT_EQ(storedSkippedVersion(), "2.3.0");
    EXPECT_TRUE(opened.urls().isEmpty());
    EXPECT_TRUE(answers.boxes().isEmpty());
}

// "autoCheckUpdate" off: no check at start, though the worker asks for its
// service URL at once.
ONLINE_CHILD_TEST(CheckUpdateDlg, NoAutomaticCheck)
{
    Service service(false);
    service.offer("2.3.0", kLink);
    CheckUpdateDlg dlg(nullptr);
    ASSERT_TRUE(waitUntil([] { return !UrlMgr::instance()->url(AppInfoUrl).isEmpty(); }));
    EXPECT_EQ(service.peer.hits(HttpPeer::path("hello")), 1);
    // A manual check now asks for the description: the first one asked.
    MsgAnswers answers;
    OnModal<UpdateInfoDlg> offer([](UpdateInfoDlg& d) { d.reject(); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(service.peer.hits(HttpPeer::path("appInfo")), 1);
}

// An automatic check's outcome taken while nothing is shown does not close
// the next "Checking for Updates...": it stays until its own outcome.
ONLINE_CHILD_TEST(CheckUpdateDlg, EarlierOutcomeLeavesTheNextCheckOpen)
{
    Service service(true);
    service.offer("2.2.4", kLink);
    service.peer.route(HttpPeer::path("appInfo"), HttpPeer::held());
    CheckUpdateDlg dlg(nullptr);
    ASSERT_TRUE(service.peer.awaitHits(HttpPeer::path("appInfo"), 1));
    // As the automatic check's outcome comes: the dialog not shown.
    emit dlg.worker().checkDone(false, false, "2.2.4");
    MsgAnswers answers;
    OnModal<CheckUpdateDlg> open([&](CheckUpdateDlg&) {
        service.offer("2.2.4", kLink);
        service.peer.release(HttpPeer::path("appInfo"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(open.count(), 1);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, "You are running the latest version of Sorrelvaunt.");
    service.peer.release(HttpPeer::path("appInfo"));
}

// The offer: its texts, each line of the intro on a line of its own at the
// line height of the font size, and the intro area's size.
ONLINE_CHILD_TEST(UpdateInfoDlg, Layout)
{
    Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
    struct Case {
        FontSize size;
        int lineHeight;
        QSize area;
    };
    for (const Case& c : {Case{FontSizeSmall, 18, {480, 250}}, Case{FontSizeMedium, 22, {640, 375}},
                          Case{FontSizeLarge, 31, {640, 375}}}) {
        Singleton<UiStateMgr>::instance()->setFontSize(c.size, nullptr);
        QString intro = "First\nSecond\nThird";
        UpdateInfoDlg dlg(nullptr, intro, "2.3.0");
        EXPECT_EQ(intro, "First<br/>Second<br/>Third");
        EXPECT_EQ(dlg.windowTitle(), "Update");
        EXPECT_EQ(dlg.introLabel()->text(),
                  QString("<p style='line-height:%1px'>First<br/>Second<br/>Third</p>").arg(c.lineHeight));
        EXPECT_EQ(dlg.scrollArea()->size(), c.area);
        EXPECT_EQ(dlg.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(dlg.skipButton()->text(), "Skip This Version");
        EXPECT_FALSE(dlg.skipButton()->isHidden());
    }
    QString intro;
    UpdateInfoDlg manual(nullptr, intro, QString());
    EXPECT_TRUE(manual.skipButton()->isHidden());
}

// The main window's close: with both bases silent the worker ends at once,
// and the dialog that holds it goes cleanly.
ONLINE_CHILD_TEST(CheckUpdateDlg, ExitWithSilentBases)
{
    HttpPeer primary, alternative;
    primary.route(HttpPeer::path("hello"), HttpPeer::held());
    alternative.route(HttpPeer::path("hello"), HttpPeer::held());
    useBases(primary.base(), alternative.base(), [](OnlineCfg& c) { c.helloTimeoutMs = 600000; });
    Singleton<ConfigMgr>::instance()->autoCheckUpdate = true;
    auto dlg = std::make_unique<CheckUpdateDlg>(nullptr);
    ASSERT_TRUE(primary.awaitHits(HttpPeer::path("hello"), 1));
    ASSERT_TRUE(alternative.awaitHits(HttpPeer::path("hello"), 1));
    EXPECT_TRUE(dlg->exitThread(kWaitMs));
    MsgAnswers answers;
    dlg.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.boxes().isEmpty());
}
