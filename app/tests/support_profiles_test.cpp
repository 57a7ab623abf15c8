/*
 * Checks that support profiles load from .sprofile files, are found by machine id and name, and go
 * back to the right file. The outer tests put files into a child's folder, run a CHILD_TEST body
 * by name and then look at the folder. Records held in memory do not pass from one run to the
 * next, so a value seen in a later run has come from disk. The bodies rely on the files their
 * outer test has put there and are not meant to run alone.
 */
#include "back/CustomSupSlnMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"

#include "ProfileTestFiles.h"
#include "StartupChild.h"

#include <gtest/gtest.h>

namespace {

QString supportDir() { return Singleton<PathMgr>::instance()->supportProfileDir(); }

// The eighteen fields, exact.
void expectSame(const SupportPref& got, const SupportPref& want)
{
    // Failures are reported at these lines, not at the caller's; add a SCOPED_TRACE there when one
    // body compares several profiles.
    EXPECT_EQ(got.overhagThresh, want.overhagThresh);
    EXPECT_EQ(got.space, want.space);
    EXPECT_EQ(got.raiseHeight, want.raiseHeight);
    EXPECT_EQ(got.linkPosts, want.linkPosts);
    EXPECT_EQ(got.yConnection, want.yConnection);
    EXPECT_EQ(got.exteriorSupport, want.exteriorSupport);
    EXPECT_EQ(got.tipSize, want.tipSize);
    EXPECT_EQ(got.tipAngle, want.tipAngle);
    EXPECT_EQ(got.postSize, want.postSize);
    EXPECT_EQ(got.baseSize, want.baseSize);
    EXPECT_EQ(got.baseHeight, want.baseHeight);
    EXPECT_EQ(got.tipBall, want.tipBall);
    EXPECT_EQ(got.tipBallSize, want.tipBallSize);
    EXPECT_EQ(got.bottomSupport, want.bottomSupport);
    EXPECT_EQ(got.bottomThickness, want.bottomThickness);
    EXPECT_EQ(got.raftShape, want.raftShape);
    EXPECT_EQ(got.raftOffset, want.raftOffset);
    EXPECT_EQ(got.raftHeight, want.raftHeight);
}

// Every field away from its default; the raft fields are not kept in files.
SupportPref unusual()
{
    SupportPref p;
    p.overhagThresh = 33.3;
    p.space = 1.7;
    p.raiseHeight = 4.25;
    p.linkPosts = true;
    p.yConnection = false;
    p.exteriorSupport = false;
    p.tipSize = 0.45;
    p.tipAngle = 50.5;
    // This value and bottomThickness are floats widened to double, 1.2000000476837158 and
    // 0.6000000238418579. A writer that rounds to a few digits would lose their tails and fail the
    // exact comparison.
    p.postSize = double(1.2f);
    p.baseSize = 1.9;
    p.baseHeight = 0.7;
    p.tipBall = false;
    p.tipBallSize = 0.55;
    p.bottomSupport = true;
    p.bottomThickness = 0.6000000238418579;
    p.raftShape = 2;
    p.raftOffset = 3.0;
    p.raftHeight = 0.5;
    return p;
}

} // namespace

