/*
 * Exports support profiles from a SupportExpertWgt to INI files and imports them again, comparing
 * the file, the CustomSupSlnMgr records and the profile list. Input files are written as plain
 * text, and exported ones are read back through QSettings, which maps an INI section [General] to
 * top-level keys. Dialogs opened by a click are answered by FileAnswers and MsgAnswers objects,
 * which therefore have to exist before the click. Some cases call importConfig or exportConfig
 * directly and need no file dialog.
 */
#include "workspace/SupportExpertWgt.h"

#include "FileAnswers.h"
#include "MsgAnswers.h"
#include "SupportExpertTest.h"
#include "SceneChild.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/SupportSlnAid.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace setest;

namespace {

// The exported MachineID is 4 for this model, so files with MachineID=4 import without a question
// while MachineID=16 brings up the mismatch box.
const DMachineId model = MachineBrisko;

} // namespace

// Export writes the shown record as one group, or every entry, with the
// three top-level keys; ".cfg" is appended and old content dropped.
SCENE_TEST(SupportExpertWgt, Export)
{
    QTemporaryDir dir;
    SupportPref p;
    p.space = 3.5;
    p.tipBall = false;
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "abc", p));
    SupportExpertWgt w(nullptr);
    select(w, SupportSlnGeneral, "General");
    w.overhangBox()->setValue(55);
    // QSettings keeps foreign groups when it writes to an existing file, so the leftover [Old]
    // group would show up in childGroups() below if the old content were not dropped.
    ASSERT_TRUE(writeText(dir.filePath("one.cfg"), "[Old]\nkey=1\n"));
    {
        FileAnswers files;
        // The chosen path has no suffix, so the one overwrite question shows that the check is
        // made on one.cfg, after the suffix is added; answer 0 is Yes.
        MsgAnswers overwrite({0});
        files.save(dir.filePath("one"));
        QTest::mouseClick(w.exportCurrentBtn(), Qt::LeftButton);
        ASSERT_EQ(files.saveRequests().size(), 1);
        ASSERT_EQ(overwrite.boxes().size(), 1);
        EXPECT_EQ(files.saveRequests()[0].caption, "Select a path to save file");
    }
    {
        QSettings s(dir.filePath("one.cfg"), QSettings::IniFormat);
        EXPECT_TRUE(QRegularExpression("\\A[0-9]{14}\\z").match(s.value("DateTime").toString()).hasMatch());
        EXPECT_EQ(s.value("MachineID").toInt(), 4);
        EXPECT_EQ(s.value("Version").toString(), "1.0.0");
        // DateTime, MachineID and Version are top-level keys, so only the profile's group is
        // listed; its prefix keeps a profile called General apart from the INI section of that
        // name.
        EXPECT_EQ(s.childGroups(), QStringList{"SupportProfile-General"});
        EXPECT_DOUBLE_EQ(s.value("SupportProfile-General/OverhangThreshold").toDouble(), 55.0);
        EXPECT_DOUBLE_EQ(s.value("SupportProfile-General/TipBallDiameter").toDouble(), 0.6);
        EXPECT_EQ(s.value("SupportProfile-General/ExteriorOnly").toString(), "true");
    }
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->loadFileDir, dir.path());

    ASSERT_TRUE(w.exportConfig(dir.filePath("all.cfg"), true));
    QSettings s(dir.filePath("all.cfg"), QSettings::IniFormat);
    QStringList groups = s.childGroups();
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"SupportProfile-DO Rezarevo Rirur", "SupportProfile-General",
                                   "SupportProfile-ZE Vorora viduz", "SupportProfile-abc"}));
    EXPECT_DOUBLE_EQ(s.value("SupportProfile-abc/PostSpace").toDouble(), 3.5);
    EXPECT_EQ(s.value("SupportProfile-abc/TipBallEnabled").toString(), "false");
    EXPECT_DOUBLE_EQ(s.value("SupportProfile-General/OverhangThreshold").toDouble(), 55.0);

    // Exported and imported again: the same values under a new name.
    ASSERT_TRUE(w.importConfig(dir.filePath("all.cfg")));
    ASSERT_NE(CustomSupSlnMgr::findSln(model, "abc-1"), nullptr);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "abc-1").space, 3.5);
    EXPECT_FALSE(CustomSupSlnMgr::sln(model, "abc-1").tipBall);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "General-1").overhagThresh, 55.0);
}

// Import: another model asks first (only Yes goes on); every group becomes
// a profile at the top, the last read first and selected; missing keys
// take a new record's values.
SCENE_TEST(SupportExpertWgt, Import)
{
    QTemporaryDir dir;
    const QString two = dir.filePath("two.cfg");
    ASSERT_TRUE(writeText(two, "[General]\nMachineID=16\n"
                               "[SupportProfile-one]\nOverhangThreshold=50\n"
                               "[SupportProfile-two]\nTipAngle=45.7\nCrossConnection=true\n"));
    SupportExpertWgt w(nullptr);
    // One answer is given but two boxes are expected: a refusal also ends in the failure message,
    // and no record may be left behind.
    for (int answer : {1, 2}) { // No, and Escape or closing the box
        MsgAnswers boxes({answer});
        FileAnswers files;
        files.open({two});
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 2);
        EXPECT_EQ(boxes.boxes()[0].title, "Import Support Profile");
        EXPECT_EQ(boxes.boxes()[0].text, "Machine id does not matched, are you sure to continue?");
        EXPECT_EQ(boxes.boxes()[1].text, "Profile import fail!");
        EXPECT_TRUE(CustomSupSlnMgr::slnMap(model).isEmpty());
    }
    MsgAnswers boxes({0});
    FileAnswers files;
    // Only the first chosen path is read: the second file was never created, yet the import
    // succeeds.
    files.open({two, dir.filePath("ignored.cfg")});
    QTest::mouseClick(w.importBtn(), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[1].text, "Profile import success!");
    EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), (QStringList{"one", "two"}));
    EXPECT_EQ(entryTexts(w.profileCmb()).mid(0, 2), (QStringList{"two *", "one *"}));
    EXPECT_EQ(w.profileCmb()->currentIndex(), 0);
    const SupportPref& t = CustomSupSlnMgr::sln(model, "two");
    EXPECT_DOUBLE_EQ(t.tipAngle, 45.7);
    // The box shows whole degrees and cuts 45.7 to 45; filling it must not write 45 back into the
    // record, which keeps 45.7.
    EXPECT_EQ(w.tipAngleBox()->value(), 45);
    EXPECT_TRUE(t.linkPosts);
    EXPECT_DOUBLE_EQ(t.space, 2.5);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "one").overhagThresh, 50.0);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "one").tipSize, 0.5);
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->loadFileDir, dir.path());
}

