/*
 * Checks how ConfigMgr fills its support and tool settings from the config file and writes them
 * back. The outer tests prepare a config where one is needed, run a child body, and then read
 * either the config file or the report that SettingsChild.Report leaves. In the child, settings
 * are changed directly in the fields of the ConfigMgr singleton, and a static sync call then
 * writes the matching group. A second run of the report shows what the next start makes of the
 * written file.
 */
#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include "ProfileTestFiles.h"
#include "StartupChild.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

QString configFile() { return Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"); }

// Reads the bytes on disk. A QSettings on the same path would share its data with others in this
// process and could show values that are not written yet.
bool fileHasGroup(const char* group) { return fileBytes(configFile()).contains(QByteArray("[") + group + "]"); }

// The order counts, since the report's list of ids is compared as a whole. Each id is also the
// tail of a report group, such as support12.
const QStringList builtInIds{"4", "12", "14", "15", "16", "18", "19"};

QVariantList doubles(std::initializer_list<double> values) { return QVariantList(values.begin(), values.end()); }

} // namespace

TEST(SupportSettings, DefaultsOfAnEmptyFile)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SettingsChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(report.value("supportIds").toStringList(), builtInIds);
    for (const QString& id : builtInIds) {
        SCOPED_TRACE(id.toStdString());
        // Every beginGroup needs its endGroup before the next round, or the second id would be
        // looked up under support4/support12.
        report.beginGroup("support" + id);
        EXPECT_EQ(report.value("slnId").toInt(), 11);
        EXPECT_EQ(report.value("slnName").toString(), "ZE Vorora viduz");
        EXPECT_EQ(report.value("raftShape").toInt(), 1);
        EXPECT_EQ(report.value("density").toInt(), 1);
        EXPECT_EQ(report.value("intensity").toInt(), 1);
        EXPECT_EQ(report.value("liftHeight").toDouble(), 2.0);
        report.endGroup();
    }
    // The tool defaults, the eraser's from the settings themselves.
    EXPECT_EQ(report.value("makeHole").toList(), (QVariantList{0, 1.0, 1.3, 3.0, 0}));
    EXPECT_EQ(report.value("bracket").toList(), (QVariantList{48.0, 2.0, 1, 3.0, 25.0, 4.0, 6.0, 4.0}));
    // The second default is a float widened to double, about 0.200000003, and not the double 0.2.
    // A precision read from the file, as in the next test, is a plain double.
    EXPECT_EQ(report.value("extractShell").toList(), doubles({2.5, double(0.2f)}));
    EXPECT_EQ(report.value("dentalBase").toList(), (QVariantList{10.0, 0, true}));
    EXPECT_EQ(report.value("fontModel").toList(), (QVariantList{"Quillmarsh", 3.0, 0.5}));
    EXPECT_EQ(report.value("eraser").toList(), (QVariantList{0, 2, 10.0, 20.0}));

    // The defaults live in memory only; a start that finds no settings does not write them back as
    // groups.
    QSettings file(userDirOf(child) + "/config", QSettings::IniFormat);
    EXPECT_EQ(file.childGroups(), (QStringList{"general_", "history"})); // nothing until a writer runs
}