CHILD_TEST(SupportProfileChild, Load)
{
    const QString dir = supportDir();
    expectSame(CustomSupSlnMgr::sln(16, "Plain"), SupportPref());
    // An empty file still gives a profile: machine 4, named after the file up to its last dot, so
    // "bare.v2" keeps its inner dot.
    expectSame(CustomSupSlnMgr::sln(4, "bare.v2"), SupportPref());
    EXPECT_EQ(CustomSupSlnMgr::slnFilePath(4, "bare.v2"), dir + "/bare.v2.sprofile");

    // The file also has raftShape=0 and raftHeight=9; the expected record keeps the defaults 1 and
    // 0.2 because raft keys are not read.
    SupportPref partial;
    partial.space = 1.5;
    partial.linkPosts = true;
    expectSame(CustomSupSlnMgr::sln(12, "Partial"), partial);

    // Two files claim the same id and name. One record remains, and its values and its path must
    // come from the same file, or a later save would overwrite the other one.
    EXPECT_EQ(CustomSupSlnMgr::sln(14, "Dup").space, 2.0);
    EXPECT_EQ(CustomSupSlnMgr::slnFilePath(14, "Dup"), dir + "/B-dup.sprofile");

    // other.SPROFILE also names machine 4 but is missing here: the suffix is matched with its
    // case.
    EXPECT_EQ(CustomSupSlnMgr::slnMap(4).keys(), QStringList{"bare.v2"});
    EXPECT_TRUE(CustomSupSlnMgr::slnMap(15).isEmpty());
    // Names are case-sensitive and belong to one machine. For an unknown pair sln and saveSln
    // throw, while findSln returns null.
    EXPECT_EQ(runtimeErrorOf([] { CustomSupSlnMgr::sln(16, "plain"); }), "invalid profile name");
    EXPECT_EQ(runtimeErrorOf([] { CustomSupSlnMgr::saveSln(4, "Plain"); }), "invalid profile name");
    EXPECT_EQ(CustomSupSlnMgr::findSln(16, "plain"), nullptr);
    // A slash cannot stand in a file name and is replaced by its character code, 47. No such
    // profile has to exist for the path to be formed.
    EXPECT_EQ(CustomSupSlnMgr::getSlnFileName(4, "a/b"), dir + "/4_a47b.sprofile");
}

TEST(CustomSupSlnMgr, LoadsFilesWithTheRecordsDefaults)
{
    StartupChild child;
    const QString dir = supportDirOf(child);
    ASSERT_TRUE(putFile(dir + "/plain.sprofile", "[General]\nmachineId=16\nslnName=Plain\n"));
    ASSERT_TRUE(putFile(dir + "/bare.v2.sprofile", ""));
    ASSERT_TRUE(putFile(dir + "/partial.sprofile", "[General]\nmachineId=12\nslnName=Partial\nspace=1.5\nlinkPosts=true\n"
                                                   "raftShape=0\nraftHeight=9\n"));
    ASSERT_TRUE(putFile(dir + "/a-dup.sprofile", "[General]\nmachineId=14\nslnName=Dup\nspace=1.0\n"));
    ASSERT_TRUE(putFile(dir + "/B-dup.sprofile", "[General]\nmachineId=14\nslnName=Dup\nspace=2.0\n"));
    ASSERT_TRUE(putFile(dir + "/other.SPROFILE", "[General]\nmachineId=4\n"));
    EXPECT_TRUE(child.run("SupportProfileChild.Load"));
}

CHILD_TEST(SupportProfileChild, WriteAll)
{
    // In memory the new profile keeps all fields, raft included, so this run still sees raftShape
    // 2; the next run gets 1.
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(18, "Unusual", unusual()));
    expectSame(CustomSupSlnMgr::sln(18, "Unusual"), unusual());
}

CHILD_TEST(SupportProfileChild, ReadAll)
{
    SupportPref want = unusual();
    want.raftShape = 1; // raft fields come from a new record
    want.raftOffset = 2.0;
    want.raftHeight = 0.2;
    expectSame(CustomSupSlnMgr::sln(18, "Unusual"), want);
    EXPECT_EQ(CustomSupSlnMgr::sln(18, "Unusual").tipBallSize, 0.55);
}

TEST(CustomSupSlnMgr, WhatIsWrittenReadsBackExactly)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SupportProfileChild.WriteAll"));
    EXPECT_EQ(folderNames(supportDirOf(child)), QStringList{"18_Unusual.sprofile"});
    const std::map<QString, QString> keys = iniValues(supportDirOf(child) + "/18_Unusual.sprofile");
    // Fifteen of the eighteen fields, without the three raft ones, plus machineId and slnName.
    EXPECT_EQ(keys.size(), 17u);
    EXPECT_EQ(keys.at("tipBallSize"), "0.55");
    EXPECT_EQ(keys.count("raftShape"), 0u);
    EXPECT_TRUE(child.run("SupportProfileChild.ReadAll"));
}

