#include "dialogs/RecentMenu.h"

#include "SettingsFile.h"
#include "FlowTest.h"

#include "back/ConfigMgr.h"
#include "back/Utils.h"
#include "flows/LoadDlgMgr.h"

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }


// Whether the history group was written since the marker was set: every
// write of the group carries the marker into the file.
void setMarker(const QString& marker) { cfg().loadFileDir = marker; }
bool historyWritten(const QString& marker) { return settingsFile().value("history/loadFileDir").toString() == marker; }

} // namespace

// A table of loads: what the menu shows (newest first), what is stored and
// whether the settings were written.
SCENE_TEST(RecentMenu, Loads)
{
    cfg().recentFile = QStringList{"/m/a.stl", "/m/b.stl"};
    RecentMenu menu;
    EXPECT_EQ(menu.entries(), (QStringList{"/m/b.stl", "/m/a.stl"}));
    EXPECT_TRUE(menu.isEnabled());
    const struct {
        QString loaded;
        QStringList entries; // newest first
        bool written;
    } steps[] = {
        {"/m/b.stl", {"/m/b.stl", "/m/a.stl"}, false},
        {"/m/a.stl", {"/m/a.stl", "/m/b.stl"}, true},
        {"x\\y.stl", {"x/y.stl", "/m/a.stl", "/m/b.stl"}, true},
        {"x/y.stl", {"x/y.stl", "/m/a.stl", "/m/b.stl"}, false},
        {"X/y.stl", {"X/y.stl", "x/y.stl", "/m/a.stl", "/m/b.stl"}, true},
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.loaded.toStdString());
        const QString marker = QString("/marker%1").arg(n++);
        setMarker(marker);
        emit Singleton<LoadDlgMgr>::instance()->fileLoaded(s.loaded);
        EXPECT_EQ(menu.entries(), s.entries);
        QStringList stored = s.entries;
        std::reverse(stored.begin(), stored.end());
        EXPECT_EQ(cfg().recentFile, stored);
        EXPECT_EQ(historyWritten(marker), s.written);
        if (s.written)
            EXPECT_EQ(settingsFile().value("history/recentFile").toStringList(), stored);
    }

    // The 16th distinct file drops the oldest, from the list and the menu.
    for (int i = 0; cfg().recentFile.size() < RecentMenu::limit; ++i)
        menu.addFile(QString("/fill/%1.stl").arg(i));
    ASSERT_EQ(cfg().recentFile.first(), "/m/b.stl");
    menu.addFile("/m/sixteenth.stl");
    EXPECT_EQ(cfg().recentFile.size(), RecentMenu::limit);
    EXPECT_FALSE(cfg().recentFile.contains("/m/b.stl"));
    EXPECT_EQ(menu.entries().size(), RecentMenu::limit);
    EXPECT_EQ(menu.entries().first(), "/m/sixteenth.stl");
    EXPECT_FALSE(menu.entries().contains("/m/b.stl"));

    // Clearing disables the menu; the next load enables it with one entry.
    setMarker("/cleared");
    menu.clearAction()->trigger();
    EXPECT_TRUE(menu.entries().isEmpty());
    EXPECT_TRUE(cfg().recentFile.isEmpty());
    EXPECT_FALSE(menu.isEnabled());
    EXPECT_TRUE(historyWritten("/cleared"));
    EXPECT_TRUE(settingsFile().value("history/recentFile").toStringList().isEmpty());
    EXPECT_EQ(menu.actions().size(), 2); // the separator and the clear action
    menu.addFile("/m/again.stl");
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_EQ(menu.entries(), QStringList{"/m/again.stl"});
}

// An entry loads its file again and moves to the top; several files loaded
// at once end with the last on top.
SCENE_TEST(RecentMenu, EntriesLoad)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    cfg().autoLayout = false;
    QTemporaryDir dir;
    const QString a = flowtest::writeBoxStl(dir.filePath("a.stl"), 10);
    const QString b = flowtest::writeBoxStl(dir.filePath("b.stl"), 10, 20);
    const QString c = flowtest::writeBoxStl(dir.filePath("c.stl"), 10, 40);
    cfg().recentFile = QStringList{a, b};
    RecentMenu menu;
    tasktest::TaskWatch watch;
    menu.actions()[1]->trigger(); // a, the older entry
    ASSERT_TRUE(watch.awaitStops(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(menu.entries(), (QStringList{a, b}));
    EXPECT_TRUE(flowtest::waitFor([] { return flowtest::modelCount() == 1; }));

    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(QStringList{c, b, a}));
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(menu.entries(), (QStringList{a, b, c}));
    EXPECT_EQ(cfg().recentFile, (QStringList{c, b, a}));
}

// A list longer than the limit in memory (the settings keep no more from
// their file) is shown whole; the next load trims it from the oldest end,
// menu and list alike.
SCENE_TEST(RecentMenu, LongStoredList)
{
    QStringList stored;
    for (int i = 0; i < RecentMenu::limit + 2; ++i)
        stored << QString("/old/%1.stl").arg(i);
    cfg().recentFile = stored;
    RecentMenu menu;
    EXPECT_EQ(menu.entries().size(), RecentMenu::limit + 2);
    menu.addFile("/new.stl");
    ASSERT_EQ(cfg().recentFile.size(), RecentMenu::limit);
    EXPECT_EQ(cfg().recentFile.first(), "/old/3.stl");
    EXPECT_EQ(cfg().recentFile.last(), "/new.stl");
    QStringList newestFirst = cfg().recentFile;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(menu.entries(), newestFirst);
}
