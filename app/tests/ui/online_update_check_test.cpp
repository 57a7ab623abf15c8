#include "OnlineTest.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "dialogs/CheckUpdateThd.h"
#include "dialogs/UrlMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

const QByteArray kMarker("\xEF\xBB\xBF" "APP_INTRO:", 13);

struct Outcome {
    bool newer;
    bool failed;
    QString version;
};

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.newer == b.newer && a.failed == b.failed && a.version == b.version;
}

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "{newer " << o.newer << ", failed " << o.failed << ", \"" << o.version.toStdString() << "\"}";
}

// The worker's outcomes as the GUI thread receives them (queued).
class Outcomes : public QObject {
public:
    explicit Outcomes(_CheckUpdateThd& worker)
    {
        connect(&worker, &_CheckUpdateThd::checkDone, this,
                [this](bool newer, bool failed, QString version) { list.push_back({newer, failed, version}); });
    }
    bool await(size_t n) { return waitUntil([&] { return list.size() >= n; }); }
    std::vector<Outcome> list;
};

// An update description; a null text leaves its key out.
QByteArray appInfo(const QString& version, const QString& link, const QString& intros)
{
    QByteArray text = "[General]\nother=1\n";
    if (!version.isNull())
        text += "linux64Ver=" + version.toUtf8() + "\n";
    if (!link.isNull())
        text += "linux64Url=" + link.toUtf8() + "\n";
    if (!intros.isNull())
        text += "introUrl=" + intros.toUtf8() + "\n";
    return text;
}

// The server of a worker's run: its chosen base, the description and the
// intro files below it.
struct UpdateServer {
    UpdateServer()
    {
        peer.route(HttpPeer::path("hello"), {200, "hello"});
        useBases(peer.base(), "");
    }
    QString intro(const QString& name) const { return peer.url("/intro/" + name); }
    void setIntro(const QString& name, const QByteArray& body, int status = 200)
    {
        peer.route("/intro/" + name, {status, body});
    }
    void setInfo(const QByteArray& body, int status = 200) { peer.route(HttpPeer::path("appInfo"), {status, body}); }
    HttpPeer peer;
};

Outcome check(_CheckUpdateThd& worker, Outcomes& seen, const QString& lang, bool silent)
{
    const size_t before = seen.list.size();
    worker.startCheck(lang, silent);
    if (!seen.await(before + 1))
        return {false, false, "no outcome"};
    return seen.list.back();
}

} // namespace

TEST(CheckUpdate, IsNewVersion)
{
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"2.10", "2.9", true},      {"2.2.4", "2.2.4", false},   {"2.2.4.1", "2.2.4", true},
        {"2.2.4.0", "2.2.4", true}, {"2.2.4", "2.2.4.0", false}, {"2.3", "2.2.9", true},
        {"2.2.9", "2.3", false},    {"2.2.4.", "2.2.4", true},   {"x.2", "0.1", true},
        {"", "", false},            {"3", "2.99.99", true},      {"2.1.0", "2.2.4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_CheckUpdateThd::isNewVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// The outcomes of one worker's checks against one server whose files change
// between the checks.
ONLINE_CHILD_TEST(CheckUpdate, Outcomes)
{
    UpdateServer server;
    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    const QString en = server.intro("Sorrelvaunt_2.3.0_en_US.intro");
    const QString fr = server.intro("Sorrelvaunt_2.3.0_fr_FR.intro");
    const QString de = server.intro("Sorrelvaunt_2.3.0_de_DE.intro");
    server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", kMarker + "What is new\nin 2.3.0");
    server.setIntro("Sorrelvaunt_2.3.0_fr_FR.intro", kMarker + "Nouveau");
    server.setIntro("Sorrelvaunt_2.3.0_de_DE.intro", kMarker + "Neu");
    const QString link = "https://downloads.example.test/Sorrelvaunt-2.3.0.deb";

    _CheckUpdateThd worker;
    Outcomes seen(worker);

    // The program's own version is not newer than itself.
    server.setInfo(appInfo("2.2.4", link, en));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, false, "2.2.4"}));
    EXPECT_EQ(worker.downloadUrl(), QString());

    server.setInfo(appInfo("2.3.0", link, en + "," + fr));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{true, false, "2.3.0"}));
    EXPECT_EQ(worker.downloadUrl(), link);
    EXPECT_EQ(worker.introText(), "What is new\nin 2.3.0");

    // A skipped version is silent for the automatic check only.
    cfg.imaginaryVer = "2.3.0";
    EXPECT_EQ(check(worker, seen, "en_US", true), (Outcome{false, false, "2.3.0"}));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{true, false, "2.3.0"}));
    // A skipped version older than the program counts for nothing.
    cfg.imaginaryVer = "2.1.0";
    server.setInfo(appInfo("2.2.5", link, server.intro("Sorrelvaunt_2.2.5_en_US.intro")));
    server.setIntro("Sorrelvaunt_2.2.5_en_US.intro", kMarker + "Fixes");
    EXPECT_EQ(check(worker, seen, "en_US", true), (Outcome{true, false, "2.2.5"}));
    cfg.imaginaryVer = "2.2.4";

    // The language's own intro, its main country's, then en_US.
    server.setInfo(appInfo("2.3.0", link, en + "," + fr));
    EXPECT_EQ(check(worker, seen, "fr_CA", false), (Outcome{true, false, "2.3.0"}));
    EXPECT_EQ(worker.introText(), "Nouveau");
    server.setInfo(appInfo("2.3.0", link, de + "," + en));
    EXPECT_EQ(check(worker, seen, "fr_CA", false), (Outcome{true, false, "2.3.0"}));
    EXPECT_EQ(worker.introText(), "What is new\nin 2.3.0");
    server.setInfo(appInfo("2.3.0", link, de));
    EXPECT_EQ(check(worker, seen, "ja_JP", false), (Outcome{false, true, "2.3.0"}));

    // A zero byte ends the intro.
    server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", kMarker + QByteArray("Shown\0hidden", 12));
    server.setInfo(appInfo("2.3.0", link, en));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{true, false, "2.3.0"}));
    EXPECT_EQ(worker.introText(), "Shown");

    // A newer version without a link is no offer, once its intro was read.
    server.setInfo(appInfo("2.3.0", "", en));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, false, "2.3.0"}));

    // Intros that are none.
    for (const QByteArray& body : {QByteArray("APP_INTRO:no mark"), QByteArray("\xEF\xBB\xBF" "APP_INTRO;x"),
                                   QByteArray(), kMarker.left(12)}) {
        server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", body);
        server.setInfo(appInfo("2.3.0", link, en));
        EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, "2.3.0"})) << body.toStdString();
    }
    server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", kMarker + "x", 404);
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, "2.3.0"}));
    // Only web addresses are fetched.
    server.setInfo(appInfo("2.3.0", link, "file:///etc/Sorrelvaunt_2.3.0_en_US.intro"));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, "2.3.0"}));

    // Descriptions that fail.
    server.setInfo(appInfo("2.3.0", link, QString()));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
    server.setInfo(appInfo("2.3.0", QString(), en));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
    server.setInfo("mac64Ver=2.3.0\nmac64Url=" + link.toUtf8() + "\nintroUrl=" + en.toUtf8() + "\n");
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
    server.setInfo(appInfo("2.3.0", link, en), 404);
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
    EXPECT_EQ(seen.list.size(), 20u);
}

