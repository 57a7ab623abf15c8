/*
 * Checks how the settings are read, corrected and written at program start, and a few static
 * helpers of ConfigMgr. As the settings are a singleton built once per process, a test prepares a
 * config file in the home of a StartupChild and runs a named child case there; reportStart builds
 * the settings in that child and writes the fields and computed defaults to a result file, which
 * start() reads back into a map. The parent then compares the map, the bytes of the config file
 * and the child's output. The config file must be in place before the child runs.
 */
#include "back/ComDataProvider.h"
#include "back/ComUtils.h"
#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"

#include "ProfileTestFiles.h"
#include "StartupChild.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QStyle>

#include <gtest/gtest.h>

#include <map>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString configPath(const StartupChild& child) { return child.home() + "/.Sorrelvaunt/config"; }

bool writeConfig(const StartupChild& child, const QByteArray& text)
{
    return QDir().mkpath(child.home() + "/.Sorrelvaunt") && writeAll(configPath(child), text);
}

// A settings file of an earlier run: every general_ and history key away
// from its default, and groups of the other settings.
QByteArray earlierFile(const char* version)
{
    // QSettings reads the [General] section as keys without a group, so version is found by its
    // bare name, while general_ is a group like any other. @Rect(10 20 300 400) is its text for a
    // rectangle: x, y, width, height; a comma makes a list. The last three groups are there to be
    // dropped by a change of version.
    return QByteArray("[General]\nversion=") + version +
           "\n\n"
           "[general_]\n"
           "imaginaryVer=2.3.0\nlanguage=fr_FR\nautoLayout=false\nautoCheckUpdate=false\n"
           "maximumStartup=false\nrepairHints=true\nshowOpenGLExcept=false\noverhangThresh=30\n"
           "fontSize=2\ndisabledAds=ad1, ad2\n\n"
           "[history]\n"
           "windowRect=@Rect(10 20 300 400)\nfileListDlgRect=@Rect(1 2 3 4)\nloadFileDir=/data/scans\n"
           "recentFile=/data/a.stl, /data/b.stl\nconnectMode=1\nconnectUsb=Printer A\n"
           "connectIpPort=10.0.0.2:8899\nmachineId=16\northographicView=true\nshowOutline=true\n"
           "showSliceOutline=false\nshowSteepOverhang=true\nshowSupportPointsOnly=true\n"
           "autoLayoutSpace=2.5\nautoLayoutOffset=3.5\nautoLayoutCenterHighModel=true\n\n"
           "[slice12]\nmaterial=1017\nsolution=2\n\n"
           "[supportDLP]\nslnId_4=0\nDensity_4=2\n\n"
           "[makeHole]\nholeShape=2\n";
}

// These two arrays and version are the full set of keys a first start writes; the test compares in
// both directions, so a setting added to or removed from either group has to change here too.
const char* const generalKeys[] = {"imaginaryVer", "language",         "autoLayout", "autoCheckUpdate",
                                   "repairHints",  "showOpenGLExcept", "maximumStartup", "overhangThresh",
                                   "fontSize",     "disabledAds"};
const char* const historyKeys[] = {"windowRect",       "fileListDlgRect",   "loadFileDir",      "recentFile",
                                   "connectMode",      "connectUsb",        "connectIpPort",    "machineId",
                                   "orthographicView", "showOutline",       "showSliceOutline", "showSteepOverhang",
                                   "showSupportPointsOnly", "autoLayoutSpace", "autoLayoutOffset",
                                   "autoLayoutCenterHighModel"};

} // namespace

