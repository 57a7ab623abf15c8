#pragma once

#include <cstdint>

namespace support {

// Kind of support to generate; only pillar supports are built.
enum SupportType : int32_t {
    SUPPORT_TYPE_PILLAR = 2
};

// The shape of one support; lengths in mm, angles in degrees.
struct SupportStructureParam {
    // 1 = ball tip, 2 = plain tip.
    int32_t tipType = 2;
    float postSize = 2.0f;
    // Diameter where the tip touches the model.
    float tipSize = 0.6f;
    // Half-angle of the tip cone.
    float tipAngle = 20.0f;
    float tipBallSize = 0.8f;
    float baseSize = 3.6f;
    float baseHeight = 0.4f;
};

// One support generation request; lengths in mm, angles in degrees.
struct SupportParam {
    SupportType type = static_cast<SupportType>(0);
    float overhangAngle = 45.0f;
    // Spacing between posts.
    float space = 3.6f;
    // Slice step of the support analysis.
    float layerHeight = 0.2f;
    // No post may stand on the model.
    bool exteriorSupport = true;
    bool linkPosts = false;
    // Support only the band of bottomThickness above each model's lowest point.
    bool bottomSupport = false;
    // Combine neighbouring posts into Y-shaped trees.
    bool yConnection = true;
    float bottomThickness = 0.1f;
    // The caller places the models this high before handing them over.
    float raiseHeight = 0.0f;
    // Factor on space giving the longest branch of a Y-combination.
    float combineRatio = 1.5f;
    // Thickness of the raft the supports stand on; 0 without raft.
    float raftHeight = 0.2f;
    SupportStructureParam structureParam;
};

} // namespace support
