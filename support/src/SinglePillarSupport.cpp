// Supports added one at a time in the support edit mode: a post under a
// clicked point, linked to the supports already there, or a post along a
// dragged line.
#include <cmath>
#include <cstdio>

#include "LayerConvert.h"
#include "ModelSliceData.h"
#include "PathNode.h"
#include "PillarSupport.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportLink.h"
#include "SupportMesh.h"
#include "SupportUtils.h"

namespace support {

namespace {

// Manual adds work on the layers a preparation left behind.
bool notPrepared()
{
    Singleton<SupportMesh>::instance();
    // True tells the caller to give up and return its empty result.
    if (!Singleton<ModelSliceData>::instance()->sliceData.layers.empty()) return false;
    std::printf("call beginSupport first!\n");
    return true;
}

} // namespace

// Builds one node per existing support, in the same order, and records its index so that links can
// later be reported by position. Only out is emptied first; entries already in positions stay.
void SupportGeneratorImpl::convertSupportDataToPathNode(const std::vector<SupportData>& existing, float layerHeight,
                                                        std::vector<PathNodePtr>& out,
                                                        std::map<PathNodePtr, int>& positions)
{
    out.clear();
    for (size_t i = 0; i < existing.size(); ++i) {
        const SupportData& data = existing[i];
        auto node = std::make_shared<PathNode>();
        node->id = 0;
        node->hasTop = data.hasTop;
        node->hasBottom = data.hasBottom;
        for (const zrmesh::Vector3& p : data.points) node->points.push_back(convertVector3ToPoint(p, layerHeight));
        // Must come before the move below, which leaves node null.
        positions[node] = int(i);
        out.push_back(std::move(node));
    }
}

// Generates the post, joins it to the existing supports, then turns all nodes into structures with
// meshes. An empty result means the point was refused, the layers or the layer height are not
// usable, or no post was found.
std::vector<SupportStructurePtr> SupportGeneratorImpl::generateSinglePillarSupport_1(
    const ModelInfo&, const std::vector<SupportData>& existing, const zrmesh::Vector3& point,
    const zrmesh::Vector3& normal, const SupportParam& param)
{
    // Refuses points lower than about 0.009: z = 0.005 gives -0.005 and is turned away, z = 0.02
    // passes.
    if (point.z - 0.01f < -0.001f) return {};
    if (notPrepared()) return {};
    if (stepRefused("layer height", param.layerHeight)) return {};
    ModelSliceData* store = Singleton<ModelSliceData>::instance();
    SupportMesh* cache = Singleton<SupportMesh>::instance();
    const float h = param.layerHeight;

    SupportPath path;
    path.points.push_back(convertVector3ToPoint(point, h));
    path.normal = normal;
    path.hasTop = true;
    path.hasBottom = false;
    path.bottomOnModel = false;
    path.id = -1;

    std::vector<PathNodePtr> nodes, oldNodes, links;
    // Declared after the three vectors, so on every return it is destroyed before them, while the
    // pointers it holds are still valid.
    const ConnectionRelease release{&nodes, &oldNodes, &links};
    store->optimizeData(param, nullptr, nullptr, 0, 100);
    PillarSupport(store).generatePaths(nodes, {path}, param, nullptr, nullptr, 0, 100);
    // From here on the first node is taken to be the post, and its first and last points are
    // changed.
    if (nodes.empty() || nodes.front()->points.empty()) return {};

    // One layer into the model above and the ground below.
    PathNode& post = *nodes.front();
    // The first point is the top and the last the foot: layers 40 and 5 become 41 and 4, while a
    // foot on layer 0 stays there.
    post.points.front().layer += 1;
    if (post.points.back().layer > 0) post.points.back().layer -= 1;

    std::map<PathNodePtr, int> oldPositions;
    if (!existing.empty()) {
        convertSupportDataToPathNode(existing, h, oldNodes, oldPositions);
        SupportLink link;
        link.init(store, param);
        link.linkSupports(oldNodes, nodes.front(), links);
        // The links go in behind the post, so the post stays first in the result.
        nodes.insert(nodes.begin() + 1, links.begin(), links.end());
    }

    std::vector<SupportStructurePtr> result;
    std::map<PathNodePtr, SupportStructurePtr> made;
    // Two passes are needed: a connection can name a node further down the list, so every
    // structure has to exist before any are joined.
    for (const PathNodePtr& node : nodes) {
        auto structure = std::make_shared<SupportStructure>();
        structure->type = node->supportStructureType();
        SupportData& data = structure->data;
        data.hasTop = node->hasTop;
        data.hasBottom = node->hasBottom;
        data.bottomOnModel = node->bottomOnModel;
        for (const SupportPoint& p : node->points) data.points.push_back(convertPointToVector3(p, h, 0.0f));
        structure->meshes = getTreeMeshInfo(cache, data, param.structureParam, normal, param.raftHeight);
        result.push_back(structure);
        made.emplace(node, std::move(structure));
    }
    // A neighbour made in this call is joined by pointer, an older one by its index in existing; a
    // node found in neither map is skipped. The map runs in pointer order, but this does not
    // affect the order of result.
    for (const auto& entry : made) {
        for (const PathNodePtr& other : entry.first->connections()) {
            auto joined = made.find(other);
            if (joined != made.end()) {
                entry.second->connections.push_back(joined->second);
                continue;
            }
            auto old = oldPositions.find(other);
            if (old != oldPositions.end()) entry.second->existingConnections.push_back(old->second);
        }
    }
    return result;
}

// Builds a post of two to four points from the upper end to the lower one, with a bend where a tip
// meets the shaft. Returns null when nothing is prepared, the layer height is refused, the line
// leans too far or the shaft fails the path check.
SupportStructurePtr SupportGeneratorImpl::generateSinglePillarSupport_2(const ModelInfo&, const zrmesh::Vector3& first,
                                                                        const zrmesh::Vector3& firstNormal,
                                                                        const zrmesh::Vector3& second,
                                                                        const zrmesh::Vector3& secondNormal,
                                                                        bool hasTop, bool hasBottom,
                                                                        const SupportParam& param)
{
    if (notPrepared()) return nullptr;
    if (stepRefused("layer height", param.layerHeight)) return nullptr;
    // The ends may come in either order; each normal moves with its point, and d below then points
    // downwards.
    const bool firstOnTop = first.z >= second.z;
    const zrmesh::Vector3 T = firstOnTop ? first : second, nT = firstOnTop ? firstNormal : secondNormal;
    const zrmesh::Vector3 B = firstOnTop ? second : first, nB = firstOnTop ? secondNormal : firstNormal;
    const SupportStructureParam& shape = param.structureParam;
    const float tl = SupportUtils::calcTipLength(shape);
    const float ps = shape.postSize;
    const float raft = param.raftHeight;

    const zrmesh::Vector3 d = B - T;
    const float L = d.length();
    const float H = T.z - B.z;
    const float tan45 = std::tan(45.0f * 0.017453292f);
    // The height a 45 degree line needs to cover the sideways distance: 3 sideways needs 3 down.
    const float K = std::sqrt(d.x * d.x + d.y * d.y) / tan45;
    // Refused at 45 degrees or more from vertical, and for a point.
    const float cosine = L > 0.0f ? H / L : H;
    // For 3 sideways and 4 down the cosine is 0.8, which passes; 3 and 3 give 0.707 and are
    // refused. Coinciding points are refused as well, so the divisions by L below never meet zero.
    if (cosine - std::cos(45.0f * 0.017453292f) <= 0.001f) return nullptr;

    // A foot at raft height stands on the raft and gets no tip length here.
    const bool footOnModel = B.z - raft > 0.001f;
    // A tip leaning sideways is held to one post diameter.
    auto tipLength = [&](const zrmesh::Vector3& n) {
        const float side2 = n.x * n.x + n.y * n.y;
        // With tl = 3, ps = 1 and a sideways part of 0.6 the shift would be 1.8, so the length
        // becomes 1 / 0.6 = 1.67 and the shift 1. A vertical normal fails the test, so there is no
        // division by zero.
        return tl * tl * side2 > ps * ps ? ps / std::sqrt(side2) : tl;
    };
    float topLen = hasTop ? tipLength(nT) : 0.0f;
    float botLen = hasBottom && footOnModel ? tipLength(nB) : 0.0f;
    const float a = hasTop ? ps : 0.0f;
    const float b = hasBottom && footOnModel ? ps : 0.0f;

    float uTx = nT.x, uTy = nT.y, uBx = nB.x, uBy = nB.y;
    // Asks whether the height left after the end pieces still allows a shaft within 45 degrees.
    // With K = 3, H = 4 and ps = 1 at both ends only 2 is left, so the tips are laid out anew.
    if (K > H - a - b || K > H - topLen - botLen) {
        // Too short to bend along the normals: the tips follow the line.
        uTx = d.x / L;
        uTy = d.y / L;
        // The lower tip rises from B towards T, hence the opposite sign.
        uBx = -d.x / L;
        uBy = -d.y / L;
        // H - K is the height to spare. With H = 4 and K = 3, a post with both ends gets a top tip
        // of 0.5 and no lower bend; with a top only, the tip takes the whole 1.
        if (H - K > 0.001f) {
            if (hasTop && hasBottom) {
                topLen = (H - K) / 2.0f;
                botLen = 0.0f;
            } else if (hasTop) {
                topLen = H - K;
            } else if (hasBottom) {
                botLen = H - K;
                topLen = 0.0f;
            } else {
                topLen = botLen = 0.0f;
            }
        }
    }

    std::vector<zrmesh::Vector3> points{T};
    // A tip goes down by its full length and sideways by the normal's share of it. Lengths up to
    // 0.001 add no point, which avoids near-zero pieces.
    if (topLen > 0.001f) points.emplace_back(T.x + uTx * topLen, T.y + uTy * topLen, T.z - topLen);
    if (botLen > 0.001f) points.emplace_back(B.x + uBx * botLen, B.y + uBy * botLen, B.z + botLen);
    points.push_back(B);

    const float h = param.layerHeight;
    SupportPath check;
    // Only the shaft between the bends is checked; without a bend, the end point itself is used.
    check.points.push_back(convertVector3ToPoint(topLen > 0.001f ? points[1] : T, h));
    check.points.push_back(convertVector3ToPoint(botLen > 0.001f ? points[points.size() - 2] : B, h));
    ModelSliceData* store = Singleton<ModelSliceData>::instance();
    // Called before the path check, in the same order as for the clicked post.
    store->optimizeData(param, nullptr, nullptr, 0, 100);
    if (!PillarSupport(store).checkPath(check)) return nullptr;

    auto structure = std::make_shared<SupportStructure>();
    structure->type = STRUCTURE_POST;
    structure->data.hasTop = hasTop;
    structure->data.hasBottom = hasBottom;
    structure->data.bottomOnModel = footOnModel;
    structure->data.points = std::move(points);
    // A copy is normalised because d keeps its length; the mesh call gets the line's direction
    // where the clicked post passes the surface normal.
    zrmesh::Vector3 direction = d;
    direction.normalise();
    structure->meshes =
        getTreeMeshInfo(Singleton<SupportMesh>::instance(), structure->data, shape, direction, raft);
    return structure;
}

} // namespace support