// Starts the settings and reports every field, the computed defaults and
// what the printer listings know before and after.
void reportStart()
{
    // Read before the first instance() call, since building the settings is what fills the printer
    // table.
    const std::vector<int> pidsBefore = ComDataProvider::current()->usbProductIds();
    ConfigMgr* c = Singleton<ConfigMgr>::instance();
    QSettings out(StartupChild::childResultFile(), QSettings::IniFormat);
    out.setValue("fileAbsent", c->fileAbsent);
    out.setValue("versionChanged", c->versionChanged);
    out.setValue("version", c->version);
    out.setValue("imaginaryVer", c->imaginaryVer);
    out.setValue("language", c->language);
    out.setValue("autoCheckUpdate", c->autoCheckUpdate);
    out.setValue("autoLayout", c->autoLayout);
    out.setValue("repairHints", c->repairHints);
    out.setValue("showOpenGLExcept", c->showOpenGLExcept);
    out.setValue("maximumStartup", c->maximumStartup);
    // Widened to double for QVariant. The values compared, such as 45, 30 and 2.5, are exact in
    // both types, so tests for equality hold.
    out.setValue("overhangThresh", double(c->overhangThresh));
    out.setValue("fontSize", c->fontSize);
    out.setValue("disabledAds", c->disabledAds);
    out.setValue("windowRect", c->windowRect);
    out.setValue("fileListDlgRect", c->fileListDlgRect);
    out.setValue("loadFileDir", c->loadFileDir);
    out.setValue("recentFile", c->recentFile);
    out.setValue("connectMode", c->connectMode);
    out.setValue("connectUsb", c->connectUsb);
    out.setValue("connectIpPort", c->connectIpPort);
    out.setValue("machineId", c->machineId);
    out.setValue("orthographicView", c->orthographicView);
    out.setValue("showOutline", c->showOutline);
    out.setValue("showSliceOutline", c->showSliceOutline);
    out.setValue("showSteepOverhang", c->showSteepOverhang);
    out.setValue("showSupportPointsOnly", c->showSupportPointsOnly);
    out.setValue("autoLayoutSpace", double(c->autoLayoutSpace));
    out.setValue("autoLayoutOffset", double(c->autoLayoutOffset));
    out.setValue("autoLayoutCenterHighModel", c->autoLayoutCenterHighModel);
    // The defaults depend on the screen, style and locale of the child, so they are computed here
    // and not in the parent. The keys of these three are default plus the field's name with a
    // capital, which StartUpChecksOfStoredValues builds from the key.
    out.setValue("defaultWindowRect", ConfigMgr::defaultWindowRect());
    out.setValue("defaultFontSize", ConfigMgr::defaultFontSize());
    out.setValue("defaultLanguage", ConfigMgr::defaultLanguage());
    out.setValue("defaultSaveDir", Singleton<PathMgr>::instance()->defaultSaveDir());
    out.sync();
    ASSERT_EQ(out.status(), QSettings::NoError);

    // The printer listings know no model until the settings are built.
    EXPECT_TRUE(pidsBefore.empty());
    EXPECT_EQ(ComDataProvider::current()->usbProductIds(), (std::vector<int>{269, 271, 274, 258, 272, 279, 278}));
    EXPECT_EQ(ComDataProvider::current()->tempDir(), Singleton<PathMgr>::instance()->tempDir());
    EXPECT_FALSE(ComDataProvider::current()->tempDir().isEmpty());
    // 272 is in the list above; 270 lies between two of its entries, so this is a lookup and not a
    // range check.
    EXPECT_TRUE(Singleton<ComUtils>::instance()->isValidPid(272));
    EXPECT_FALSE(Singleton<ComUtils>::instance()->isValidPid(270));
}

// The parent runs this case by the text ConfigChild.Start, so a new name has to be changed there
// too.
CHILD_TEST(ConfigChild, Start) { reportStart(); }

// The same where folder modes bind this process too.
CHILD_TEST(ConfigChild, StartObeyingModes)
{
    // Has to succeed before the settings are built: root passes over folder modes, and a read-only
    // folder would then be writable after all.
    ASSERT_TRUE(obeyFileModes());
    reportStart();
}

