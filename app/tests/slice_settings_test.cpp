/*
 * Checks what the settings hold after a start, how stored slice choices are read, and what is
 * written back. The parent test prepares a child's settings and profile files and runs a child
 * test by name. It then judges the outcome from the child's result file, its output and the bytes
 * of its config file. The Report child test is the shared probe: it dumps the loaded records under
 * group names such as "slice12" or "support4", which the parent looks up again, so both sides must
 * agree on group and key names.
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

#include <stdexcept>

namespace {

// The config path as the running process sees it, for use inside a child test; the parent reaches
// the same file through userDirOf(child).
QString configFile() { return Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"); }

QString materialName(int id) { return DataMgr::materialDLP(id).name; }

} // namespace

// The per-printer records and tool options the child's settings hold after
// start, by group and field name.
CHILD_TEST(SettingsChild, Report)
{
    const ConfigMgr& c = *Singleton<ConfigMgr>::instance();
    QSettings out(StartupChild::childResultFile(), QSettings::IniFormat);
    QStringList sliceIds, supportIds;
    for (const auto& [id, r] : c.sliceCfgs) {
        sliceIds << QString::number(id);
        // The group name carries the printer id, so the parent can pick out one record;
        // sliceRecordOf builds the same name.
        out.beginGroup(QString("slice%1").arg(id));
        out.setValue("previewAfterSlice", r.previewAfterSlice);
        out.setValue("printAfterSlice", r.printAfterSlice);
        out.setValue("printSpeedMode", r.printSpeedMode);
        out.setValue("material", r.material);
        out.setValue("materialName", r.materialName);
        out.setValue("solution", r.solution);
        out.setValue("customHeight", r.customHeight);
        out.endGroup();
    }
    for (const auto& [id, r] : c.supportSlnCfgs) {
        supportIds << QString::number(id);
        out.beginGroup(QString("support%1").arg(id));
        out.setValue("slnId", r.slnId);
        out.setValue("slnName", r.slnName);
        out.setValue("raftShape", r.raftShape);
        out.setValue("density", r.density);
        out.setValue("intensity", r.intensity);
        // Widening a float to double is exact, so the parent can compare without a tolerance.
        out.setValue("liftHeight", double(r.liftHeight));
        out.endGroup();
    }
    out.setValue("sliceIds", sliceIds);
    out.setValue("supportIds", supportIds);
    // Tool options go out as plain lists without field names, so a reader depends on the order
    // here: holeShape, for example, is item 0 of "makeHole".
    out.setValue("makeHole", QVariantList{c.makeHole.holeShape, c.makeHole.holeSize, c.makeHole.holeBottomSize,
                                          c.makeHole.holeDepth, c.makeHole.holeDirection});
    const CfgBracket& b = c.bracket;
    out.setValue("bracket", QVariantList{b.platformHeight, b.platformThickness, b.platformShape, b.postDiameter,
                                         b.postTopDiameter, b.postTopHeight, b.postBottomDiameter, b.postBottomHeight});
    out.setValue("extractShell", QVariantList{c.extractShell.shellThickness, c.extractShell.precision});
    out.setValue("dentalBase", QVariantList{c.dentalBase.height, c.dentalBase.direction, c.dentalBase.smooth});
    out.setValue("fontModel", QVariantList{c.fontModel.content, double(c.fontModel.fontHeight),
                                           double(c.fontModel.reliefHeight)});
    out.setValue("eraser", QVariantList{c.eraser.method, c.eraser.shape, double(c.eraser.size),
                                        double(c.eraser.height)});
    // Forces the write now, so that a failure shows in status() while the test can still fail; the
    // destructor would write too late for that.
    out.sync();
    ASSERT_EQ(out.status(), QSettings::NoError);
}

namespace {

// The part of a printer's slice record that follows from the material and solution choice. The
// expected values are filled in by position, so the field order matters.
struct SliceRecord {
    int material;
    QString materialName;
    int solution;
    double customHeight;
};

// Reads one printer's record from the report. The open group is a prefix on every key of the
// QSettings object, so it is closed before returning; otherwise the next id would be sought under
// "slice12/slice14".
SliceRecord sliceRecordOf(QSettings& report, int id)
{
    report.beginGroup(QString("slice%1").arg(id));
    SliceRecord r{report.value("material").toInt(), report.value("materialName").toString(),
                  report.value("solution").toInt(), report.value("customHeight").toDouble()};
    report.endGroup();
    return r;
}

} // namespace

TEST(SliceSettings, DefaultsOfAnEmptyFile)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SettingsChild.Report"));
    EXPECT_FALSE(child.output().contains("invalid slice config"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    // The ids are in numeric order; sorted as text, 12 would come before 4.
    EXPECT_EQ(report.value("sliceIds").toStringList(), (QStringList{"4", "12", "14", "15", "16", "18", "19"}));
    struct Want {
        int id;
        SliceRecord r;
    };
    // Heights are written as double(0.05f) because the settings hold a widened float, which is not
    // equal to the double 0.05, and the comparison below is exact.
    const Want wants[] = {
        {12, {1001, materialName(1001), 1, double(0.05f)}}, {14, {1017, materialName(1017), 1, double(0.05f)}},
        {15, {-2, materialName(-2), 0, double(0.025f)}},    {4, {1001, materialName(1001), 0, double(0.025f)}},
        {16, {-2, materialName(3018), 0, double(0.05f)}},   {18, {-2, materialName(-2), 0, double(0.05f)}},
        {19, {-2, materialName(-2), 0, double(0.05f)}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.id);
        const SliceRecord r = sliceRecordOf(report, w.id);
        EXPECT_EQ(r.material, w.r.material);
        EXPECT_EQ(r.materialName, w.r.materialName);
        EXPECT_EQ(r.solution, w.r.solution);
        EXPECT_EQ(r.customHeight, w.r.customHeight);
        report.beginGroup(QString("slice%1").arg(w.id));
        EXPECT_TRUE(report.value("previewAfterSlice").toBool());
        EXPECT_FALSE(report.value("printAfterSlice").toBool());
        EXPECT_EQ(report.value("printSpeedMode").toInt(), 0);
        report.endGroup();
    }
    // Printer 16 has material -2 but the name of 3018. Were the two names equal, its row above
    // could not tell this from the plain name of -2.
    EXPECT_NE(materialName(3018), materialName(-2));

    // Only the general and history groups are written at a first start.
    QSettings file(userDirOf(child) + "/config", QSettings::IniFormat);
    EXPECT_EQ(file.childGroups(), (QStringList{"general_", "history"}));
}

// One stored group per case; the layer height follows the choice, never
// the stored "customHeight".
TEST(SliceSettings, StoredChoicesAndTheirLayerHeight)
{
    // A custom profile of model 4 with two records of different height, so that the height read
    // back shows which record was taken: solution 1 must give 0.1, not 0.075.
    const QByteArray mine = "[General]\nmachineId=4\nprofileName=Mine\n\n[profile0]\nlayerHeight=0.075\n\n"
                            "[profile1]\nlayerHeight=0.1\n";
    struct Case {
        const char* group;
        int id;
        SliceRecord want;
        bool message;
        int printSpeedMode;
    };
    // A key missing from the group keeps the printer's default, even beside a changed one:
    // material 1017 on printer 4 still carries the name of 1001. Material -1 selects a custom
    // profile by materialName, and only among that printer's own, so "Mine" is found for 4 but not
    // for 12. Where no record fits, the height is 0.05. An unknown material or profile also brings
    // the message, whereas a solution index past the end, such as 7, does not.
    const Case cases[] = {
        {"printSpeedMode=2", 4, {1001, materialName(1001), 0, double(0.025f)}, false, 1},
        {"printSpeedMode=true", 4, {1001, materialName(1001), 0, double(0.025f)}, false, 1},
        {"solution=-1", 12, {1001, materialName(1001), -1, double(0.05f)}, false, 0},
        {"material=1017\nsolution=-3", 4, {1017, materialName(1001), -3, double(0.05f)}, false, 0},
        {"material=-1\nmaterialName=Mine\nsolution=1", 4, {-1, "Mine", 1, double(0.1f)}, false, 0},
        {"customHeight=0.1", 4, {1001, materialName(1001), 0, double(0.025f)}, false, 0},
        {"material=3009\nsolution=0", 14, {3009, materialName(1017), 0, double(0.1f)}, false, 0},
        {"solution=7", 4, {1001, materialName(1001), 7, double(0.05f)}, false, 0},
        {"material=9999\nmaterialName=X\nsolution=1", 4, {9999, "X", 1, double(0.05f)}, true, 0},
        {"material=-1\nmaterialName=Gone\nsolution=0", 4, {-1, "Gone", 0, double(0.05f)}, true, 0},
        {"material=-1\nmaterialName=Mine\nsolution=0", 12, {-1, "Mine", 0, double(0.05f)}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slice" << c.id << ": " << c.group);
        StartupChild child;
        // The case text may hold several lines, which all land in the one group:
        // "material=1017\nsolution=-3" becomes two keys of [slice4].
        const QByteArray text = "[slice" + QByteArray::number(c.id) + "]\n" + c.group + "\n";
        ASSERT_TRUE(putConfig(child, text));
        ASSERT_TRUE(putFile(sliceDirOf(child) + "/4_Mine.profile_dlp", mine));
        const QByteArray before = fileBytes(userDirOf(child) + "/config");
        ASSERT_TRUE(child.run("SettingsChild.Report"));
        // Compares both ways, so a message that appears for a valid choice fails the case as well.
        EXPECT_EQ(child.output().contains("invalid slice config"), c.message);
        QSettings report(child.resultFile(), QSettings::IniFormat);
        const SliceRecord r = sliceRecordOf(report, c.id);
        EXPECT_EQ(r.material, c.want.material);
        EXPECT_EQ(r.materialName, c.want.materialName);
        EXPECT_EQ(r.solution, c.want.solution);
        EXPECT_EQ(r.customHeight, c.want.customHeight);
        EXPECT_EQ(report.value(QString("slice%1/printSpeedMode").arg(c.id)).toInt(), c.printSpeedMode);
        EXPECT_EQ(fileBytes(userDirOf(child) + "/config"), before); // reading writes nothing
    }
}

// Runs in the child: compares the settings' solution lists with the built-in tables, then edits,
// misses and syncs them. The steps share one ConfigMgr, so later checks see the earlier edits.
CHILD_TEST(SettingsChild, StoredSolutions)
{
    ConfigMgr& c = *Singleton<ConfigMgr>::instance();
    int lists = 0;
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines()) {
        for (const DatDLPSln& s : m.solution.dlpSlns) {
            const QVector<SlicePrefDLP>& stored = ConfigMgr::solutionDLP(m.id, s.materialId);
            // Has to stop the test on a mismatch, since the loop below indexes both lists by the
            // same number.
            ASSERT_EQ(stored.size(), s.prefs.size());
            for (int i = 0; i < stored.size(); ++i)
                EXPECT_EQ(stored[i].toString(), s.prefs[i].toString());
            ++lists;
        }
        // Catches lists the settings hold beyond those in the table, which the loop above would
        // not visit.
        EXPECT_EQ(c.solutionDLPs[m.id].size(), std::size_t(m.solution.dlpSlns.size()));
    }
    // Without this, empty tables would let the loops above pass with nothing compared.
    EXPECT_GT(lists, 40);

    // An index from the list reaches its record; any other touches none.
    QVector<SlicePrefDLP>& list = ConfigMgr::solutionDLP(4, 1001);
    // The call returns a reference into the list, so the assignment changes the stored record
    // itself, as the next line sees through the other reference.
    ConfigMgr::solutionDLP(4, 1001, 4).baseTime = 7.5f;
    EXPECT_EQ(list[4].baseTime, 7.5f);
    EXPECT_EQ(&ConfigMgr::solutionDLP(4, 1001, 0), &list[0]);
    QStringList before;
    for (const SlicePrefDLP& p : list)
        before << p.toString();
    // The list has five records: 4 was accepted above, and 5 is the first index past the end.
    for (int bad : {-1, 5, 1 << 30})
        EXPECT_THROW(ConfigMgr::solutionDLP(4, 1001, bad), std::out_of_range) << bad;
    QStringList after;
    for (const SlicePrefDLP& p : list)
        after << p.toString();
    EXPECT_EQ(after, before);
    EXPECT_EQ(DataMgr::solutionDLP(4, 1001)[4].baseTime, 3.8f); // the built-in table stays

    // A model or material without a list gets an empty one.
    EXPECT_TRUE(ConfigMgr::solutionDLP(99, 1001).isEmpty());
    // The missing list is added before the index is checked, so the entry for 5555 exists
    // afterwards although the call throws.
    EXPECT_THROW(ConfigMgr::solutionDLP(4, 5555, 0), std::out_of_range);
    EXPECT_EQ(c.solutionDLPs.count(99), 1u);
    EXPECT_EQ(c.solutionDLPs[4].count(5555), 1u);

    // Stored solutions are never written; a new model's slice record is.
    const QByteArray file = fileBytes(configFile());
    // Record 4 still holds the edited baseTime of 7.5, so there is a real difference that a write
    // would bring into the file.
    ConfigMgr::syncSolutionDLP(4, 1001, 4);
    EXPECT_EQ(fileBytes(configFile()), file);
    // A model without a record gets one of zeros, unlike the known printers, whose
    // previewAfterSlice starts as true. The second call must return the same record, not another
    // new one.
    CfgSlice& zero = ConfigMgr::sliceCfg(99);
    EXPECT_FALSE(zero.previewAfterSlice);
    EXPECT_EQ(zero.material, 0);
    EXPECT_EQ(zero.customHeight, 0.0);
    EXPECT_EQ(&ConfigMgr::sliceCfg(99), &zero);
    ConfigMgr::syncSlice(99);
    EXPECT_TRUE(fileBytes(configFile()).contains("[slice99]"));

    // Index 2 takes the height of that record in the list, while -1 picks none and gives 0.05, as
    // for the stored solution -1 above.
    EXPECT_EQ(ConfigMgr::customSliceHeight(4, 1001, 2, ""), double(0.1f));
    EXPECT_EQ(ConfigMgr::customSliceHeight(4, 1001, -1, ""), double(0.05f));
}

TEST(SliceSettings, StoredSolutionsAndNewRecords)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SettingsChild.StoredSolutions"));
    const std::map<QString, QString> file = iniValues(userDirOf(child) + "/config");
    // The whole group is compared, so an additional key fails the test just as a missing one does.
    const std::map<QString, QString> want{{"previewAfterSlice", "false"}, {"printAfterSlice", "false"},
                                          {"printSpeedMode", "0"},        {"material", "0"},
                                          {"materialName", ""},           {"solution", "0"},
                                          {"customHeight", "0"}};
    EXPECT_EQ(groupOf(file, "slice99"), want);
    // Printer 4's record was loaded and its solutions edited, yet syncing model 99 must not bring
    // its group into the file.
    EXPECT_TRUE(groupOf(file, "slice4").empty());
    EXPECT_TRUE(groupOf(file, "solution").empty());
}

TEST(SliceSettings, MixedMaterialId)
{
    // The first id is multiplied by 65536 and the second added: 1 * 65536 + 2 = 65538.
    EXPECT_EQ(ConfigMgr::mixedMaterialId(1, 2), 65538);
    EXPECT_EQ(ConfigMgr::mixedMaterialId(0, 1001), 1001);
    EXPECT_EQ(ConfigMgr::mixedMaterialId(-2, 1001), -2 * 65536 + 1001);
    // 32768 * 65536 is 2147483648, one more than a 32-bit int holds; it wraps to -2147483648, and
    // adding 5 gives the value expected.
    EXPECT_EQ(ConfigMgr::mixedMaterialId(32768, 5), -2147483643); // wraps as 32-bit arithmetic does
}

// A settings file of another version keeps only the general and history
// choices: the per-printer and tool groups start from their defaults.
TEST(SliceSettings, VersionChangeResetsThePrinterAndToolGroups)
{
    StartupChild child;
    // Each stored value differs from the default expected below, so one that survived would show:
    // material 1017 against 1001, solution 2 against 1, density 2 against 1 and hole shape 2
    // against 0.
    ASSERT_TRUE(putFile(userDirOf(child) + "/config", "[General]\nversion=1.1.0\n\n[slice12]\nmaterial=1017\nsolution=2\n\n"
                                                      "[supportDLP]\nDensity_4=2\n\n[makeHole]\nholeShape=2\n"));
    ASSERT_TRUE(child.run("SettingsChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    const SliceRecord r = sliceRecordOf(report, 12);
    EXPECT_EQ(r.material, 1001);
    EXPECT_EQ(r.solution, 1);
    EXPECT_EQ(report.value("support4/density").toInt(), 1);
    EXPECT_EQ(report.value("makeHole").toList().value(0).toInt(), 0);
}
