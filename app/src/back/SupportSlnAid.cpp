/*
 * Works out the support parameters for the current printer model from its stored choices.
 * currentSupportSln branches on expertMode: either it copies the chosen solution and lays the
 * panel's raft shape and lift height over it, or it builds one from fixed tables indexed by
 * density and intensity. Each path looks up the model and its choices anew at the call, so a
 * change of model takes effect at the next one.
 */
#include "back/SupportSlnAid.h"

#include "back/ConfigMgr.h"
#include "back/CustomSupSlnMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"

#include <cstdio>

bool SupportSlnAid::expertMode = false;

namespace {

int currentModel() { return Singleton<UiStateMgr>::instance()->machineId(); }

} // namespace

void SupportSlnAid::setExpertMode(bool on) { expertMode = on; }

CfgSupportSln& SupportSlnAid::currentSupportSlnCfg()
{
    return Singleton<ConfigMgr>::instance()->supportSlnCfgs[currentModel()];
}

void SupportSlnAid::syncCurrentSupportSlnCfg() { ConfigMgr::syncSupportDLP(); }

SupportPref& SupportSlnAid::currentSupportExpertSln()
{
    const int model = currentModel();
    CfgSupportSln& cfg = currentSupportSlnCfg();
    if (cfg.slnId == SupportSlnUser) {
        if (SupportPref* profile = CustomSupSlnMgr::findSln(model, cfg.slnName))
            return *profile;
        // The profile was removed or its file lost: fall back rather than
        // fail in the middle of a window's slot.
        const DatSupportSln& first = DataMgr::machine(model).solution.supportSlns.first();
        std::printf("Support profile \"%s\" not found; using \"%s\"\n", cfg.slnName.toUtf8().constData(),
                    first.name.toUtf8().constData());
        std::fflush(stdout);
        // cfg refers to the stored choices, so this changes the selection itself: the next call
        // goes straight to the built-in solution, and the return below already looks up the new
        // id.
        cfg.slnId = first.id;
        cfg.slnName = first.name;
    }
    return ConfigMgr::solutionSupport(model, SupportSlnId(cfg.slnId));
}

SupportPref SupportSlnAid::currentSupportNormalSln()
{
    const CfgSupportSln& cfg = currentSupportSlnCfg();
    SupportPref p;
    p.overhagThresh = 40.0;
    p.tipAngle = 45.0;
    p.exteriorSupport = true;
    p.bottomSupport = false;
    p.bottomThickness = double(0.8f);
    p.raiseHeight = double(cfg.liftHeight);
    p.raftShape = cfg.raftShape;
    p.raftOffset = 2.0;
    p.raftHeight = 0.5;

    // The panel's constants are single-precision numbers, widened.
    static const double spaces[] = {3.5, 2.5, double(1.8f)};
    // The cast turns a negative density into a huge number, so one comparison covers both ends.
    // Density 1 gives a spacing of 2.5; a value outside 0 to 2 leaves SupportPref's default.
    if (unsigned(cfg.density) < 3)
        p.space = spaces[cfg.density];

    struct Strength {
        bool linkPosts, yConnection;
        float tipSize, postSize, baseSize, tipBallSize;
    };
    static const Strength strengths[] = {
        {false, true, 0.5f, 0.8f, 1.0f, 0.55f},
        {true, true, 0.6f, 1.0f, 1.5f, 0.7f},
        {true, false, 0.65f, 1.2f, 1.8f, 0.7f},
    };
    // Same range check as for density: outside 0 to 2 the post and tip fields keep SupportPref's
    // defaults.
    if (unsigned(cfg.intensity) < 3) {
        const Strength& s = strengths[cfg.intensity];
        p.linkPosts = s.linkPosts;
        p.yConnection = s.yConnection;
        p.tipSize = double(s.tipSize);
        p.postSize = double(s.postSize);
        p.baseSize = double(s.baseSize);
        p.tipBallSize = double(s.tipBallSize);
        p.baseHeight = 1.0;
        p.tipBall = true;
    }
    return p;
}

SupportPref SupportSlnAid::currentSupportSln()
{
    if (!expertMode)
        return currentSupportNormalSln();
    // A copy, so that the panel's two values set below do not end up in the stored profile or
    // built-in solution.
    SupportPref p = currentSupportExpertSln();
    const CfgSupportSln& cfg = currentSupportSlnCfg();
    p.raftShape = cfg.raftShape;
    p.raiseHeight = double(cfg.liftHeight);
    return p;
}