namespace {

// The fields of a started child, by key.
std::map<QString, QVariant> start(StartupChild& child, const char* childCase = "ConfigChild.Start")
{
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failed run the map may be empty; an unknown key reads as false, 0 or empty text, so this
    // line has to report the failure.
    EXPECT_TRUE(child.run(childCase));
    QSettings in(child.resultFile(), QSettings::IniFormat);
    std::map<QString, QVariant> fields;
    for (const QString& k : in.allKeys())
        fields[k] = in.value(k);
    return fields;
}

} // namespace

// 1.1.0 differs from the program's 1.2.0, so the file is written anew: version, general_ and
// history survive, the slice12, supportDLP and makeHole groups go. Within the two kept groups
// three values still return to their defaults: showOpenGLExcept and the two rectangles.
TEST(ConfigMgr, OlderVersionKeepsGeneralAndHistoryOnly)
{
    StartupChild child;
    ASSERT_TRUE(writeConfig(child, earlierFile("1.1.0")));
    std::map<QString, QVariant> f = start(child);
    EXPECT_FALSE(f["fileAbsent"].toBool());
    EXPECT_TRUE(f["versionChanged"].toBool());

    QSettings file(configPath(child), QSettings::IniFormat);
    EXPECT_EQ(file.value("version").toString(), "1.2.0");
    EXPECT_EQ(file.childGroups(), (QStringList{"general_", "history"}));
    EXPECT_EQ(file.childKeys(), QStringList{"version"});

    file.beginGroup("general_");
    EXPECT_EQ(file.value("imaginaryVer").toString(), "2.3.0");
    EXPECT_EQ(file.value("language").toString(), "fr_FR");
    EXPECT_FALSE(file.value("autoLayout").toBool());
    EXPECT_FALSE(file.value("autoCheckUpdate").toBool());
    EXPECT_FALSE(file.value("maximumStartup").toBool());
    EXPECT_TRUE(file.value("repairHints").toBool());
    EXPECT_TRUE(file.value("showOpenGLExcept").toBool()); // shown again after a version change
    EXPECT_EQ(file.value("overhangThresh").toFloat(), 30.0f);
    EXPECT_EQ(file.value("fontSize").toInt(), 2);
    EXPECT_EQ(file.value("disabledAds").toStringList(), (QStringList{"ad1", "ad2"}));
    file.endGroup();

    file.beginGroup("history");
    EXPECT_EQ(file.value("windowRect").toRect(), f["defaultWindowRect"].toRect());
    EXPECT_TRUE(file.value("fileListDlgRect").toRect().isNull());
    EXPECT_EQ(file.value("loadFileDir").toString(), "/data/scans");
    EXPECT_EQ(file.value("recentFile").toStringList(), (QStringList{"/data/a.stl", "/data/b.stl"}));
    EXPECT_EQ(file.value("connectMode").toInt(), 1);
    EXPECT_EQ(file.value("connectUsb").toString(), "Printer A");
    EXPECT_EQ(file.value("connectIpPort").toString(), "10.0.0.2:8899");
    EXPECT_EQ(file.value("machineId").toInt(), 16);
    EXPECT_TRUE(file.value("orthographicView").toBool());
    EXPECT_TRUE(file.value("showOutline").toBool());
    EXPECT_FALSE(file.value("showSliceOutline").toBool());
    EXPECT_TRUE(file.value("showSteepOverhang").toBool());
    EXPECT_TRUE(file.value("showSupportPointsOnly").toBool());
    EXPECT_EQ(file.value("autoLayoutSpace").toFloat(), 2.5f);
    EXPECT_EQ(file.value("autoLayoutOffset").toFloat(), 3.5f);
    EXPECT_TRUE(file.value("autoLayoutCenterHighModel").toBool());
    file.endGroup();

    // The fields in memory are what was written.
    EXPECT_TRUE(f["showOpenGLExcept"].toBool());
    EXPECT_EQ(f["windowRect"].toRect(), f["defaultWindowRect"].toRect());
    EXPECT_TRUE(f["fileListDlgRect"].toRect().isNull());
    EXPECT_EQ(f["machineId"].toInt(), 16);
    EXPECT_EQ(f["language"].toString(), "fr_FR");
}