// Replies beyond their size limit and a description that does not come in
// time fail the check.
ONLINE_CHILD_TEST(CheckUpdate, Limits)
{
    UpdateServer server;
    const QString en = server.intro("Sorrelvaunt_2.3.0_en_US.intro");
    _CheckUpdateThd worker;
    Outcomes seen(worker);

    QByteArray padded = appInfo("2.3.0", "https://d.example.test/x", en);
    padded += "padding=" + QByteArray(64 * 1024, 'p') + "\n";
    server.setInfo(padded);
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));

    server.setInfo(appInfo("2.3.0", "https://d.example.test/x", en));
    server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", kMarker + QByteArray(1024 * 1024, 'i'));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, "2.3.0"}));
    server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", kMarker + QByteArray(1024 * 1024 - 13, 'i'));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{true, false, "2.3.0"}));

    OnlineCfg cfg = OnlineCfg::current();
    cfg.requestTimeoutMs = 300;
    OnlineCfg::set(cfg);
    server.peer.route(HttpPeer::path("appInfo"), HttpPeer::held());
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
}

// When neither base answered, every check fails at once.
ONLINE_CHILD_TEST(CheckUpdate, NoServer)
{
    HttpPeer down;
    down.route(HttpPeer::path("hello"), {503, ""});
    useBases(down.base(), "");
    _CheckUpdateThd worker;
    Outcomes seen(worker);
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
    EXPECT_EQ(check(worker, seen, "en_US", true), (Outcome{false, true, ""}));
    EXPECT_EQ(down.requests(), QStringList{HttpPeer::path("hello")});
}

// A request made while a check runs is answered by that check.
ONLINE_CHILD_TEST(CheckUpdate, RequestDuringACheck)
{
    UpdateServer server;
    server.peer.route(HttpPeer::path("appInfo"), HttpPeer::held());
    _CheckUpdateThd worker;
    Outcomes seen(worker);
    worker.startCheck("en_US", true);
    ASSERT_TRUE(server.peer.awaitHits(HttpPeer::path("appInfo"), 1));
    worker.startCheck("en_US", false);
    server.setInfo(appInfo("2.2.4", "x", "y"));
    server.peer.release(HttpPeer::path("appInfo"));
    ASSERT_TRUE(seen.await(1));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, false, "2.2.4"}));
    EXPECT_EQ(seen.list.size(), 2u);
    EXPECT_EQ(server.peer.hits(HttpPeer::path("appInfo")), 2);
}

