#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <clipper.hpp>

#include "PathNode.h"
#include "support/SupportParam.h"

namespace support {

class ModelSliceData;
struct SupportNode;

// The links between one post and one partner, recorded on both posts.
struct SupportLinkInfo {
    // Null once the entry is erased.
    SupportNode* other = nullptr;
    std::vector<PathNodePtr> links;
};

// One post during a linking call.
struct SupportNode {
    // The post's axis: path point 1.
    ClipperLib::IntPoint pos;
    // Usable height in layers.
    int32_t height = 0;
    bool processed = false;
    std::vector<SupportLinkInfo> linkInfos;
};

using SupportNodePtr = std::shared_ptr<SupportNode>;

// Braces neighbouring posts with zigzags of 45 degree links, each tested
// against the model, then thins them so that every post keeps a few
// well-placed partners.
class SupportLink {
public:
    void init(ModelSliceData* store, const SupportParam& param);

    // out receives the surviving links, then all posts.
    void linkSupports(const std::vector<PathNodePtr>& posts, std::vector<PathNodePtr>& out);
    // out receives the links kept between the new post and its best
    // partner among the posts.
    void linkSupports(const std::vector<PathNodePtr>& posts, const PathNodePtr& newPost, std::vector<PathNodePtr>& out);

    void makeFullLinks(const std::vector<PathNodePtr>& posts, std::vector<PathNodePtr>& out,
                       std::vector<SupportNodePtr>& nodes);
    // The caller owns the node.
    SupportNode* newSupportNode(const PathNodePtr& post) const;
    void makeLinks(PathNodePtr a, PathNodePtr b, std::vector<PathNodePtr>& out, SupportNode& na, SupportNode& nb,
                   float maxDist);
    bool getZSection(PathNodePtr a, PathNodePtr b, int rise, int& lo1, int& hi1, int& lo2, int& hi2) const;
    static void layoutNodeZ(int l1, int h1, int l2, int h2, int rise, std::vector<int>& z1, std::vector<int>& z2);
    void linkNodeZList(PathNodePtr a, PathNodePtr b, const std::vector<int>& za, const std::vector<int>& zb,
                       std::vector<PathNodePtr>& out, SupportNode& na, SupportNode& nb);
    void linkNodeZ(PathNodePtr p1, PathNodePtr p2, int z1, int z2, std::vector<PathNodePtr>& out,
                   SupportLinkInfo& e1, SupportLinkInfo& e2);
    static ClipperLib::IntPoint getPoint(PathNodePtr post, int z);
    bool isIntersectModel(ClipperLib::IntPoint p1, int z1, ClipperLib::IntPoint p2, int z2) const;

    void reduceLinks(std::vector<SupportNodePtr>& nodes, std::vector<PathNodePtr>& out);
    void removeLappedLinks(SupportNode& n);
    void reduceNodeLinks(SupportNode& n);
    void removeUnnecessaryLinks(SupportNode& n);
    static void eraseLink(SupportNode& n, int index);
    int32_t calcLinkPairVal(SupportNode& n, int i, int j) const;
    int32_t findHighValLink(SupportNode& n, int i, int j) const;
    int32_t calcLinkPair3Val(SupportNode& n, int i, int j, int k) const;
    static void eraseRemovedDstNodes(std::vector<PathNodePtr>& out);

    bool exteriorOnly = false;
    // Distances in units.
    float minLinkDist = 0.0f;
    float maxLinkDist = 0.0f;
    float maxLoneLinkDist = 0.0f;
    float idealLinkDist = 0.0f;
    float linkDistRange = 0.0f;
    int32_t layerUnits = 0;
    // Heights in layers.
    int32_t clearLayers = 0;
    int32_t postLayers = 0;
    int32_t minRise = 0;
    int32_t tallLayers = 0;
    int32_t raftLayers = 0;
    float linkAngle = 0.7853982f;
    ModelSliceData* sliceData = nullptr;

private:
    bool eligible(const PathNode& post) const;
};

} // namespace support