TEST(ConfigMgr, RightVersionLeavesTheFileAlone)
{
    StartupChild child;
    // The text is compared byte for byte, as a rewrite could keep the values and still lose order
    // or layout.
    const QByteArray bytes = earlierFile("1.2.0");
    ASSERT_TRUE(writeConfig(child, bytes));
    std::map<QString, QVariant> f = start(child);
    EXPECT_EQ(readAll(configPath(child)), bytes);
    EXPECT_FALSE(f["fileAbsent"].toBool());
    EXPECT_FALSE(f["versionChanged"].toBool());
    EXPECT_FALSE(f["showOpenGLExcept"].toBool());
    EXPECT_EQ(f["windowRect"].toRect(), QRect(10, 20, 300, 400));
    EXPECT_EQ(f["fileListDlgRect"].toRect(), QRect(1, 2, 3, 4));
    EXPECT_EQ(f["imaginaryVer"].toString(), "2.3.0");
    EXPECT_EQ(f["overhangThresh"].toDouble(), 30.0);
    EXPECT_EQ(f["fontSize"].toInt(), 2);
    EXPECT_EQ(f["autoLayoutSpace"].toDouble(), 2.5);
    EXPECT_FALSE(f["autoLayout"].toBool());
    EXPECT_EQ(f["recentFile"].toStringList(), (QStringList{"/data/a.stl", "/data/b.stl"}));
}

TEST(ConfigMgr, FirstStartWritesVersionGeneralAndHistory)
{
    StartupChild child;
    ASSERT_TRUE(QDir(child.home()).mkdir("Documents"));
    std::map<QString, QVariant> f = start(child);
    EXPECT_TRUE(f["fileAbsent"].toBool());
    EXPECT_TRUE(f["versionChanged"].toBool());

    QSettings file(configPath(child), QSettings::IniFormat);
    QStringList want{"version"};
    for (const char* k : generalKeys)
        want << QString("general_/") + k;
    for (const char* k : historyKeys)
        want << QString("history/") + k;
    QStringList keys = file.allKeys();
    // Both lists are sorted because allKeys() and the arrays can have different orders; equality
    // then finds a surplus key as well as a lacking one.
    keys.sort();
    want.sort();
    EXPECT_EQ(keys, want);

    // The defaults of a first start.
    EXPECT_EQ(f["version"].toString(), "1.2.0");
    EXPECT_EQ(f["imaginaryVer"].toString(), "2.2.4");
    EXPECT_EQ(f["language"].toString(), "en_US"); // the C locale
    EXPECT_TRUE(f["autoLayout"].toBool());
    EXPECT_TRUE(f["autoCheckUpdate"].toBool());
    EXPECT_TRUE(f["maximumStartup"].toBool());
    EXPECT_FALSE(f["repairHints"].toBool());
    EXPECT_TRUE(f["showOpenGLExcept"].toBool());
    EXPECT_EQ(f["overhangThresh"].toDouble(), 45.0);
    EXPECT_EQ(f["fontSize"].toInt(), f["defaultFontSize"].toInt());
    EXPECT_TRUE(f["disabledAds"].toStringList().isEmpty());
    EXPECT_EQ(f["windowRect"].toRect(), f["defaultWindowRect"].toRect());
    EXPECT_TRUE(f["fileListDlgRect"].toRect().isNull());
    EXPECT_EQ(f["loadFileDir"].toString(), child.home() + "/Documents/Sorrelvaunt");
    EXPECT_TRUE(f["recentFile"].toStringList().isEmpty());
    EXPECT_EQ(f["connectMode"].toInt(), 0);
    EXPECT_EQ(f["connectUsb"].toString(), "Varnel 3D Printer");
    EXPECT_TRUE(f["connectIpPort"].toString().endsWith(":8899"));
    EXPECT_EQ(f["machineId"].toInt(), 4);
    EXPECT_FALSE(f["orthographicView"].toBool());
    EXPECT_FALSE(f["showOutline"].toBool());
    EXPECT_TRUE(f["showSliceOutline"].toBool());
    EXPECT_FALSE(f["showSteepOverhang"].toBool());
    EXPECT_FALSE(f["showSupportPointsOnly"].toBool());
    EXPECT_EQ(f["autoLayoutSpace"].toDouble(), 1.0);
    EXPECT_EQ(f["autoLayoutOffset"].toDouble(), 1.0);
    EXPECT_FALSE(f["autoLayoutCenterHighModel"].toBool());

    file.beginGroup("general_");
    EXPECT_EQ(file.value("language").toString(), "en_US");
    EXPECT_EQ(file.value("overhangThresh").toFloat(), 45.0f);
}

