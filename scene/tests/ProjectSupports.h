#pragma once

// Supports for project tests: posts and links with given tips and points.
#include <memory>

#include "zrmesh/Matrix4.h"

#include "graph/Support.h"

namespace testproject {

inline graph::SupportPtr makeSupport(int tipType, float ball, support::SupportStructureType structure, int points,
                                     const zrmesh::Matrix4& m)
{
    support::SupportStructure s;
    s.type = structure;
    s.data.hasTop = true;
    s.data.hasBottom = structure == support::STRUCTURE_POST;
    s.data.bottomOnModel = false;
    for (int i = 0; i < points; ++i) {
        s.data.points.emplace_back(0.5f * i, 1.0f, 10.0f - 2.0f * i);
    }
    support::SupportStructureParam p;
    p.tipType = tipType;
    p.tipBallSize = ball;
    p.postSize = 1.25f;
    auto support = std::make_shared<graph::Support>(s, support::SUPPORT_TYPE_PILLAR, p);
    support->setSupportType(structure);
    support->transform(m);
    return support;
}

// Joins a link to its anchor as the support commands do.
inline void join(const graph::SupportPtr& link, const graph::SupportPtr& anchor)
{
    link->addConnection(anchor, true);
    anchor->addConnection(link, false);
}

} // namespace testproject
