#include "back/CustomSlnMgrDLP.h"
#include "back/CustomSupSlnMgr.h"
#include "back/DataMgr.h"
#include "back/PathMgr.h"
#include "back/ProfileFiles.h"
#include "back/Singleton.h"

#include "ProfileTestFiles.h"
#include "StartupChild.h"

#include <gtest/gtest.h>

namespace {

QString sliceDir() { return Singleton<PathMgr>::instance()->sliceProfileDir(); }

// A record with the file reader's defaults, which differ from a new
// record's in four fields.
SlicePrefDLP readerDefaults()
{
    SlicePrefDLP p;
    p.baseTime = 3.0f;
    p.attachTime = 6.0f;
    p.raftMargin = 10.0f;
    p.raftName = false;
    return p;
}

DatDLPSln solutionOf(std::initializer_list<float> layerHeights)
{
    DatDLPSln s;
    s.prefs.resize(int(layerHeights.size()));
    int i = 0;
    for (float h : layerHeights)
        s.prefs[i++].layerHeight = h;
    return s;
}

QStringList layerHeights(const CustomSlnMgrDLP::Prefs& prefs)
{
    QStringList out;
    for (const SlicePrefDLP& p : prefs)
        out << QString::number(double(p.layerHeight));
    return out;
}

} // namespace

// Both managers' profiles as the child found them at start: for every model
// that has any, "slice/<model>" or "support/<model>" lists the names, and
// "<kind>/<model>/<name>" gives the file.
CHILD_TEST(ProfileChild, Report)
{
    QSettings out(StartupChild::childResultFile(), QSettings::IniFormat);
    for (int m : {4, 12, 14, 15, 16, 18, 19, 99}) {
        const CustomSlnMgrDLP::SlnMap& slice = CustomSlnMgrDLP::slnMap(m);
        if (!slice.isEmpty())
            out.setValue(QString("slice/%1").arg(m), QStringList(slice.keys()));
        for (const QString& n : slice.keys()) {
            out.setValue(QString("slice/%1/%2").arg(m).arg(n), CustomSlnMgrDLP::slnFilePath(m, n));
            out.setValue(QString("sliceHeights/%1/%2").arg(m).arg(n), layerHeights(slice[n]));
        }
        const CustomSupSlnMgr::SlnMap& support = CustomSupSlnMgr::slnMap(m);
        if (!support.isEmpty())
            out.setValue(QString("support/%1").arg(m), QStringList(support.keys()));
        for (const QString& n : support.keys()) {
            out.setValue(QString("support/%1/%2").arg(m).arg(n), CustomSupSlnMgr::slnFilePath(m, n));
            out.setValue(QString("supportSpace/%1/%2").arg(m).arg(n), support[n].space);
        }
    }
    out.sync();
    ASSERT_EQ(out.status(), QSettings::NoError);
}

TEST(ProfileFiles, FileNameRule)
{
    struct Case {
        QString name, want;
    };
    const Case cases[] = {
        {"Fast", "Fast"},
        {"Fast/Fine", "Fast47Fine"},
        {"a\\b:c*d?e\"f<g>h|i", "a92b58c42d63e34f60g62h124i"},
        {QString("nul") + QChar(0) + "x", "nul0x"},
        {"..", ".."},
        {QString::fromUtf8("精细 0.05"), QString::fromUtf8("精细 0.05")},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileFiles::sanitizedName(c.name), c.want) << c.name.toStdString();
    EXPECT_EQ(ProfileFiles::ruleFileName("/p", 4, "Fast/Fine", ".profile_dlp"), "/p/4_Fast47Fine.profile_dlp");
    EXPECT_EQ(ProfileFiles::ruleFileName("/p/", 16, "a:b", ".sprofile"), "/p/16_a58b.sprofile");
}