// One stored value per case, in a file of the right version; the value the
// program works with after the start-up checks.
TEST(ConfigMgr, StartUpChecksOfStoredValues)
{
    struct Case {
        const char* group;
        const char* key;
        const char* stored;
        const char* locale;
        QVariant want; // null: the child's computed default of that key
    };
    // The cases sit on the edges of the accepted ranges: 15 and 60 are kept, 14.9 and 60.1 become
    // 45, as does text that is no number; font size 0 is kept while -1 and 3 fall back. An
    // unsupported language gives way to one chosen from the locale, de_DE under zh_HK becoming
    // zh_CN, whereas a stored zh_TW stays under a French locale. machineId 19 is kept and 13
    // becomes 4.
    const Case cases[] = {
        {"general_", "overhangThresh", "15", "C.UTF-8", 15.0},
        {"general_", "overhangThresh", "60", "C.UTF-8", 60.0},
        {"general_", "overhangThresh", "14.9", "C.UTF-8", 45.0},
        {"general_", "overhangThresh", "60.1", "C.UTF-8", 45.0},
        {"general_", "overhangThresh", "abc", "C.UTF-8", 45.0},
        {"general_", "fontSize", "-1", "C.UTF-8", QVariant()},
        {"general_", "fontSize", "3", "C.UTF-8", QVariant()},
        {"general_", "fontSize", "0", "C.UTF-8", 0},
        {"history", "connectMode", "-1", "C.UTF-8", 0},
        {"history", "connectMode", "2", "C.UTF-8", 0},
        {"history", "connectMode", "1", "C.UTF-8", 1},
        {"history", "machineId", "13", "C.UTF-8", 4},
        {"history", "machineId", "19", "C.UTF-8", 19},
        {"general_", "language", "de_DE", "zh_HK.UTF-8", "zh_CN"},
        {"general_", "language", "de_DE", "fr_CA.UTF-8", "fr_FR"},
        {"general_", "language", "de_DE", "C", "en_US"},
        {"general_", "language", "zh_TW", "fr_CA.UTF-8", "zh_TW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.stored << " in " << c.locale);
        StartupChild child;
        // LC_ALL outranks the other locale variables, so the surroundings of the test run have no
        // say.
        child.setEnv("LC_ALL", c.locale);
        const QByteArray text =
            QByteArray("[General]\nversion=1.2.0\n\n[") + c.group + "]\n" + c.key + "=" + c.stored + "\n";
        ASSERT_TRUE(writeConfig(child, text));
        std::map<QString, QVariant> f = start(child);
        const QString key = c.key;
        QVariant want = c.want;
        // For fontSize this gives defaultFontSize, a key reportStart writes. An expected 0 is not
        // null and is used as it is.
        if (want.isNull())
            want = f["default" + key.left(1).toUpper() + key.mid(1)];
        // Compared as text, because the ini file hands values back as strings: 15.0 reads 15 on
        // both sides.
        EXPECT_EQ(f[key].toString(), want.toString());
        // The checks correct the values in memory; the file keeps its text.
        EXPECT_EQ(readAll(configPath(child)), text);
    }
}

TEST(ConfigMgr, DefaultWindowRectangle)
{
    struct Case {
        QSize available;
        int titleBar, fontSize;
        QRect want;
    };
    // The base size of 960x720 grows by half and to double with font sizes 1 and 2, and is
    // centred: (2560-1440)/2=560 and (1440-1080)/2=180. Odd remainders round down, 321/2=160. A
    // size that does not fit gives way to the screen less 8 at each side and a title bar's height
    // at top and bottom: 1000x700 with 25 yields 984x650 at 8,25. An empty QSize is -1x-1 and gets
    // the base size at the origin.
    const Case cases[] = {
        {{2560, 1440}, 22, 1, {560, 180, 1440, 1080}},
        {{1280, 800}, 22, 0, {160, 40, 960, 720}},
        {{3840, 2160}, 37, 2, {960, 360, 1920, 1440}},
        {{1920, 1080}, 30, 2, {8, 30, 1904, 1020}},
        {{1281, 801}, 25, 0, {160, 40, 960, 720}},
        {{1000, 700}, 25, 1, {8, 25, 984, 650}},
        {{}, 25, 0, {0, 0, 960, 720}}, // no screen
    };
    // This overload takes the screen and title bar as arguments, so it can run in the parent
    // without a child.
    for (const Case& c : cases)
        EXPECT_EQ(ConfigMgr::defaultWindowRect(c.available, c.titleBar, c.fontSize), c.want)
            << c.available.width() << "x" << c.available.height() << ", " << c.titleBar << ", " << c.fontSize;
}

// Qt's offscreen screen reports 100 dots per inch (font size 1) and its
// style a 25-pixel title bar.
CHILD_TEST(ConfigChild, WindowDefaultsOffscreen)
{
    EXPECT_EQ(ConfigMgr::defaultFontSize(), 1);
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(titleBar, 25);
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(ConfigMgr::defaultWindowRect(), ConfigMgr::defaultWindowRect(available, 25, 1));
}

// On the X server the screen and the style come from the display.
CHILD_TEST(ConfigChild, WindowDefaultsOnX)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const qreal dpi = screen->logicalDotsPerInch();
    // The edges belong to the smaller size: 96 dpi gives 0 and 144 gives 1; the 100 of the
    // offscreen screen gives 1.
    const int size = dpi > 144 ? 2 : dpi > 96 ? 1 : 0;
    EXPECT_EQ(ConfigMgr::defaultFontSize(), size);
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(ConfigMgr::defaultWindowRect(),
              ConfigMgr::defaultWindowRect(screen->availableGeometry().size(), titleBar, size));
    std::printf("screen %dx%d, %g dpi, title bar %d\n", screen->availableGeometry().width(),
                screen->availableGeometry().height(), dpi, titleBar);
}