// A file with a value the settings reader would decode into a list of
// 2^31 items imports nothing, with the file and the key named; the file
// stays as it was.
SCENE_TEST(SupportExpertWgt, ImportDamagedFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("damaged.cfg");
    const QByteArray text = "[General]\nMachineID=4\n[SupportProfile-one]\nPostSpace=3\n"
                            "[SupportProfile-two]\nTipAngle=\"@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\"\n";
    ASSERT_TRUE(writeText(file, text));
    SupportExpertWgt w(nullptr);
    const QStringList before = entryTexts(w.profileCmb());
    MsgAnswers boxes;
    FileAnswers files;
    files.open({file});
    QTest::mouseClick(w.importBtn(), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Import Support Profile");
    EXPECT_EQ(boxes.boxes()[0].text, "Profile import fail!\n" + file +
                                         ": the value of \"SupportProfile-two/TipAngle\" (line 6) cannot be read: a "
                                         "list of 2147483647 items in 0 bytes");
    EXPECT_TRUE(CustomSupSlnMgr::slnMap(model).isEmpty());
    EXPECT_EQ(entryTexts(w.profileCmb()), before);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

// Outside names and values are checked: unusable names are skipped, a
// value that is no finite number keeps the new record's, numbers are held
// to their control's range and the diameters to each other; a file with
// nothing stored fails.
SCENE_TEST(SupportExpertWgt, ImportChecks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.cfg");
    const QByteArray longName(129, 'n');
    // The first three profile groups have unusable names: empty after the prefix, 129 characters
    // long, and holding a tab, which QSettings escapes as %09. The last two have good names and
    // bad values.
    ASSERT_TRUE(writeText(file, "[General]\nMachineID=4\n"
                                "[SupportProfile-]\nPostSpace=3\n"
                                "[SupportProfile-" + longName + "]\nPostSpace=3\n"
                                "[SupportProfile-tab%09name]\nPostSpace=3\n"
                                "[SupportProfile-values]\nPostSpace=abc\nOverhangThreshold=nan\nTipAngle=inf\n"
                                "BottomThickness=900\nBottomHeight=-2\n"
                                "[SupportProfile-sizes]\nPostDiameter=0.4\nTipDiameter=1.5\nTipBallDiameter=0.3\n"));
    SupportExpertWgt w(nullptr);
    ASSERT_TRUE(w.importConfig(file));
    EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), (QStringList{"sizes", "values"}));
    const SupportPref& v = CustomSupSlnMgr::sln(model, "values");
    // Qt converts "nan" and "inf" to doubles without reporting an error, so a check for failed
    // conversion alone would let them through; like "abc" they must leave 2.5, 40 and 45 in place.
    EXPECT_DOUBLE_EQ(v.space, 2.5);
    EXPECT_DOUBLE_EQ(v.overhagThresh, 40.0);
    EXPECT_DOUBLE_EQ(v.tipAngle, 45.0);
    EXPECT_DOUBLE_EQ(v.bottomThickness, 150.0);
    EXPECT_DOUBLE_EQ(v.baseHeight, 0.0);
    const SupportPref& s = CustomSupSlnMgr::sln(model, "sizes");
    // The post diameter of 0.4 is the upper limit for the tip, so 1.5 falls to 0.4; the tip is the
    // lower limit for the ball, so 0.3 rises to 0.4. Raising the ball before lowering the tip
    // would give 1.5.
    EXPECT_DOUBLE_EQ(s.postSize, 0.4);
    EXPECT_DOUBLE_EQ(s.tipSize, 0.4);
    EXPECT_DOUBLE_EQ(s.tipBallSize, 0.4);

    const QString none = dir.filePath("none.cfg");
    ASSERT_TRUE(writeText(none, "[General]\nMachineID=4\n[SupportProfile-]\nPostSpace=3\n[Other]\nx=1\n"));
    const QStringList before = entryTexts(w.profileCmb());
    EXPECT_FALSE(w.importConfig(none));
    EXPECT_EQ(entryTexts(w.profileCmb()), before);

    // A name the file system cannot hold lists nothing.
    const QString cjk = dir.filePath("cjk.cfg");
    // %U4E2D is the QSettings escape for one character of three UTF-8 bytes, so 90 of them make a
    // 270-byte name, over the usual limit of 255, though with fewer characters than the 129
    // refused above.
    ASSERT_TRUE(writeText(cjk, "[General]\nMachineID=4\n[SupportProfile-" + QByteArray("%U4E2D").repeated(90) +
                                   "]\nPostSpace=3\n"));
    EXPECT_FALSE(w.importConfig(cjk));
    EXPECT_EQ(entryTexts(w.profileCmb()), before);
}