CHILD_TEST(SliceProfileChild, Load)
{
    const QString dir = sliceDir();

    // No keys at all: model 4, named after the file up to its last dot.
    const CustomSlnMgrDLP::Prefs* bare = CustomSlnMgrDLP::findSln(4, "x.fast");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->isEmpty());
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "x.fast"), dir + "/x.fast.profile_dlp");

    // Missing keys take the reader's defaults; the records end before the
    // first missing group number.
    const CustomSlnMgrDLP::Prefs& sparse = CustomSlnMgrDLP::sln(12, "Sparse");
    ASSERT_EQ(sparse.size(), 2);
    SlicePrefDLP want0 = readerDefaults();
    want0.layerHeight = 0.1f;
    EXPECT_EQ(sparse[0].toString(), want0.toString());
    EXPECT_EQ(sparse[0].gradualTimeLayer, 8.0f);
    SlicePrefDLP want1 = readerDefaults();
    want1.gradualTimeLayer = 0.0f; // 8.5 is no whole number
    want1.baseTime = 2.5f;
    want1.raftMode = SvgRaftMode2;
    want1.raftName = true;
    want1.hollowTouchPlat = true;
    EXPECT_EQ(sparse[1].toString(), want1.toString());

    // Of two files of one model and name the later in case-insensitive
    // order wins, and its file is the profile's.
    ASSERT_EQ(CustomSlnMgrDLP::sln(14, "Dup").size(), 1);
    EXPECT_EQ(CustomSlnMgrDLP::sln(14, "Dup")[0].layerHeight, 0.2f);
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(14, "Dup"), dir + "/B-dup.profile_dlp");

    // Only files "*.profile_dlp" count: not notes, not another case, not a
    // hidden leftover of an interrupted write.
    EXPECT_EQ(CustomSlnMgrDLP::slnMap(4).keys(), QStringList{"x.fast"});
    EXPECT_EQ(CustomSlnMgrDLP::slnMap(12).keys(), QStringList{"Sparse"});
    EXPECT_TRUE(CustomSlnMgrDLP::slnMap(15).isEmpty());

    EXPECT_EQ(runtimeErrorOf([] { CustomSlnMgrDLP::sln(12, "sparse"); }), "invalid DLP profile name");
    EXPECT_EQ(runtimeErrorOf([] { CustomSlnMgrDLP::sln(4, "Sparse"); }), "invalid DLP profile name");
    EXPECT_EQ(runtimeErrorOf([] { CustomSlnMgrDLP::saveSlnPref(4, "none", 0); }), "invalid DLP profile name");
    EXPECT_EQ(CustomSlnMgrDLP::findSln(12, "sparse"), nullptr);
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(12, "sparse"), "");
    EXPECT_EQ(CustomSlnMgrDLP::getSlnFileName(4, "Fast/Fine"), dir + "/4_Fast47Fine.profile_dlp");
}

TEST(CustomSlnMgrDLP, LoadsFilesWithTheReadersDefaults)
{
    StartupChild child;
    const QString dir = sliceDirOf(child);
    ASSERT_TRUE(putFile(dir + "/x.fast.profile_dlp", ""));
    ASSERT_TRUE(putFile(dir + "/sparse.profile_dlp", "[General]\nmachineId=12\nprofileName=Sparse\n\n"
                                                      "[profile0]\nlayerHeight=0.1\n\n"
                                                      "[profile1]\ngradualTimeLayer=8.5\nbaseTime=2.5\nraftMode=2\n"
                                                      "raftName=true\nhollowTouchPlat=true\n\n"
                                                      "[profile3]\nlayerHeight=0.3\n\n[Profile2]\nlayerHeight=0.2\n"));
    ASSERT_TRUE(putFile(dir + "/a-dup.profile_dlp", "[General]\nmachineId=14\nprofileName=Dup\n[profile0]\nlayerHeight=0.1\n"));
    ASSERT_TRUE(putFile(dir + "/B-dup.profile_dlp", "[General]\nmachineId=14\nprofileName=Dup\n[profile0]\nlayerHeight=0.2\n"));
    ASSERT_TRUE(putFile(dir + "/notes.txt", "[General]\nmachineId=4\n"));
    ASSERT_TRUE(putFile(dir + "/UPPER.PROFILE_DLP", "[General]\nmachineId=4\n"));
    ASSERT_TRUE(putFile(dir + "/.profile-leftover", "[General]\nmachineId=4\n"));
    EXPECT_TRUE(child.run("SliceProfileChild.Load"));
}