TEST(ConfigMgr, WindowDefaultsFollowTheScreen)
{
    StartupChild offscreen;
    EXPECT_TRUE(offscreen.run("ConfigChild.WindowDefaultsOffscreen"));
    // Asked after the offscreen run, which needs no X server and so is checked in either case; an
    // unset DISPLAY counts as empty.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server (the suite runs under xvfb-run)";
    StartupChild onX;
    onX.setEnv("QT_QPA_PLATFORM", "xcb");
    EXPECT_TRUE(onX.run("ConfigChild.WindowDefaultsOnX"));
}

TEST(ConfigMgr, NumberLists)
{
    // Six significant digits, as with %g: 123456789 comes out as 1.23457e+08, so large numbers
    // lose digits in the text.
    EXPECT_EQ(ConfigMgr::fromDoubleVec({1.5, 0.1, 1e-7, 123456789.0, -2.0}),
              (QStringList{"1.5", "0.1", "1e-07", "1.23457e+08", "-2"}));
    EXPECT_TRUE(ConfigMgr::fromDoubleVec({}).isEmpty());
    // Values pass through float, so 0.1 returns as double(0.1f), not as 0.1; 2.5 and 1000 are
    // exact. Text that is no number, and empty text, becomes 0.0 and keeps its place.
    EXPECT_EQ(ConfigMgr::toDoubleVec({"0.1", "x", "", "2.5", "1e3"}),
              (QVector<double>{double(0.1f), 0.0, 0.0, 2.5, 1000.0}));
}