// Values come as stored, without range checks.
TEST(SupportSettings, StoredValuesAsRead)
{
    StartupChild child;
    // Each group sets only some of its keys, so the checks below also show that a missing key gets
    // its own default and does not reset the whole group.
    ASSERT_TRUE(putConfig(child, "[supportDLP]\nDensity_4=5\nslnId_12=77\nslnName_12=Nothing\nIntensity_14=-1\n"
                                 "RaftShape_16=0\nLiftHeight_18=3.5\nslnId_13=12\n\n"
                                 "[makeHole]\nholeShape=2\nholeDepth=4.5\n\n[bracket]\nplatformShape=9\n\n"
                                 "[extractShell]\nprecision=0.1\n\n[dentalBase]\nheight=12\ndirection=2\nsmooth=false\n\n"
                                 "[fontModel]\ncontent=Lab 7\nfontHeight=2.5\n\n[eraser]\nshape=1\nsize=abc\n"));
    ASSERT_TRUE(child.run("SettingsChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(report.value("supportIds").toStringList(), builtInIds); // 13 is no built-in model: not read
    EXPECT_EQ(report.value("support4/density").toInt(), 5);
    EXPECT_EQ(report.value("support12/slnId").toInt(), 77);
    // Id and name are read independently: 77 with "Nothing" is kept, although neither is matched
    // against a known solution.
    EXPECT_EQ(report.value("support12/slnName").toString(), "Nothing");
    EXPECT_EQ(report.value("support14/intensity").toInt(), -1);
    EXPECT_EQ(report.value("support16/raftShape").toInt(), 0);
    EXPECT_EQ(report.value("support18/liftHeight").toDouble(), 3.5);
    EXPECT_EQ(report.value("support19/slnId").toInt(), 11);
    EXPECT_EQ(report.value("makeHole").toList(), (QVariantList{2, 1.0, 1.3, 4.5, 0}));
    EXPECT_EQ(report.value("bracket").toList(), (QVariantList{48.0, 2.0, 9, 3.0, 25.0, 4.0, 6.0, 4.0}));
    EXPECT_EQ(report.value("extractShell").toList(), doubles({2.5, 0.1}));
    // The file says direction=2, but the key is not read, so the value stays 0.
    EXPECT_EQ(report.value("dentalBase").toList(), (QVariantList{12.0, 0, false}));
    EXPECT_EQ(report.value("fontModel").toList(), (QVariantList{"Lab 7", 2.5, 0.5}));
    // A default stands in for a missing key, not for an unreadable one: size=abc becomes 0 and not
    // the default 10.
    EXPECT_EQ(report.value("eraser").toList(), (QVariantList{0, 1, 0.0, 20.0}));
}

// Every writer but the drain holes' has its group on disk when it returns;
// the drain holes' reaches the disk from the event loop.
CHILD_TEST(SupportSettingsChild, Writers)
{
    ConfigMgr& c = *Singleton<ConfigMgr>::instance();
    // The group must be absent at first, or the later checks could not show that the sync call
    // created it.
    ASSERT_FALSE(fileHasGroup("makeHole"));
    c.makeHole = CfgMakeHole{2, 1.5, 2.0, 4.0, 3};
    ConfigMgr::syncMakeHole();
    EXPECT_FALSE(fileHasGroup("makeHole"));
    // No event loop runs in this body, so the queued write is delivered by hand; without this call
    // the group would still be missing.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(fileHasGroup("makeHole"));

    c.supportSlnCfgs[4].density = 2;
    c.supportSlnCfgs[4].liftHeight = 3.25f;
    c.supportSlnCfgs[13] = CfgSupportSln{12, "DO Rezarevo Rirur", 2, 0, 2, 1.5f};
    // The index operator alone inserts the entry. Together with 13 it brings the seven built-in
    // models to nine records, all of which syncSupportDLP writes.
    c.supportSlnCfgs[2]; // a zero record
    ConfigMgr::syncSupportDLP();
    EXPECT_TRUE(fileHasGroup("supportDLP"));

    c.bracket.platformShape = 3;
    ConfigMgr::syncBracket();
    EXPECT_TRUE(fileHasGroup("bracket"));
    c.extractShell = CfgExtractShell{3.5, 0.15};
    ConfigMgr::syncExtractShell();
    EXPECT_TRUE(fileHasGroup("extractShell"));
    c.dentalBase = CfgDentalBase{8.0, 2, false};
    ConfigMgr::syncDentalBase();
    EXPECT_TRUE(fileHasGroup("dentalBase"));
    // The umlaut checks that text beyond ASCII survives the way through the file and back.
    c.fontModel = CfgFontModel{QString::fromUtf8("Zahn 12 ü"), 4.5f, 0.75f};
    ConfigMgr::syncFontModel();
    EXPECT_TRUE(fileHasGroup("fontModel"));
    c.eraser = CfgEraser{1, 0, 7.5f, 12.5f};
    ConfigMgr::syncEraser();
    EXPECT_TRUE(fileHasGroup("eraser"));

    // Stored support solutions: copies of the built-in ones, never written.
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
        for (const DatSupportSln& s : m.solution.supportSlns)
            EXPECT_EQ(ConfigMgr::solutionSupport(m.id, s.id).toString(), s.pref.toString()) << m.id << "/" << s.id;
    // The whole file is compared, so a sync of a solution support may not change even one byte.
    const QByteArray before = fileBytes(configFile());
    ConfigMgr::solutionSupport(4, SupportSlnZe).space = 9.0;
    ConfigMgr::syncSolutionSupport(4, SupportSlnZe);
    EXPECT_EQ(fileBytes(configFile()), before);
    // The edit to 9.0 has reached only ConfigMgr's copy; the built-in record keeps 1.3.
    EXPECT_EQ(DataMgr::solutionSupport(4, SupportSlnZe).space, 1.3);
    // A model and id without one get a default record, which stays.
    SupportPref& made = ConfigMgr::solutionSupport(99, SupportSlnId(5));
    EXPECT_EQ(made.toString(), SupportPref().toString());
    // The addresses are compared because callers edit through the reference: a second lookup has
    // to find the stored record, not make another.
    EXPECT_EQ(&ConfigMgr::solutionSupport(99, SupportSlnId(5)), &made);
    // The lookups for model 99 have added nothing to model 4.
    EXPECT_EQ(c.solutionSupports[4].size(), 3u);
}

TEST(SupportSettings, WritersAndTheNextStart)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SupportSettingsChild.Writers"));
    const std::map<QString, QString> file = iniValues(userDirOf(child) + "/config");

    const std::map<QString, QString> support = groupOf(file, "supportDLP");
    // Nine models with six keys each, 54 in all: the seven built-in ones plus 2 and 13, which the
    // child added.
    EXPECT_EQ(support.size(), 9u * 6u);
    for (const char* id : {"2", "4", "12", "13", "14", "15", "16", "18", "19"})
        for (const char* k : {"slnId_", "slnName_", "RaftShape_", "Density_", "Intensity_", "LiftHeight_"})
            EXPECT_EQ(support.count(k + QString(id)), 1u) << k << id;
    EXPECT_EQ(support.at("Density_4"), "2");
    EXPECT_EQ(support.at("LiftHeight_4").toFloat(), 3.25f);
    EXPECT_EQ(support.at("slnId_13"), "12");
    EXPECT_EQ(support.at("slnName_13"), "DO Rezarevo Rirur");
    // A record with an empty name still writes the key; at would throw if it were left out.
    EXPECT_EQ(support.at("slnName_2"), "");
    // The child never touched model 19. Its defaults are in the file because the sync writes the
    // whole map and not just changed records.
    EXPECT_EQ(support.at("slnId_19"), "11");
    EXPECT_EQ(support.at("slnName_19"), "ZE Vorora viduz");

    const std::map<QString, QString> base = groupOf(file, "dentalBase");
    // The maps are compared whole, so any further key in this group would fail the test.
    EXPECT_EQ(base, (std::map<QString, QString>{{"height", "8"}, {"smooth", "false"}})); // no direction
    EXPECT_EQ(groupOf(file, "makeHole").size(), 5u);
    EXPECT_EQ(groupOf(file, "bracket").size(), 8u);
    EXPECT_EQ(groupOf(file, "extractShell").size(), 2u);
    EXPECT_EQ(groupOf(file, "fontModel").size(), 3u);
    EXPECT_EQ(groupOf(file, "eraser").size(), 4u);
    // syncSolutionSupport was called in the child, yet it must leave no group behind.
    EXPECT_TRUE(groupOf(file, "solutionSupport").empty());

    // This run starts from the file just written, so these values have made the full way from
    // memory to disk and back.
    ASSERT_TRUE(child.run("SettingsChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(report.value("support4/density").toInt(), 2);
    EXPECT_EQ(report.value("support4/liftHeight").toDouble(), double(3.25f));
    EXPECT_EQ(report.value("makeHole").toList(), (QVariantList{2, 1.5, 2.0, 4.0, 3}));
    EXPECT_EQ(report.value("bracket").toList(), (QVariantList{48.0, 2.0, 3, 3.0, 25.0, 4.0, 6.0, 4.0}));
    EXPECT_EQ(report.value("extractShell").toList(), doubles({3.5, 0.15}));
    EXPECT_EQ(report.value("dentalBase").toList(), (QVariantList{8.0, 0, false})); // direction back to 0
    EXPECT_EQ(report.value("fontModel").toList(), (QVariantList{QString::fromUtf8("Zahn 12 ü"), 4.5, 0.75}));
    EXPECT_EQ(report.value("eraser").toList(), (QVariantList{1, 0, 7.5, 12.5}));
}
