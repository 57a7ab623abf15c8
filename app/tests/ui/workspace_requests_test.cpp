// The requests the 3D view builds from the settings for the supports, drain
// holes and labels it adds by hand.
#include "StartupChild.h"

#include "workspace/GraphicsScene.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"

#include <vector>

#include <gtest/gtest.h>

// A label always reaches 0.5 mm into the surface beyond its relief; below
// -0.001 the text is cut into the model.
CHILD_TEST(SceneRequestsChild, Labels)
{
    struct Case {
        float relief;
        float height, depth;
        bool engraved;
    };
    // Raised text is relief + 0.5 high and sunk by 0.5; cut text is |relief| + 0.5 high and sunk
    // by |relief|. So -0.3 gives 0.8 and 0.3, while -0.001 itself still counts as raised and gives
    // 0.499.
    const std::vector<Case> cases = {
        {0.5f, 1.0f, 0.5f, false},
        {-0.3f, 0.8f, 0.3f, true},
        {-0.001f, 0.499f, 0.5f, false},
        {-0.0011f, 0.5011f, 0.0011f, true},
        {0.0f, 0.5f, 0.5f, false},
    };
    CfgFontModel& cfg = Singleton<ConfigMgr>::instance()->fontModel;
    cfg.content = "A 12";
    cfg.fontHeight = 4.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relief);
        cfg.reliefHeight = c.relief;
        const graph::FontModelParam p = GraphicsScene::getFontModelParam();
        EXPECT_EQ(p.text, "A 12");
        EXPECT_FLOAT_EQ(p.size, 4.5f);
        EXPECT_NEAR(p.height, c.height, 1e-6f);
        EXPECT_NEAR(p.depth, c.depth, 1e-6f);
        EXPECT_EQ(p.engraved, c.engraved);
    }
}

CHILD_TEST(SceneRequestsChild, Holes)
{
    // All the numbers differ, so two mixed-up fields would show, and the fractions convert from
    // double to float without loss.
    CfgMakeHole& cfg = Singleton<ConfigMgr>::instance()->makeHole;
    cfg.holeShape = 2;
    cfg.holeSize = 2.25;
    cfg.holeBottomSize = 1.5;
    cfg.holeDepth = 3.75;
    cfg.holeDirection = 4;
    const graph::HoleParam p = GraphicsScene::getMakeHoleParam();
    EXPECT_EQ(p.shape, graph::HoleParam::FRUSTUM);
    EXPECT_FLOAT_EQ(p.size, 2.25f);
    EXPECT_FLOAT_EQ(p.bottomSize, 1.5f);
    EXPECT_FLOAT_EQ(p.depth, 3.75f);
    EXPECT_EQ(p.direction, 4);
}

// A manual support: the current solution's shape on 0.1 mm layers, read
// afresh at every call.
CHILD_TEST(SceneRequestsChild, Supports)
{
    SupportSlnAid::setExpertMode(true);
    // A reference into the current solution: the edits below, including tipBall inside the loop,
    // must reach the next request without any saving step.
    SupportPref& sln = SupportSlnAid::currentSupportExpertSln();
    sln.postSize = 1.25;
    sln.tipSize = 0.375;
    sln.tipBallSize = 0.625;
    sln.space = 2.5;
    for (const bool ball : {true, false}) {
        SCOPED_TRACE(ball);
        sln.tipBall = ball;
        const support::SupportParam p = GraphicsScene::getSupportParam().supportParam;
        EXPECT_EQ(p.type, support::SUPPORT_TYPE_PILLAR);
        EXPECT_FLOAT_EQ(p.layerHeight, 0.1f);
        EXPECT_FLOAT_EQ(p.combineRatio, 1.5f);
        EXPECT_FLOAT_EQ(p.raftHeight, 0.2f);
        EXPECT_FLOAT_EQ(p.space, 2.5f);
        // The tip type is 1 with a ball and 2 without; the ball's size is passed on in both cases.
        EXPECT_EQ(p.structureParam.tipType, ball ? 1 : 2);
        EXPECT_FLOAT_EQ(p.structureParam.postSize, 1.25f);
        EXPECT_FLOAT_EQ(p.structureParam.tipSize, 0.375f);
        EXPECT_FLOAT_EQ(p.structureParam.tipBallSize, 0.625f);
    }
}

TEST(SceneRequests, FromTheSettings)
{
    // The child tests change shared settings and do not put them back, so each gets its own
    // StartupChild. The names must match the CHILD_TEST names above, and a new one has to be added
    // here to be run by this test.
    for (const char* name : {"Labels", "Holes", "Supports"}) {
        SCOPED_TRACE(name);
        StartupChild child;
        EXPECT_TRUE(child.run(QString("SceneRequestsChild.") + name));
    }
}