namespace {

// Values the toolkit would decode from eight bytes into a list of 2^31 - 1
// texts, a map of as many entries and a date whose type is such a list.
const QByteArray kHugeList = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
// The doubled backslashes leave single ones in the file, so these escapes are decoded when the
// settings are read, not in the C++ source.
const QByteArray kHugeMap = "@Variant(\\0\\0\\0\\b\\x7f\\xff\\xff\\xff)";
const QByteArray kHugeDate = "@DateTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)";

// The text with the value of one key replaced.
QByteArray withValue(QByteArray text, const QByteArray& key, const QByteArray& value)
{
    // The leading newline ties the match to the start of a line, and +1 steps over it. In a text
    // of a, newline, k=1, newline, at is 2 and end is 5. The key must be there and not in the
    // first line: indexOf would give -1, at would be 0, and the first line would be replaced.
    const int at = text.indexOf("\n" + key + "=") + 1;
    const int end = text.indexOf('\n', at);
    return text.replace(at, end - at, key + "=" + value);
}

QByteArray withoutLine(QByteArray text, const QByteArray& key)
{
    // The line's newline stays, leaving an empty line; the file the program writes is expected to
    // look the same.
    const int at = text.indexOf("\n" + key + "=") + 1;
    return text.remove(at, text.indexOf('\n', at) - at);
}

} // namespace

// Damaged values in the groups read at start and in one nobody reads: the
// program starts, each keeps its default with one line on standard output,
// and the file is written again without them, every other byte as it was;
// the next start reads it and writes nothing.
TEST(ConfigMgr, DamagedValuesKeepTheirDefaults)
{
    StartupChild child;
    QByteArray text = earlierFile("1.2.0") + "\n[unknown]\nx=" + kHugeList + "\n";
    text = withValue(text, "recentFile", kHugeList);
    text = withValue(text, "overhangThresh", kHugeMap);
    // The leading @ is written as its hex escape, so this value shows its damage after unescaping
    // and not in the raw text; the holeShape line does the same for a value in quotes.
    text = withValue(text, "machineId", "\\x40" + kHugeList.mid(1));
    text = withValue(text, "holeShape", "\"" + kHugeDate + "\"");
    QByteArray clean = withoutLine(withoutLine(withoutLine(withoutLine(text, "recentFile"), "overhangThresh"),
                                               "machineId"),
                                   "holeShape");
    clean = withoutLine(clean, "x");
    ASSERT_TRUE(writeConfig(child, text));

    std::map<QString, QVariant> f = start(child);
    EXPECT_FALSE(f["versionChanged"].toBool());
    EXPECT_TRUE(f["recentFile"].toStringList().isEmpty());
    EXPECT_EQ(f["overhangThresh"].toDouble(), 45.0);
    EXPECT_EQ(f["machineId"].toInt(), 4);
    // The rest as stored.
    EXPECT_EQ(f["language"].toString(), "fr_FR");
    EXPECT_EQ(f["windowRect"].toRect(), QRect(10, 20, 300, 400));
    EXPECT_EQ(f["connectIpPort"].toString(), "10.0.0.2:8899");
    EXPECT_EQ(f["autoLayoutSpace"].toDouble(), 2.5);
    EXPECT_EQ(readAll(configPath(child)), clean);
    const QString out = QString::fromUtf8(child.output());
    for (const char* key : {"history/recentFile", "general_/overhangThresh", "history/machineId", "makeHole/holeShape",
                            "unknown/x"})
        EXPECT_EQ(out.count(QString("Settings file %1: the value of \"%2\"").arg(configPath(child), key)), 1)
            << key << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains("a list of 2147483647 items in 0 bytes; its default is kept")) << out.toStdString();

    // A second child run on the same home finds nothing damaged, so the bytes stay and no
    // complaint comes.
    start(child);
    EXPECT_EQ(readAll(configPath(child)), clean);
    EXPECT_FALSE(QString::fromUtf8(child.output()).contains("cannot be read"));
}

