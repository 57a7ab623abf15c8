// The whole program on hostile input in its own files and from its online
// services: it starts, says in its log what it refused (and names the
// refused profiles in a warning), and the windows work on what could be read.

#include "OnlineTest.h"
#include "ProfileTestFiles.h"
#include "ProgramChild.h"
#include "Shots.h"
#include "WalkKit.h"

#include "back/CheckedSettings.h"
#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/PathMgr.h"
#include "dialogs/AdMgr.h"
#include "dialogs/RecentMenu.h"

#include <QAction>
#include <QMenuBar>

using namespace programtest;

namespace {

// Eight bytes that ask the settings reader for a list of 2^31 - 1 items.
const QByteArray kHuge = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
constexpr int kRecentFiles = 60000;

QString recentFile(int i) { return i == kRecentFiles - 1 ? archPath() : QString("/scans/case-%1/upper.stl").arg(i); }

QByteArray uiLog()
{
    return fileBytes(Singleton<PathMgr>::instance()->tempDir() + "/ui.log");
}

// Opens a menu of the menu bar with the mouse, then one of its submenus.
QMenu* openSubmenu(MainWindow& w, QMenu* menu, QAction* item)
{
    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    if (!programtest::waitUntil([&] { return menu->isVisible(); }))
        return nullptr;
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    return programtest::waitUntil([&] { return item->menu()->isVisible(); }) ? item->menu() : nullptr;
}

// The child's log, where its failures inside the program went too.
QByteArray logOf(const StartupChild& child) { return fileBytes(child.runtime() + "/.Sorrelvaunt/ui.log"); }

} // namespace

