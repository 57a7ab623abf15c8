/*
 * Checks which support preferences SupportSlnAid hands out for the current printer model, in
 * normal and in expert mode. The CHILD_TEST bodies do the checking; the TEST at the end starts
 * them through one StartupChild, puts a user profile in place before the second run and reads the
 * config after the third. The choice lives in a CfgSupportSln record that the bodies edit through
 * a reference, so a write there changes the next lookup. Expert mode is a static switch: the first
 * body relies on it being off, the second turns it on before any lookup.
 */
#include "back/ConfigMgr.h"
#include "back/CustomSupSlnMgr.h"
#include "back/DataMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"
#include "back/UiStateMgr.h"

#include "GlContext.h"
#include "ProfileTestFiles.h"
#include "StartupChild.h"

#include <gtest/gtest.h>

namespace {

// EXPECT_EQ on doubles is exact, so 0.8 and double(0.8f) count as different. Fields without a line
// of their own, such as raftShape and linkPosts, are compared just as far as toString() shows
// them.
void expectSame(const SupportPref& got, const SupportPref& want)
{
    EXPECT_EQ(got.toString(), want.toString());
    // The text form rounds to six digits; the widened constants differ below.
    EXPECT_EQ(got.space, want.space);
    EXPECT_EQ(got.raiseHeight, want.raiseHeight);
    EXPECT_EQ(got.tipSize, want.tipSize);
    EXPECT_EQ(got.postSize, want.postSize);
    EXPECT_EQ(got.baseSize, want.baseSize);
    EXPECT_EQ(got.tipBallSize, want.tipBallSize);
    EXPECT_EQ(got.bottomThickness, want.bottomThickness);
    EXPECT_EQ(got.raftOffset, want.raftOffset);
    EXPECT_EQ(got.raftHeight, want.raftHeight);
}

} // namespace

CHILD_TEST(SupportSlnAidChild, NormalMode)
{
    EXPECT_FALSE(SupportSlnAid::expertMode);
    ASSERT_EQ(Singleton<UiStateMgr>::instance()->machineId(), MachineBrisko);
    struct Case {
        int density, intensity, raftShape;
        float lift;
        double space;
        bool links, y;
        double tip, post, base, ball;
    };
    // Whether a value is a plain literal or a widened float matters: intensity 0 must give a post
    // of double(0.8f), intensities -1 and 7 a post of plain 0.8. Densities 3 and 5 must give the
    // spacing of density 1, 2.5.
    const Case cases[] = {
        {2, 2, 1, 2.0f, double(1.8f), true, false, double(0.65f), double(1.2f), double(1.8f), double(0.7f)},
        {3, -1, 1, 2.0f, 2.5, false, true, 0.5, 0.8, 1.0, 0.55},
        {0, 0, 0, 1.3f, 3.5, false, true, 0.5, double(0.8f), 1.0, double(0.55f)},
        {1, 1, 2, 5.0f, 2.5, true, true, double(0.6f), 1.0, 1.5, double(0.7f)},
        {5, 7, 1, 0.0f, 2.5, false, true, 0.5, 0.8, 1.0, 0.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "density " << c.density << ", intensity " << c.intensity);
        CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
        cfg.density = c.density;
        cfg.intensity = c.intensity;
        cfg.raftShape = c.raftShape;
        cfg.liftHeight = c.lift;
        SupportPref want;
        want.overhagThresh = 40.0;
        want.tipAngle = 45.0;
        want.bottomThickness = double(0.8f);
        // The lift is a float in the record: 1.3f widens to about 1.29999995, so a want of 1.3
        // would fail the exact comparison.
        want.raiseHeight = double(c.lift);
        want.raftShape = c.raftShape;
        want.raftOffset = 2.0;
        want.raftHeight = 0.5;
        want.space = c.space;
        want.linkPosts = c.links;
        want.yConnection = c.y;
        want.tipSize = c.tip;
        want.postSize = c.post;
        want.baseSize = c.base;
        want.tipBallSize = c.ball;
        expectSame(SupportSlnAid::currentSupportNormalSln(), want);
        // With expert mode off, the general lookup has to agree with the normal one.
        expectSame(SupportSlnAid::currentSupportSln(), want);
    }
    EXPECT_EQ(double(0.6f), 0.6000000238418579);
}

