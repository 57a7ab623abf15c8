#include "OnlineTest.h"

#include "dialogs/OnlineExit.h"
#include "dialogs/SpeedTestThd.h"
#include "dialogs/WebGet.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

struct SizeCase {
    qint64 bodyBytes;
    bool declareLength;
    bool ok;
};

} // namespace

// A reply is whole up to its limit and refused one byte beyond, whether the
// server declares its length or lets the end of the connection tell.
TEST(WebGet, SizeLimit)
{
    testApp();
    HttpPeer peer;
    const qint64 limit = 1000;
    const SizeCase cases[] = {
        {0, true, true}, {limit, true, true}, {limit + 1, true, false},
        {limit, false, true}, {limit + 1, false, false}, {20 * limit, false, false},
    };
    for (const SizeCase& c : cases) {
        HttpPeer::Route r;
        r.size = c.bodyBytes;
        r.declareLength = c.declareLength;
        peer.route("/file", r);
        const WebReply reply = webGet(peer.url("/file"), limit, kWaitMs);
        SCOPED_TRACE(testing::Message() << c.bodyBytes << " bytes, length declared " << c.declareLength);
        EXPECT_EQ(reply.ok, c.ok) << reply.error.toStdString();
        EXPECT_EQ(reply.body.size(), c.ok ? c.bodyBytes : 0);
    }
}

// An endless body, fast from the peer on this machine, while the thread
// that waits for it is held up for a while (as a busy thread is): each
// reply is refused once it passes its limit, the peer could hand over
// little more than the limit, and the peak memory of the process grows by
// a small multiple of it, not by what the peer could send meanwhile.
// Without a limit the body is read and dropped until the time limit, in as
// little. In a child of its own: under the address sanitizer its
// quarantine of freed memory is kept small there, or every dropped piece
// would count.
void WebGet_EndlessBodyEndsAtItsLimit_body();
CHILD_TEST(WebGetChild, EndlessBodyEndsAtItsLimit) { WebGet_EndlessBodyEndsAtItsLimit_body(); }
TEST(WebGet, EndlessBodyEndsAtItsLimit)
{
    StartupChild child;
    child.setEnv("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":quarantine_size_mb=4");
    EXPECT_TRUE(child.run("WebGetChild.EndlessBodyEndsAtItsLimit"));
}
void WebGet_EndlessBodyEndsAtItsLimit_body()
{
    HttpPeer peer;
    peer.route("/endless", HttpPeer::endlessBody("head"));
    struct Case {
        qint64 limit;
        int timeoutMs;
    };
    for (const Case c : {Case{64 * 1024, 60000}, Case{1024 * 1024, 60000}, Case{-1, 1500}}) {
        SCOPED_TRACE(c.limit);
        const qint64 sentBefore = peer.sent("/endless");
        ASSERT_TRUE(procmem::resetPeak());
        const qint64 before = procmem::rssKb();
        QTimer::singleShot(0, [] { QThread::msleep(400); });
        const WebReply reply = webGet(peer.url("/endless"), c.limit, c.timeoutMs);
        const qint64 grown = procmem::peakKb() - before;
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.error, c.limit >= 0 ? QString("reply larger than %1 bytes").arg(c.limit)
                                            : QString("no reply within 1500 ms"));
        const qint64 sent = peer.sent("/endless") - sentBefore;
        std::printf("limit %lld: peer sent %lld kB, peak grew by %lld kB\n", c.limit, sent / 1024, grown);
        if (c.limit >= 0)
            EXPECT_LT(sent, c.limit + 16 * 1024 * 1024);
        EXPECT_LT(grown, 64 * 1024 + 4 * std::max<qint64>(c.limit, 0) / 1024);
    }
}