// A profile loaded from a file of another name is written back there; new
// profiles whose names the rule maps to one file get files of their own.
CHILD_TEST(SupportProfileChild, Edit)
{
    const QString dir = supportDir();
    // sln returns a reference to the stored record, so this assignment changes what saveSln writes
    // next.
    CustomSupSlnMgr::sln(4, "Mine").space = 3.0;
    EXPECT_TRUE(CustomSupSlnMgr::saveSln(4, "Mine"));
    EXPECT_EQ(CustomSupSlnMgr::slnFilePath(4, "Mine"), dir + "/mine.sprofile");

    // Both names map to 4_a47b.sprofile. The first one saved gets it, and the second gets the
    // suffix _2 instead of overwriting it.
    EXPECT_TRUE(CustomSupSlnMgr::saveNewSln(4, "a/b", SupportPref()));
    EXPECT_TRUE(CustomSupSlnMgr::saveNewSln(4, "a47b", unusual()));
    EXPECT_EQ(CustomSupSlnMgr::slnFilePath(4, "a/b"), dir + "/4_a47b.sprofile");
    EXPECT_EQ(CustomSupSlnMgr::slnFilePath(4, "a47b"), dir + "/4_a47b_2.sprofile");

    // Renaming as the support panel does: copy, remove, store anew.
    const SupportPref copy = CustomSupSlnMgr::sln(4, "a/b");
    // The record and its file are both gone after this, so the copy above must be a value and not
    // a reference. The file ending in _2 keeps its name although the plain one is free again.
    EXPECT_TRUE(CustomSupSlnMgr::removeSln(4, "a/b"));
    EXPECT_TRUE(CustomSupSlnMgr::saveNewSln(4, "Renamed", copy));
    EXPECT_EQ(CustomSupSlnMgr::slnMap(4).keys(), (QStringList{"Mine", "Renamed", "a47b"}));
}

TEST(CustomSupSlnMgr, WritesGoToTheProfilesOwnFile)
{
    StartupChild child;
    const QString dir = supportDirOf(child);
    // The key extra belongs to no field; it must survive the rewrite of the file.
    ASSERT_TRUE(putFile(dir + "/mine.sprofile", "[General]\nmachineId=4\nslnName=Mine\nspace=1.5\nextra=keep\n"));
    ASSERT_TRUE(child.run("SupportProfileChild.Edit"));
    EXPECT_EQ(folderNames(dir), (QStringList{"4_Renamed.sprofile", "4_a47b_2.sprofile", "mine.sprofile"}));
    const std::map<QString, QString> mine = iniValues(dir + "/mine.sprofile");
    EXPECT_EQ(mine.at("space"), "3");
    EXPECT_EQ(mine.at("extra"), "keep");
    EXPECT_EQ(mine.at("slnName"), "Mine");

    // This run loads the folder afresh. The profile in 4_a47b_2.sprofile is still called a47b, as
    // its name comes from slnName inside the file.
    ASSERT_TRUE(child.run("ProfileChild.Report"));
    QSettings report(child.resultFile(), QSettings::IniFormat);
    EXPECT_EQ(report.value("support/4").toStringList(), (QStringList{"Mine", "Renamed", "a47b"}));
    EXPECT_EQ(report.value("supportSpace/4/Mine").toDouble(), 3.0);
    EXPECT_EQ(report.value("supportSpace/4/a47b").toDouble(), 1.7);
    EXPECT_EQ(report.value("support/4/a47b").toString(), dir + "/4_a47b_2.sprofile");
}