// Edits go to the file the profile came from, whatever its name: one
// group only for an index, every group for a whole write.
CHILD_TEST(SliceProfileChild, EditTheLoadedFile)
{
    CustomSlnMgrDLP::Prefs& p = CustomSlnMgrDLP::sln(4, "P");
    ASSERT_EQ(p.size(), 4);
    p[2].baseTime = 4.5f;
    p[0].baseTime = 9.0f; // edited in memory only: not written with index 2
    EXPECT_TRUE(CustomSlnMgrDLP::saveSlnPref(4, "P", 2));
    EXPECT_FALSE(CustomSlnMgrDLP::saveSlnPref(4, "P", 4));
    EXPECT_FALSE(CustomSlnMgrDLP::saveSlnPref(4, "P", -2));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "P"), sliceDir() + "/odd name.profile_dlp");
}

CHILD_TEST(SliceProfileChild, ReplaceWithFewerRecords)
{
    ASSERT_EQ(CustomSlnMgrDLP::sln(4, "P").size(), 4);
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "P", solutionOf({0.025f, 0.05f})));
    EXPECT_EQ(layerHeights(CustomSlnMgrDLP::sln(4, "P")), (QStringList{"0.025", "0.05"}));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "P"), sliceDir() + "/odd name.profile_dlp");
}

CHILD_TEST(SliceProfileChild, Remove)
{
    ASSERT_NE(CustomSlnMgrDLP::findSln(4, "P"), nullptr);
    EXPECT_TRUE(CustomSlnMgrDLP::removeSln(4, "P"));
    EXPECT_EQ(CustomSlnMgrDLP::findSln(4, "P"), nullptr);
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "P"), "");
    EXPECT_TRUE(CustomSlnMgrDLP::removeSln(4, "P")); // nothing left to remove
}