// A request made as soon as the previous outcome is out gets an outcome of
// its own: none is lost, none answered twice. The request is made from
// within the emission, the earliest a receiver can.
ONLINE_CHILD_TEST(CheckUpdate, RequestOnEachOutcome)
{
    UpdateServer server;
    server.setInfo(appInfo("2.2.4", "x", "y"));
    _CheckUpdateThd worker;
    Outcomes seen(worker);
    const int rounds = 20;
    std::atomic<int> emitted{0};
    QObject::connect(
        &worker, &_CheckUpdateThd::checkDone, &seen,
        [&] {
            if (++emitted < rounds)
                worker.startCheck("en_US", false);
        },
        Qt::DirectConnection);
    worker.startCheck("en_US", false);
    ASSERT_TRUE(seen.await(rounds));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.list.size(), size_t(rounds));
    EXPECT_EQ(server.peer.hits(HttpPeer::path("appInfo")), rounds);
}

// Exit ends the worker at once wherever it waits: in the base choice with
// both bases silent, or on a description that does not come. No outcome is
// reported, and destroying the worker afterwards is clean.
ONLINE_CHILD_TEST(CheckUpdate, ExitWhileChoosing)
{
    HttpPeer primary, alternative;
    primary.route(HttpPeer::path("hello"), HttpPeer::held());
    alternative.route(HttpPeer::path("hello"), HttpPeer::held());
    useBases(primary.base(), alternative.base(), [](OnlineCfg& c) { c.helloTimeoutMs = 600000; });
    auto worker = std::make_unique<_CheckUpdateThd>();
    Outcomes seen(*worker);
    worker->startCheck("en_US", true);
    ASSERT_TRUE(primary.awaitHits(HttpPeer::path("hello"), 1));
    ASSERT_TRUE(alternative.awaitHits(HttpPeer::path("hello"), 1));
    EXPECT_TRUE(worker->exit(kWaitMs));
    EXPECT_TRUE(worker->isFinished());
    worker.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.list.empty());
}

ONLINE_CHILD_TEST(CheckUpdate, ExitWhileFetching)
{
    UpdateServer server;
    server.peer.route(HttpPeer::path("appInfo"), HttpPeer::held());
    useBases(server.peer.base(), "", [](OnlineCfg& c) { c.requestTimeoutMs = 0; });
    _CheckUpdateThd worker;
    Outcomes seen(worker);
    worker.startCheck("en_US", false);
    ASSERT_TRUE(server.peer.awaitHits(HttpPeer::path("appInfo"), 1));
    EXPECT_TRUE(worker.exit(kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.list.empty());
}

// A worker destroyed while it waits for a request ends first (a running
// thread would abort the program).
ONLINE_CHILD_TEST(CheckUpdate, DestroyedWhileIdle)
{
    UpdateServer server;
    auto worker = std::make_unique<_CheckUpdateThd>();
    ASSERT_TRUE(server.peer.awaitHits(HttpPeer::path("hello"), 1));
    ASSERT_TRUE(waitUntil([] { return !UrlMgr::instance()->url(AppInfoUrl).isEmpty(); }));
    EXPECT_TRUE(worker->isRunning());
    worker.reset();
    SUCCEED();
}

// Hostile replies fail the check as any bad reply does, and the worker
// answers the next request as before: a description of 80 bytes holding a
// list of 2^31 items (in any of its keys), an endless description, an
// endless intro. The process's peak memory grows by a small multiple of
// the limits meanwhile.
ONLINE_CHILD_TEST(CheckUpdate, HostileReplies)
{
    UpdateServer server;
    const QString en = server.intro("Sorrelvaunt_2.3.0_en_US.intro");
    const QByteArray huge = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
    _CheckUpdateThd worker;
    Outcomes seen(worker);
    ASSERT_TRUE(procmem::resetPeak());
    const qint64 before = procmem::rssKb();

    const QByteArray shortest = "linux64Ver=2.3.0\nlinux64Url=x\nintroUrl=" + huge + "\n";
    EXPECT_EQ(shortest.size(), 74);
    for (const QByteArray& text : {shortest, appInfo(QString::fromLatin1(huge), "https://d.example.test/x", en),
                                   "linux64Ver=2.3.0\nlinux64Url=\"" + huge + "\"\nintroUrl=" + en.toUtf8() + "\n"}) {
        server.setInfo(text);
        EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""})) << text.toStdString();
    }
    server.peer.route(HttpPeer::path("appInfo"), HttpPeer::endlessBody("linux64Ver=2.3.0\nx="));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, ""}));
    EXPECT_LT(server.peer.sent(HttpPeer::path("appInfo")), 16 * 1024 * 1024);

    server.setInfo(appInfo("2.3.0", "https://d.example.test/x", en));
    server.peer.route("/intro/Sorrelvaunt_2.3.0_en_US.intro", HttpPeer::endlessBody(kMarker));
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{false, true, "2.3.0"}));
    EXPECT_LT(server.peer.sent("/intro/Sorrelvaunt_2.3.0_en_US.intro"), 16 * 1024 * 1024 + 1024 * 1024);

    const qint64 grown = procmem::peakKb() - before;
    std::printf("hostile update replies: peak grew by %lld kB\n", grown);
    EXPECT_LT(grown, 64 * 1024);

    server.setIntro("Sorrelvaunt_2.3.0_en_US.intro", kMarker + "Fixes");
    EXPECT_EQ(check(worker, seen, "en_US", false), (Outcome{true, false, "2.3.0"}));
}