// A settings file with a damaged value and 60 000 recent files, a damaged
// slice profile, an oversized support profile and a damaged stored
// advertisement: the program starts, each damaged value keeps its default
// with a line in its log, one warning names both refused profiles with why,
// the File menu lists the newest 15 recent files, and the newest loads from
// it.
PROGRAM_CHILD_TEST(ProgramChild, DamagedFilesAtStart)
{
    ProgramRun run;
    const QString saveQuestion = "Information|Save changes before closing?";
    run.answer = [&](MsgDlg& box) {
        if (box.title() == "Warning")
            walk::shotOfBox(box, "profiles-refused-at-start");
        return box.title() + "|" + box.text() == saveQuestion ? 1 : 2;
    };
    run.hooks.driver = [&](MainWindow& w) {
        // The warning comes once the window is on the screen.
        ASSERT_TRUE(programtest::waitUntil([&] { return !run.boxes.isEmpty(); }));
        const PathMgr& paths = *Singleton<PathMgr>::instance();
        const QString refused =
            "Warning|These profile files cannot be read and were not loaded; the program goes on with the other "
            "profiles:\n\n" +
            paths.sliceProfileDir() +
            "/4_Bad.profile_dlp\nthe value of \"profile0/layerHeight\" (line 4) cannot be read: a list of 2147483647 "
            "items in 0 bytes\n\n" +
            paths.supportProfileDir() + "/4_Huge.sprofile\nlarger than 16777216 bytes, more than any such file holds";
        EXPECT_EQ(run.boxes, QStringList{refused});
        const ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
        EXPECT_EQ(cfg.overhangThresh, 45.0f);
        EXPECT_EQ(cfg.language, "fr_FR");
        EXPECT_TRUE(CustomSlnMgrDLP::slnMap(4).contains("Fine"));
        EXPECT_FALSE(CustomSlnMgrDLP::slnMap(4).contains("Bad"));
        EXPECT_TRUE(Singleton<AdMgr>::instance()->adInfo().id.isEmpty());

        QMenu* recent = openSubmenu(w, w.fileMenu(), w.action(38));
        ASSERT_NE(recent, nullptr);
        QStringList newest;
        for (int i = kRecentFiles - 1; i >= kRecentFiles - RecentMenu::limit; --i)
            newest << recentFile(i);
        const auto* menu = static_cast<RecentMenu*>(recent);
        EXPECT_EQ(menu->entries(), newest);
        saveShot(recent, "recent-files-of-a-long-list");
        QAction* top = recent->actions().first();
        QTest::mouseMove(recent, recent->actionGeometry(top).center());
        QTest::mouseClick(recent, Qt::LeftButton, Qt::NoModifier, recent->actionGeometry(top).center());
        ASSERT_TRUE(programtest::waitUntil([] { return modelCount() == 1 && idle(); }));
        EXPECT_EQ(menu->entries(), newest);
        EXPECT_EQ(cfg.recentFile.size(), RecentMenu::limit);
        QCoreApplication::processEvents();
        saveShot(nullptr, "start-after-damaged-settings"); // the screen: the view draws through GL

        const QByteArray log = uiLog();
        for (const char* line : {"Settings file ", "Slice profile ", "Support profile ", "Stored advertisement "})
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.constData();
        EXPECT_TRUE(log.contains("the value of \"general_/overhangThresh\" (line 7) cannot be read: a list of "
                                 "2147483647 items in 0 bytes; its default is kept"))
            << log.constData();
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    ASSERT_EQ(run.boxes.size(), 2);
    EXPECT_EQ(run.boxes.last(), saveQuestion);
}

TEST(HostileStartWalk, DamagedFilesAtStart)
{
    StartupChild child;
    // An X server of its own: the menus it opens grab the pointer, which
    // another program's menus on a shared display would take away.
    child.setLauncher({SV_WITH_XVFB});
    QStringList recent;
    for (int i = 0; i < kRecentFiles; ++i)
        recent << recentFile(i);
    ASSERT_TRUE(putConfig(child, "[general_]\nlanguage=fr_FR\nautoCheckUpdate=false\noverhangThresh=" + kHuge +
                                     "\nmaximumStartup=false\n\n[history]\nrecentFile=" + recent.join(", ").toUtf8() +
                                     "\n"));
    ASSERT_TRUE(putFile(sliceDirOf(child) + "/4_Fine.profile_dlp",
                        "machineId=4\nprofileName=Fine\n[profile0]\nlayerHeight=0.025\n"));
    ASSERT_TRUE(putFile(sliceDirOf(child) + "/4_Bad.profile_dlp",
                        "machineId=4\nprofileName=Bad\n[profile0]\nlayerHeight=" + kHuge + "\n"));
    QFile huge(supportDirOf(child) + "/4_Huge.sprofile");
    ASSERT_TRUE(QDir().mkpath(supportDirOf(child)) && huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(CheckedSettings::maxBytes + 1)); // sparse: no 16 MiB written
    huge.close();
    ASSERT_TRUE(putFile(userDirOf(child) + "/ad/adInfo", "version=1.0\nid=" + kHuge + "\n"));
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.DamagedFilesAtStart")) << logOf(child).constData();
}

// The online services against a server whose update description holds the
// 2^31-item value in 74 bytes and whose advertisement description never
// ends: the program stays up and shows nothing for the automatic check,
// the advertisement fails quietly without the program's peak memory
// growing by what the server could send, and the update check from the
// Help menu reports the failed check.
namespace {

// Made with the program's application object, before its window asks.
HttpPeer* g_peer = nullptr;

void startHostilePeer()
{
    g_peer = new HttpPeer;
    g_peer->route(HttpPeer::path("hello"), {200, "hello"});
    g_peer->route(HttpPeer::path("appInfo"), {200, "linux64Ver=2.3.0\nlinux64Url=x\nintroUrl=" + kHuge + "\n"});
    g_peer->route(HttpPeer::path("adInfo"), HttpPeer::held());
    useBases(g_peer->base(), "");
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, HostileServer)
{
    qAddPreRoutine(startHostilePeer);
    ProgramRun run;
    run.hooks.driver = [&](MainWindow& w) {
        HttpPeer& peer = *g_peer;
        ASSERT_TRUE(peer.awaitHits(HttpPeer::path("appInfo"), 1));
        ASSERT_TRUE(peer.awaitHits(HttpPeer::path("adInfo"), 1));
        EXPECT_TRUE(run.boxes.isEmpty());
        // The window drawn first: its first frames are no part of the figure.
        w.grab();
        ASSERT_TRUE(procmem::resetPeak());
        const qint64 before = procmem::rssKb();
        peer.route(HttpPeer::path("adInfo"), HttpPeer::endlessBody("version=1.0\nid=endless\nx="));
        peer.release(HttpPeer::path("adInfo"));
        AdMgr& ads = *Singleton<AdMgr>::instance();
        ASSERT_TRUE(programtest::waitUntil([&] { return ads.cyclesDone() >= 1; }));
        const qint64 grown = procmem::peakKb() - before;
        std::printf("endless advertisement description: peer sent %lld kB, peak grew by %lld kB\n",
                    peer.sent(HttpPeer::path("adInfo")) / 1024, grown);
        // The window goes on drawing meanwhile: the figure carries its
        // allocations too, far below what an unbounded reply reaches.
        EXPECT_LT(grown, 256 * 1024);
        EXPECT_TRUE(ads.adInfo().id.isEmpty());
        EXPECT_EQ(fileBytes(Singleton<PathMgr>::instance()->adDir() + "/adInfo"), QByteArray());
        EXPECT_TRUE(run.boxes.isEmpty());

        w.action(9)->trigger();
        // The outcome may come once the checking dialog is gone.
        EXPECT_TRUE(programtest::waitUntil([&] { return !run.boxes.isEmpty(); }));
        EXPECT_EQ(run.boxes, QStringList{"Error|An error occurred while accessing the server."});
        EXPECT_EQ(peer.hits(HttpPeer::path("appInfo")), 2);
        saveShot(nullptr, "start-after-hostile-server");
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    delete g_peer;
}

TEST(HostileOnlineWalk, HostileServer)
{
    StartupChild child;
    ASSERT_TRUE(putConfig(child, "[general_]\nautoCheckUpdate=true\nmaximumStartup=false\n"));
    EXPECT_TRUE(runSceneChild(child, "ProgramChild.HostileServer")) << logOf(child).constData();
}