TEST(CustomSlnMgrDLP, WritesGoToTheProfilesOwnFile)
{
    StartupChild child;
    const QString file = sliceDirOf(child) + "/odd name.profile_dlp";
    QByteArray text = "[General]\nmachineId=4\nprofileName=P\nextra=keep\n\n";
    for (int i = 0; i < 4; ++i)
        text += "[profile" + QByteArray::number(i) + "]\nlayerHeight=0." + QByteArray::number(i + 1) +
                "0\nnote=keep\n\n";
    ASSERT_TRUE(putFile(file, text));
    const std::map<QString, QString> before = iniValues(file);

    ASSERT_TRUE(child.run("SliceProfileChild.EditTheLoadedFile"));
    EXPECT_EQ(folderNames(sliceDirOf(child)), QStringList{"odd name.profile_dlp"});
    std::map<QString, QString> after = iniValues(file);
    for (const char* g : {"profile0", "profile1", "profile3"})
        EXPECT_EQ(groupOf(after, g), groupOf(before, g)) << g;
    for (const char* k : {"machineId", "profileName", "extra"})
        EXPECT_EQ(after[k], before.at(k)) << k;
    const std::map<QString, QString> two = groupOf(after, "profile2");
    EXPECT_EQ(two.size(), 24u); // the 23 keys and the note
    EXPECT_EQ(two.at("baseTime"), "4.5");
    EXPECT_EQ(two.at("layerHeight").toFloat(), 0.3f);
    EXPECT_EQ(two.at("attachTime"), "6"); // the reader's default, now written
    EXPECT_EQ(two.at("note"), "keep");

    // A whole write of fewer records leaves no record group behind that
    // would be read back, and keeps the keys it does not own.
    ASSERT_TRUE(child.run("SliceProfileChild.ReplaceWithFewerRecords"));
    EXPECT_EQ(folderNames(sliceDirOf(child)), QStringList{"odd name.profile_dlp"});
    after = iniValues(file);
    EXPECT_EQ(after["extra"], "keep");
    EXPECT_EQ(after["profileName"], "P");
    QSettings s(file, QSettings::IniFormat);
    EXPECT_EQ(s.childGroups(), (QStringList{"profile0", "profile1"}));

    ASSERT_TRUE(child.run("ProfileChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(report.value("slice/4").toStringList(), QStringList{"P"});
    EXPECT_EQ(report.value("sliceHeights/4/P").toStringList(), (QStringList{"0.025", "0.05"}));

    ASSERT_TRUE(child.run("SliceProfileChild.Remove"));
    EXPECT_TRUE(folderNames(sliceDirOf(child)).isEmpty());
}

// A profile whose file was deleted behind the program's back gets it again
// whole, so that it does not come back as a profile of another model.
CHILD_TEST(SliceProfileChild, RecreateALostFile)
{
    const QString path = CustomSlnMgrDLP::slnFilePath(12, "L");
    ASSERT_TRUE(QFile::remove(path));
    CustomSlnMgrDLP::sln(12, "L")[1].baseTime = 5.5f;
    EXPECT_TRUE(CustomSlnMgrDLP::saveSlnPref(12, "L", 1));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(12, "L"), path);
}

TEST(CustomSlnMgrDLP, RecreatesALostFileWhole)
{
    StartupChild child;
    const QString file = sliceDirOf(child) + "/lost.profile_dlp";
    ASSERT_TRUE(putFile(file, "[General]\nmachineId=12\nprofileName=L\n\n[profile0]\nlayerHeight=0.1\n\n"
                              "[profile1]\nlayerHeight=0.2\n"));
    ASSERT_TRUE(child.run("SliceProfileChild.RecreateALostFile"));
    const std::map<QString, QString> values = iniValues(file);
    EXPECT_EQ(values.at("machineId"), "12");
    EXPECT_EQ(values.at("profileName"), "L");
    EXPECT_EQ(groupOf(values, "profile0").size(), 23u);
    EXPECT_EQ(groupOf(values, "profile1").at("baseTime"), "5.5");
}

// Two names that the rule maps to one file, a file of another profile
// under the rule's name, and a name that becomes free again.
CHILD_TEST(SliceProfileChild, NewProfilesNeverShareAFile)
{
    const QString dir = sliceDir();
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "Fast/Fine", solutionOf({0.1f})));
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "Fast47Fine", solutionOf({0.2f})));
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "Taken", solutionOf({0.3f})));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "Fast/Fine"), dir + "/4_Fast47Fine.profile_dlp");
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "Fast47Fine"), dir + "/4_Fast47Fine_2.profile_dlp");
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "Taken"), dir + "/4_Taken_2.profile_dlp");
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(12, "Other"), dir + "/4_Taken.profile_dlp");

    EXPECT_TRUE(CustomSlnMgrDLP::removeSln(4, "Fast/Fine"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/4_Fast47Fine.profile_dlp"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/4_Fast47Fine_2.profile_dlp"));
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "Fast/Fine", solutionOf({0.4f, 0.5f})));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "Fast/Fine"), dir + "/4_Fast47Fine.profile_dlp");
    // Saving under a name that has a file again keeps that file.
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "Fast47Fine", solutionOf({0.25f})));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "Fast47Fine"), dir + "/4_Fast47Fine_2.profile_dlp");
}