// Error statuses, silence past the time limit and addresses that are no web
// addresses all fail; only http and https are ever asked.
TEST(WebGet, Failures)
{
    testApp();
    HttpPeer peer;
    peer.route("/missing", {404, "gone"});
    peer.route("/broken", {500, "oops"});
    peer.route("/silent", HttpPeer::held());
    EXPECT_FALSE(webGet(peer.url("/missing"), 1000, kWaitMs).ok);
    EXPECT_FALSE(webGet(peer.url("/broken"), 1000, kWaitMs).ok);
    const WebReply silent = webGet(peer.url("/silent"), 1000, 200);
    EXPECT_FALSE(silent.ok);
    EXPECT_TRUE(silent.error.contains("200 ms")) << silent.error.toStdString();
    HttpPeer::Route late{200, "late"};
    late.delayMs = 5000;
    peer.route("/late", late);
    EXPECT_FALSE(webGet(peer.url("/late"), 1000, 200).ok);

    const QString port = QString::number(peer.port());
    for (const QString& url : {QString("error"), QString(), QString("file:///etc/passwd"),
                               "ftp://127.0.0.1:" + port + "/file", "gopher://127.0.0.1:" + port + "/file",
                               QString("http:///nohost")}) {
        const WebReply r = webGet(url, 1000, kWaitMs);
        EXPECT_FALSE(r.ok) << url.toStdString();
        EXPECT_TRUE(r.error.startsWith("not a web address")) << r.error.toStdString();
    }
    // Only the web addresses were asked (the late one may not have come in
    // time).
    const QStringList asked = peer.requests();
    EXPECT_EQ(asked.mid(0, 2), QStringList({"/missing", "/broken"}));
    EXPECT_LE(asked.size(), 4);
    for (const QString& path : asked)
        EXPECT_TRUE(path == "/missing" || path == "/broken" || path == "/silent" || path == "/late") << path.toStdString();

    EXPECT_TRUE(isWebUrl(QUrl("HTTPS://example.test/x")));
    EXPECT_FALSE(isWebUrl(QUrl("mailto:someone@example.test")));
    EXPECT_FALSE(openWebUrl("file:///etc/passwd"));
    EXPECT_FALSE(openWebUrl("javascript:alert(1)"));
}

// Any answer without an error counts for the server base test, whatever its
// body; an error status, silence or a base that is no web address do not.
TEST(SpeedTestThd, AnyHelloBodyCounts)
{
    testApp();
    HttpPeer peer;
    struct Case {
        HttpPeer::Route route;
        bool answered;
    };
    HttpPeer::Route big;
    big.size = 200 * 1024;
    const Case cases[] = {
        {{200, ""}, true}, {{200, "hello"}, true}, {{200, "<html>error</html>"}, true},
        {big, true}, {{404, "hello"}, false}, {{503, ""}, false}, {HttpPeer::held(), false},
    };
    for (const Case& c : cases) {
        // Time enough for an answer on a loaded machine; the silent one
        // fails either way.
        useBases("", "", [&](OnlineCfg& cfg) { cfg.helloTimeoutMs = c.route.silent ? 300 : 20000; });
        peer.route(HttpPeer::path("hello"), c.route);
        SpeedTestThd t(peer.base());
        QSignalSpy spy(&t, &SpeedTestThd::testFinished);
        t.start();
        ASSERT_TRUE(t.wait(kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
        EXPECT_EQ(spy.at(0).at(0).toString(), c.answered ? peer.base() : QString())
            << "status " << c.route.status << ", body " << c.route.body.size() << " bytes";
    }
    const int asked = peer.hits(HttpPeer::path("hello"));
    for (const QString& base : {QString(), "ftp://127.0.0.1:" + QString::number(peer.port()) + "/"}) {
        SpeedTestThd t(base);
        QSignalSpy spy(&t, &SpeedTestThd::testFinished);
        t.start();
        ASSERT_TRUE(t.wait(kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
        EXPECT_EQ(spy.at(0).at(0).toString(), QString());
    }
    EXPECT_EQ(peer.hits(HttpPeer::path("hello")), asked);
}

// At the program's exit a reply being awaited is aborted at once, on any
// thread, and no request is sent afterwards.
ONLINE_CHILD_TEST(WebGetExit, AbortsTheWait)
{
    HttpPeer peer;
    peer.route("/silent", HttpPeer::held());
    WebReply reply;
    std::thread waiter([&] { reply = webGet(peer.url("/silent"), 1000, 0); });
    ASSERT_TRUE(peer.awaitHits("/silent", 1));
    OnlineExit::request();
    waiter.join();
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(webGet(peer.url("/silent"), 1000, 0).ok);
    EXPECT_EQ(peer.hits("/silent"), 1);
}
