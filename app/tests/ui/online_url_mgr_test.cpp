#include "OnlineTest.h"

#include "dialogs/OnlineExit.h"
#include "dialogs/SpeedTestThd.h"
#include "dialogs/UrlMgr.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace {

QStringList allUrls()
{
    QStringList urls;
    for (UrlId id : {BaseUrl, AdInfoUrl, AppInfoUrl, FirmwareInfoUrl})
        urls << UrlMgr::getAndWait(id);
    return urls;
}

QStringList urlsOf(const QString& base)
{
    return {base, base + "adInfo", base + "appInfo", base + "firmwareInfo"};
}

} // namespace

TEST(OnlineCfg, BasesOfTheBuildSettings)
{
    // This build sets no server: nothing is ever sent.
    EXPECT_EQ(OnlineCfg::fromBuild().primaryBase, QString());
    EXPECT_EQ(OnlineCfg::fromBuild().alternativeBase, QString());
    EXPECT_EQ(OnlineCfg::primaryBaseOf("https://updates.example.test"),
              "https://updates.example.test/3dapp/public/Sorrelvaunt/");
    EXPECT_EQ(OnlineCfg::alternativeBaseOf("http://mirror.example.test"),
              "http://mirror.example.test:20080/3dapp/public/Sorrelvaunt/");
    EXPECT_EQ(OnlineCfg::primaryBaseOf("updates.example.test"),
              "https://updates.example.test/3dapp/public/Sorrelvaunt/");
    EXPECT_EQ(OnlineCfg::primaryBaseOf("  "), QString());
}

// The primary base answers 404: the alternative one is chosen for every
// service.
ONLINE_CHILD_TEST(UrlMgr, ErrorStatusLosesToAnAnswer)
{
    HttpPeer primary, alternative;
    primary.route(HttpPeer::path("hello"), {404, "no"});
    alternative.route(HttpPeer::path("hello"), {200, "hello"});
    useBases(primary.base(), alternative.base());
    EXPECT_EQ(allUrls(), urlsOf(alternative.base()));
}

// Whichever base answers first wins, even when the other would answer later:
// the other's test is told to end and its answer is never taken.
ONLINE_CHILD_TEST(UrlMgr, FirstAnswerWins)
{
    const bool alternativeFirst = qEnvironmentVariable("SV_CASE") == "alternative";
    HttpPeer primary, alternative;
    HttpPeer& fast = alternativeFirst ? alternative : primary;
    HttpPeer& slow = alternativeFirst ? primary : alternative;
    fast.route(HttpPeer::path("hello"), {200, "hello"});
    slow.route(HttpPeer::path("hello"), HttpPeer::held());
    useBases(primary.base(), alternative.base());

    UrlMgr* mgr = UrlMgr::instance();
    QSignalSpy set(mgr, &UrlMgr::urlSetted);
    EXPECT_EQ(UrlMgr::getAndWait(AppInfoUrl), fast.base() + "appInfo");
    // Told to end, the slower test ends without its answer, whether its
    // request had gone out or not.
    SpeedTestThd* slowTest = mgr->testThreads()[alternativeFirst ? 0 : 1];
    EXPECT_TRUE(slowTest->wait(kWaitMs));
    slow.release(HttpPeer::path("hello"));
    QCoreApplication::processEvents();
    EXPECT_EQ(allUrls(), urlsOf(fast.base()));
    EXPECT_EQ(set.count(), 1);
}

TEST(UrlMgr, FirstAnswerWins_Alternative)
{
    StartupChild child;
    child.setEnv("SV_CASE", "alternative");
    EXPECT_TRUE(child.run("UrlMgrChild.FirstAnswerWins"));
}

// Neither base answers within the hello limit: every service is "error",
// and later calls answer at once without asking again.
ONLINE_CHILD_TEST(UrlMgr, NeitherAnswers)
{
    HttpPeer primary, alternative;
    primary.route(HttpPeer::path("hello"), HttpPeer::held());
    alternative.route(HttpPeer::path("hello"), {500, "down"});
    useBases(primary.base(), alternative.base(), [](OnlineCfg& c) { c.helloTimeoutMs = 300; });
    EXPECT_EQ(allUrls(), QStringList({"error", "error", "error", "error"}));
    QString later;
    std::thread other([&] { later = UrlMgr::getAndWait(AdInfoUrl); });
    other.join();
    EXPECT_EQ(later, "error");
    // Never asked again (the held one may not even have arrived in time).
    EXPECT_LE(primary.hits(HttpPeer::path("hello")), 1);
    EXPECT_LE(alternative.hits(HttpPeer::path("hello")), 1);
}

// Without server bases (the build's default) nothing is sent and every
// service is "error" at once.
ONLINE_CHILD_TEST(UrlMgr, NoBasesNoTraffic)
{
    useBases("", "", [](OnlineCfg& c) { c.helloTimeoutMs = 600000; });
    EXPECT_EQ(allUrls(), QStringList({"error", "error", "error", "error"}));
}

// Callers on other threads that wait before the choice all get it, however
// their waits and the choice interleave.
ONLINE_CHILD_TEST(UrlMgr, WaitersOnOtherThreads)
{
    HttpPeer primary;
    primary.route(HttpPeer::path("hello"), HttpPeer::held());
    useBases(primary.base(), "");
    QString seen[4];
    std::thread waiters[4];
    for (int i = 0; i < 4; ++i)
        waiters[i] = std::thread([&, i] { seen[i] = UrlMgr::getAndWait(i % 2 ? AdInfoUrl : AppInfoUrl); });
    ASSERT_TRUE(primary.awaitHits(HttpPeer::path("hello"), 1));
    primary.release(HttpPeer::path("hello"));
    for (std::thread& t : waiters)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seen[i], primary.base() + (i % 2 ? "adInfo" : "appInfo"));
}

// The program's exit ends the choice at once: a waiter gets "error", the
// tests end long before their limit, and nothing is asked afterwards.
ONLINE_CHILD_TEST(UrlMgr, ExitEndsTheChoice)
{
    HttpPeer primary, alternative;
    primary.route(HttpPeer::path("hello"), HttpPeer::held());
    alternative.route(HttpPeer::path("hello"), HttpPeer::held());
    useBases(primary.base(), alternative.base(), [](OnlineCfg& c) { c.helloTimeoutMs = 600000; });
    QString seen;
    std::thread waiter([&] { seen = UrlMgr::getAndWait(AppInfoUrl); });
    ASSERT_TRUE(primary.awaitHits(HttpPeer::path("hello"), 1));
    ASSERT_TRUE(alternative.awaitHits(HttpPeer::path("hello"), 1));
    EXPECT_TRUE(UrlMgr::exit(kWaitMs));
    waiter.join();
    EXPECT_EQ(seen, "error");
    EXPECT_EQ(UrlMgr::getAndWait(AdInfoUrl), "error");
    for (SpeedTestThd* t : UrlMgr::instance()->testThreads())
        EXPECT_TRUE(t->isFinished());
}
