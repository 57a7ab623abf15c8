/*
 * Translates the settings' records into the parameter structs that the scene's operations take,
 * narrowing their numbers to float. Both support requests share generatorPart(), so a new support
 * setting is added there once and reaches the preparation and the generation alike.
 */
#include "back/TaskRequests.h"

namespace {

support::SupportParam generatorPart(const SupportPref& pref, float raftHeight)
{
    support::SupportParam p;
    p.type = support::SUPPORT_TYPE_PILLAR;
    p.overhangAngle = static_cast<float>(pref.overhagThresh);
    p.space = static_cast<float>(pref.space);
    p.layerHeight = 0.1f;
    p.exteriorSupport = pref.exteriorSupport;
    p.linkPosts = pref.linkPosts;
    p.bottomSupport = pref.bottomSupport;
    p.yConnection = pref.yConnection;
    p.bottomThickness = static_cast<float>(pref.bottomThickness);
    p.raiseHeight = static_cast<float>(pref.raiseHeight);
    p.combineRatio = 1.5f;
    p.raftHeight = raftHeight;
    support::SupportStructureParam& s = p.structureParam;
    s.tipType = pref.tipBall ? 1 : 2;
    s.postSize = static_cast<float>(pref.postSize);
    s.tipSize = static_cast<float>(pref.tipSize);
    s.tipAngle = static_cast<float>(pref.tipAngle);
    s.tipBallSize = static_cast<float>(pref.tipBallSize);
    s.baseSize = static_cast<float>(pref.baseSize);
    s.baseHeight = static_cast<float>(pref.baseHeight);
    return p;
}

} // namespace

graph::SupportParam supportRequest(const SupportPref& pref)
{
    graph::SupportParam request;
    // The two numberings are crossed: shape 1 becomes type 2, shape 2 becomes type 1, and another
    // shape gives 0, which also zeroes the height in the next line.
    request.raftType = pref.raftShape == 1 ? 2 : pref.raftShape == 2 ? 1 : 0;
    request.raftHeight = request.raftType != 0 ? static_cast<float>(pref.raftHeight) : 0.0f;
    request.raftOffset = static_cast<float>(pref.raftOffset);
    request.supportParam = generatorPart(pref, request.raftHeight);
    return request;
}

graph::SupportParam prepareSupportRequest(const SupportPref& pref)
{
    graph::SupportParam request;
    // The raft fields of the outer request keep their defaults here.
    request.supportParam = generatorPart(pref, 0.2f);
    return request;
}

support::SimpleHollowParam hollowRequest(const CfgExtractShell& cfg)
{
    // Both values are floats, so exchanging them would still compile.
    return {static_cast<float>(cfg.precision), static_cast<float>(cfg.shellThickness)};
}

graph::DentalBaseParam baseRequest(const CfgDentalBase& cfg)
{
    return {static_cast<float>(cfg.height), cfg.direction, cfg.smooth};
}
