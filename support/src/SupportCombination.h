#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <clipper.hpp>

#include "SupportPath.h"
#include "support/ProgressCallback.h"
#include "support/SupportParam.h"

namespace support {

class ModelSliceData;
struct CombinationNode;

// A possible branch from a fork down to a neighbouring post.
struct CombinationBranch {
    std::shared_ptr<CombinationNode> node;
    // Layers from the fork down to the joint.
    int32_t drop = 0;
    // Horizontal run in units, truncated.
    int32_t distance = 0;
};

// One routed post as a fork source or a branch target.
struct CombinationNode {
    // The post's axis: path point 1, the lower end of the tip.
    ClipperLib::IntPoint pos;
    int32_t height = 0;
    // Highest and lowest layers where a branch may join this post.
    int32_t top = 0;
    int32_t bottom = 0;
    // Where this post forks: below every joint it received.
    int32_t forkLayer = 0;
    int32_t pathIndex = 0;
    // Fork depth, passed down to the posts a fork joins.
    int32_t level = 0;
    bool onModel = false;
    // Candidates during the search; the two chosen ones after a fork.
    std::vector<CombinationBranch> branches;
};

using CombinationNodePtr = std::shared_ptr<CombinationNode>;

// One branch path with the fork post and the post it joins.
struct CombinationPath : SupportPath {
    CombinationNodePtr source;
    CombinationNodePtr target;
};

// Orders posts by the highest joint layer first.
bool nodeSortFunc(const CombinationNodePtr& a, const CombinationNodePtr& b);

// Turns posts into Y forks: a post ends at its fork layer and two 45 degree
// branches carry it into neighbours on opposite sides, the highest posts
// first.
class SupportCombination {
public:
    SupportCombination(ModelSliceData* store, const SupportParam& param);
    void setSupportParam(const SupportParam& param);

    // Changes the forking paths in place and appends their branches.
    int combinateSupports(std::vector<SupportPath>& paths, std::vector<SupportPath>& branches, float maxAngle,
                          ProgressCallback callback, void* user, int start, int end);

    void convertCombinationNodes(std::vector<CombinationNodePtr>& nodes, const std::vector<SupportPath>& paths,
                                 int start, int end);
    void sortCombinationNodes(std::vector<CombinationNodePtr>& nodes, int start, int end);
    void makeFullCombination(std::vector<CombinationNodePtr>& nodes, std::vector<SupportPath>& paths,
                             std::vector<CombinationPath>& out, int start, int end);
    // Adds B to A's candidates when a clear branch from A's fork reaches B.
    void makeCombination(CombinationNodePtr a, const CombinationNodePtr& b, const std::vector<SupportPath>& paths);
    // Picks the two branches of A's fork; false when no pair fits.
    bool optimizeCombination(CombinationNodePtr node);
    // Drops the posts on the model whose load never reaches the platform.
    void filterInternalNodes(std::vector<CombinationNodePtr>& nodes, std::vector<SupportPath>& paths,
                             std::vector<SupportPath>& branches, const std::vector<CombinationPath>& forks);
    bool isNodeInternal(const CombinationNodePtr& node) const;

    ModelSliceData* sliceData = nullptr;
    SupportParam param;
    std::vector<SupportPath>* paths = nullptr;
    double maxDistSquared = 0.0;
    // Units.
    float maxDist = 0.0f;
    // Layers of drop per layer height of run.
    float slope = 1.0f;
    float minCos = 0.0f;
    ProgressCallback callback = nullptr;
    void* userData = nullptr;

private:
    void progress(int start, int end, float fraction) const;
    void fork(CombinationNode& a, SupportPath& path, std::vector<CombinationPath>& out);
};

} // namespace support