// Where the file cannot be written again, the values are read all the
// same, from a checked copy, and the file stays as it was.
TEST(ConfigMgr, DamagedValueInAReadOnlyFolder)
{
    StartupChild child;
    const QByteArray text = withValue(earlierFile("1.2.0"), "recentFile", kHugeList);
    ASSERT_TRUE(writeConfig(child, text));
    // Laid out while the folder can still be written; once its write permission is gone, no entry
    // can be created in it.
    ASSERT_TRUE(putFile(userDirOf(child) + "/ad/.keep", "") && putFile(sliceDirOf(child) + "/.keep", "") &&
                putFile(supportDirOf(child) + "/.keep", "") && putFile(userDirOf(child) + "/firmware2.00/.keep", "") &&
                QDir().mkpath(child.home() + "/Documents/Sorrelvaunt"));
    // Read and execute stay, so config can still be opened, but entries can no longer be created,
    // renamed or removed, and a replacement file cannot be put in place.
    ASSERT_TRUE(QFile::setPermissions(userDirOf(child), QFile::ReadOwner | QFile::ExeOwner));
    std::map<QString, QVariant> f = start(child, "ConfigChild.StartObeyingModes");
    // Given back before the checks, so that the folder's contents can be removed again whatever
    // they find.
    QFile::setPermissions(userDirOf(child), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(f["recentFile"].toStringList().isEmpty());
    EXPECT_EQ(f["language"].toString(), "fr_FR");
    // 16 as stored and not the default 4: the readable values are taken even though the file could
    // not be rewritten.
    EXPECT_EQ(f["machineId"].toInt(), 16);
    EXPECT_EQ(readAll(configPath(child)), text);
    EXPECT_TRUE(child.output().contains("cannot be written without its damaged values")) << child.output().constData();
}

// A file larger than any settings file is not read: it is kept aside as
// it was, and the settings start anew as after a change of version.
TEST(ConfigMgr, FileBeyondAnySettingsFileIsKeptAside)
{
    StartupChild child;
    ASSERT_TRUE(writeConfig(child, earlierFile("1.2.0")));
    {
        // The braces close the file before the child starts. Its new size is 16777217 bytes, one
        // above 16 MiB.
        QFile f(configPath(child));
        ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1)); // the rest reads as zeros
    }
    std::map<QString, QVariant> f = start(child);
    EXPECT_FALSE(f["fileAbsent"].toBool());
    // The text at the front does say 1.2.0; the version counts as changed because the file is not
    // read.
    EXPECT_TRUE(f["versionChanged"].toBool());
    EXPECT_EQ(f["language"].toString(), "en_US");
    EXPECT_EQ(f["machineId"].toInt(), 4);
    EXPECT_EQ(QFileInfo(configPath(child) + ".too-large").size(), 16 * 1024 * 1024 + 1);
    EXPECT_TRUE(readAll(configPath(child) + ".too-large").startsWith(earlierFile("1.2.0")));
    EXPECT_EQ(QSettings(configPath(child), QSettings::IniFormat).value("version").toString(), "1.2.0");
    EXPECT_TRUE(child.output().contains("kept as config.too-large")) << child.output().constData();
}

// A list of 60 000 recent files keeps its newest 15, oldest first; the
// file is not written at start.
TEST(ConfigMgr, RecentFilesKeepTheNewest)
{
    StartupChild child;
    QStringList files;
    for (int i = 0; i < 60000; ++i)
        files << QString("/scans/case-%1/upper.stl").arg(i);
    const QByteArray text = withValue(earlierFile("1.2.0"), "recentFile", files.join(", ").toUtf8());
    ASSERT_TRUE(writeConfig(child, text));
    std::map<QString, QVariant> f = start(child);
    // mid(59985) holds case-59985 to case-59999, the last 15 in their stored order.
    EXPECT_EQ(f["recentFile"].toStringList(), files.mid(60000 - 15));
    EXPECT_EQ(readAll(configPath(child)), text);
}