CHILD_TEST(SupportSlnAidChild, ExpertMode)
{
    SupportSlnAid::setExpertMode(true);
    CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
    cfg.raftShape = 0;
    cfg.liftHeight = 3.5f;

    // A built-in solution: the stored one, edited in place.
    cfg.slnId = SupportSlnDo;
    cfg.slnName = "DO Rezarevo Rirur";
    SupportPref& stored = SupportSlnAid::currentSupportExpertSln();
    // Equal addresses show that the lookup returns the stored record itself, so the tip size set
    // next lands in the configuration and not in a copy.
    EXPECT_EQ(&stored, &ConfigMgr::solutionSupport(4, SupportSlnDo));
    stored.tipSize = 0.45;
    SupportPref want = DataMgr::solutionSupport(4, SupportSlnDo);
    want.tipSize = 0.45;
    // Raft shape and lift come from the model's record, so 0 and 3.5 replace what the solution
    // holds.
    want.raftShape = 0;
    want.raiseHeight = 3.5;
    expectSame(SupportSlnAid::currentSupportSln(), want);

    // A user profile: its raft offset and height are a new record's.
    cfg.slnId = SupportSlnUser;
    // The name has to match the slnName in the profile that the parent test writes before this
    // run.
    cfg.slnName = "Mine";
    EXPECT_EQ(&SupportSlnAid::currentSupportExpertSln(), &CustomSupSlnMgr::sln(4, "Mine"));
    want = SupportPref();
    want.space = 1.9;
    want.raftShape = 0;
    want.raiseHeight = 3.5;
    expectSame(SupportSlnAid::currentSupportSln(), want);

    // A user profile that is gone: the model's first built-in solution,
    // which the choice then names.
    cfg.slnName = "Gone";
    want = ConfigMgr::solutionSupport(4, SupportSlnZe);
    want.raftShape = 0;
    want.raiseHeight = 3.5;
    // This lookup rewrites cfg, so it has to come before the checks of slnId and slnName.
    expectSame(SupportSlnAid::currentSupportSln(), want);
    EXPECT_EQ(cfg.slnId, int(SupportSlnZe));
    EXPECT_EQ(cfg.slnName, "ZE Vorora viduz");
    EXPECT_EQ(&SupportSlnAid::currentSupportExpertSln(), &ConfigMgr::solutionSupport(4, SupportSlnZe));

    // Normal mode again ignores the expert choice.
    SupportSlnAid::setExpertMode(false);
    EXPECT_EQ(SupportSlnAid::currentSupportSln().space, 2.5);
}

// The record follows the UI state's printer model; a model without one gets
// a zero record, which the support settings then write.
CHILD_TEST(SupportSlnAidChild, RecordOfTheCurrentModel)
{
    // A new printer model also reaches the scene, which needs a context.
    ASSERT_TRUE(makeGlContextCurrent());
    ConfigMgr& c = *Singleton<ConfigMgr>::instance();
    EXPECT_EQ(&SupportSlnAid::currentSupportSlnCfg(), &c.supportSlnCfgs[4]);
    // Without the erase, an existing record for 16 would be returned and the zero checks would
    // prove nothing.
    c.supportSlnCfgs.erase(16);
    Singleton<UiStateMgr>::instance()->setMachineId(MachineBriskoS, nullptr);
    CfgSupportSln& made = SupportSlnAid::currentSupportSlnCfg();
    EXPECT_EQ(&made, &c.supportSlnCfgs[16]);
    EXPECT_EQ(made.slnId, 0);
    EXPECT_EQ(made.slnName, "");
    EXPECT_EQ(made.density, 0);
    EXPECT_EQ(made.liftHeight, 0.0f);
    // A nonzero density lets the parent tell this record, once written, from an untouched zero
    // one.
    made.density = 2;
    SupportSlnAid::syncCurrentSupportSlnCfg();
}

TEST(SupportSlnAid, CurrentSolution)
{
    StartupChild child;
    EXPECT_TRUE(child.run("SupportSlnAidChild.NormalMode"));

    ASSERT_TRUE(putFile(supportDirOf(child) + "/4_Mine.sprofile", "[General]\nmachineId=4\nslnName=Mine\nspace=1.9\n"));
    EXPECT_TRUE(child.run("SupportSlnAidChild.ExpertMode"));
    EXPECT_TRUE(child.output().contains("Support profile \"Gone\" not found; using \"ZE Vorora viduz\""));

    child.setEnv("QT_QPA_PLATFORM", "xcb");
    EXPECT_TRUE(child.run("SupportSlnAidChild.RecordOfTheCurrentModel"));
    const std::map<QString, QString> support = groupOf(iniValues(userDirOf(child) + "/config"), "supportDLP");
    EXPECT_EQ(support.at("slnId_16"), "0");
    EXPECT_EQ(support.at("slnName_16"), "");
    EXPECT_EQ(support.at("Density_16"), "2");
    EXPECT_EQ(support.at("slnId_4"), "11");
}