TEST(CustomSlnMgrDLP, NewProfilesNeverShareAFile)
{
    StartupChild child;
    const QString dir = sliceDirOf(child);
    const QByteArray other = "[General]\nmachineId=12\nprofileName=Other\n\n[profile0]\nlayerHeight=0.15\n";
    ASSERT_TRUE(putFile(dir + "/4_Taken.profile_dlp", other));
    ASSERT_TRUE(child.run("SliceProfileChild.NewProfilesNeverShareAFile"));
    EXPECT_EQ(fileBytes(dir + "/4_Taken.profile_dlp"), other);
    EXPECT_EQ(folderNames(dir), (QStringList{"4_Fast47Fine.profile_dlp", "4_Fast47Fine_2.profile_dlp",
                                             "4_Taken.profile_dlp", "4_Taken_2.profile_dlp"}));

    // The next start finds every profile with its own records.
    ASSERT_TRUE(child.run("ProfileChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(report.value("slice/4").toStringList(), (QStringList{"Fast/Fine", "Fast47Fine", "Taken"}));
    EXPECT_EQ(report.value("slice/12").toStringList(), QStringList{"Other"});
    EXPECT_EQ(report.value("sliceHeights/4/Fast/Fine").toStringList(), (QStringList{"0.4", "0.5"}));
    EXPECT_EQ(report.value("sliceHeights/4/Fast47Fine").toStringList(), QStringList{"0.25"});
    EXPECT_EQ(report.value("sliceHeights/4/Taken").toStringList(), QStringList{"0.3"});
    EXPECT_EQ(report.value("sliceHeights/12/Other").toStringList(), QStringList{"0.15"});
}

// What the writer stores, the reader gives back, every field exact; a
// stored transition-layer count that is no whole number reads as 0.
CHILD_TEST(SliceProfileChild, WriteAll)
{
    DatDLPSln sln{1001, DataMgr::solutionDLP(4, 1001)};
    sln.prefs[0].gradualTimeLayer = 8.5f;
    sln.prefs[1].gradualTimeLayer = 12.0f;
    sln.prefs[1].raftName = false;
    sln.prefs[1].baseInfillEnable = true;
    sln.prefs[1].raftMode = SvgRaftMode1;
    sln.prefs[1].lightIntensity = 0.7f;
    sln.prefs[2].hollowTouchPlat = true;
    sln.prefs[2].raftSquared = false;
    sln.prefs[2].baseInfillHeight = 1.1f;
    const QString name = QString::fromUtf8("精细 \"0.05\" = ok; [x]");
    ASSERT_TRUE(CustomSlnMgrDLP::saveNewSln(16, name, sln));
    QSettings out(StartupChild::childResultFile(), QSettings::IniFormat);
    out.setValue("name", name);
    QStringList written;
    for (const SlicePrefDLP& p : sln.prefs)
        written << p.toString();
    out.setValue("written", written);
}

CHILD_TEST(SliceProfileChild, ReadAll)
{
    QSettings in(StartupChild::childResultFile(), QSettings::IniFormat);
    const CustomSlnMgrDLP::Prefs& read = CustomSlnMgrDLP::sln(16, in.value("name").toString());
    const DatDLPSln sln{1001, DataMgr::solutionDLP(4, 1001)};
    ASSERT_EQ(read.size(), sln.prefs.size());
    EXPECT_EQ(read[0].gradualTimeLayer, 0.0f);
    EXPECT_EQ(read[1].gradualTimeLayer, 12.0f);
    for (int i = 1; i < read.size(); ++i)
        EXPECT_EQ(read[i].toString(), in.value("written").toStringList()[i]) << i;
    EXPECT_EQ(read[1].lightIntensity, 0.7f);
    EXPECT_EQ(read[2].baseInfillHeight, 1.1f);
    EXPECT_EQ(read[0].layerHeight, sln.prefs[0].layerHeight);
}

TEST(CustomSlnMgrDLP, WhatIsWrittenReadsBack)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SliceProfileChild.WriteAll"));
    EXPECT_EQ(folderNames(sliceDirOf(child)), QStringList{QString::fromUtf8("16_精细 340.0534 = ok; [x].profile_dlp")});
    EXPECT_TRUE(child.run("SliceProfileChild.ReadAll"));
}

// The files refused at start, as "<kind>/refused" lists of "path|why", then
// the report of what was loaded.
CHILD_TEST(ProfileChild, Refusals)
{
    QStringList slice, support;
    for (const ProfileFiles::RefusedFile& f : CustomSlnMgrDLP::refusedFiles())
        slice << f.path + "|" + f.why;
    for (const ProfileFiles::RefusedFile& f : CustomSupSlnMgr::refusedFiles())
        support << f.path + "|" + f.why;
    {
        QSettings out(StartupChild::childResultFile(), QSettings::IniFormat);
        out.setValue("slice/refused", slice);
        out.setValue("support/refused", support);
    }
    // A new profile of a refused file's name gets a file of its own.
    EXPECT_TRUE(CustomSlnMgrDLP::saveNewSln(4, "Bad", solutionOf({0.05f})));
    EXPECT_EQ(CustomSlnMgrDLP::slnFilePath(4, "Bad"), sliceDir() + "/4_Bad_2.profile_dlp");
    // A value damaged in a loaded profile's file meanwhile is left out when
    // one record is written; the rest of the file stays.
    const QString fine = CustomSlnMgrDLP::slnFilePath(4, "Fine");
    ASSERT_TRUE(putFile(fine, fileBytes(fine) + "\n[profile1]\nlayerHeight=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\nbaseTime=9\n"));
    CustomSlnMgrDLP::sln(4, "Fine")[0].baseTime = 7.0f;
    EXPECT_TRUE(CustomSlnMgrDLP::saveSlnPref(4, "Fine", 0));
    const std::map<QString, QString> written = iniValues(fine);
    EXPECT_EQ(written.at("profile0/baseTime"), "7");
    EXPECT_EQ(written.at("profile1/baseTime"), "9");
    EXPECT_EQ(written.count("profile1/layerHeight"), 0u);
}

// A profile file with a value the settings reader must not decode, or
// larger than any profile, is refused whole with a line naming it; the
// program starts with the others, and the refused files stay as they were.
TEST(Profiles, DamagedFilesAreRefusedWhole)
{
    StartupChild child;
    const QString slice = sliceDirOf(child), support = supportDirOf(child);
    const QByteArray huge = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
    const QByteArray badSlice = "machineId=4\nprofileName=Bad\n\n[profile0]\nlayerHeight=0.05\nbaseTime=" + huge + "\n";
    const QByteArray badSupport = "machineId=4\nslnName=Heavy\nspace=\"" + huge + "\"\n";
    ASSERT_TRUE(putFile(slice + "/4_Fine.profile_dlp", "machineId=4\nprofileName=Fine\n[profile0]\nlayerHeight=0.025\n"));
    ASSERT_TRUE(putFile(slice + "/4_Bad.profile_dlp", badSlice));
    ASSERT_TRUE(putFile(slice + "/4_Big.profile_dlp", "machineId=4\nprofileName=Big\n"));
    {
        QFile big(slice + "/4_Big.profile_dlp");
        ASSERT_TRUE(big.resize(16 * 1024 * 1024 + 1));
    }
    ASSERT_TRUE(putFile(support + "/4_Light.sprofile", "machineId=4\nslnName=Light\nspace=3\n"));
    ASSERT_TRUE(putFile(support + "/4_Heavy.sprofile", badSupport));
    ASSERT_TRUE(child.run("ProfileChild.Refusals"));
    ASSERT_TRUE(child.run("ProfileChild.Report"));

    QSettings in(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(in.value("slice/4").toStringList(), (QStringList{"Bad", "Fine"})); // Bad: the new one
    EXPECT_EQ(in.value("slice/4/Bad").toString(), slice + "/4_Bad_2.profile_dlp");
    EXPECT_EQ(in.value("support/4").toStringList(), QStringList{"Light"});
    EXPECT_EQ(in.value("slice/refused").toStringList(),
              (QStringList{slice + "/4_Bad.profile_dlp|the value of \"profile0/baseTime\" (line 6) cannot be read: a "
                                   "list of 2147483647 items in 0 bytes",
                           slice + "/4_Big.profile_dlp|larger than 16777216 bytes, more than any such file holds"}));
    EXPECT_EQ(in.value("support/refused").toStringList(),
              QStringList{support + "/4_Heavy.sprofile|the value of \"space\" (line 3) cannot be read: a list of "
                                    "2147483647 items in 0 bytes"});
    EXPECT_EQ(fileBytes(slice + "/4_Bad.profile_dlp"), badSlice);
    EXPECT_EQ(fileBytes(support + "/4_Heavy.sprofile"), badSupport);
    EXPECT_EQ(QFileInfo(slice + "/4_Big.profile_dlp").size(), 16 * 1024 * 1024 + 1);
    const QString out = QString::fromUtf8(child.output());
    EXPECT_EQ(out.count("the profile is not loaded"), 3) << out.toStdString();
    EXPECT_TRUE(out.contains("Support profile " + support + "/4_Heavy.sprofile: the value of \"space\""));
}
