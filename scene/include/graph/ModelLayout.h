#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <packing3D/Packing.h>
#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/ProgressCallback.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

namespace zrmesh {
class Mesh;
}

namespace graph {

class Model;

// Parameters of one voxel layout.
struct DatPackingPara {
    // Both set: a model that is not picked keeps its place.
    bool onlyPicked = false;
    bool keepOthers = false;
    bool unusedFlag = false;
    // Cell edge for voxelizing and packing, mm.
    float voxelSize = 1.0f;
    float unusedValues[3] = {1.0f, 1.0f, 100.0f};
    bool unusedFlag2 = false;
    int32_t iterations = 100;
    // Wider than 0.0001 mm in x: unplaced results are taken relative to
    // its minimum.
    zrmesh::AABB region{zrmesh::Vector3::zero, zrmesh::Vector3::zero};
};

// The packer's progress handed to the layout's callback as a percentage;
// user is the ModelLayout.
void percentCB(packing3D::packProgress_t progress, void* user);

// An axis-aligned rectangle of the platform plane, in mm.
struct Rectangle {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;

    Rectangle() = default;
    Rectangle(float l, float b, float r, float t) : left(l), bottom(b), right(r), top(t) {}
    float width() const { return right - left; }
    float height() const { return top - bottom; }
};

enum LayoutType : int {
    // Footprints packed as rectangles, largest first.
    LAYOUT_DEFAULT = 0,
    // The tallest models nearest the platform's centre.
    LAYOUT_HIGH_CENTER = 1,
    // Nothing is computed.
    LAYOUT_NONE = 2,
    // Voxel packing of the models with their supports.
    LAYOUT_3D = 3
};

// Larger XY diagonal of the box with parts first. Exact, so a strict weak
// ordering; the 0.001 mm the layouts allow only says which models may come
// in either order.
bool ModelSortSizeFunc(const std::shared_ptr<Model>& a, const std::shared_ptr<Model>& b);

// The layouts' two orders, in place and stable: by ModelSortSizeFunc, and
// tallest first where heights within 0.001 mm of the tallest model left
// defer to the larger XY diagonal. Near-equal heights make no pairwise
// ordering (10, 10.0008 and 10.0016 mm can chase each other round), so the
// height order picks one model at a time; it keeps every order the pairwise
// rule gives consistently.
void sortModelsBySize(std::vector<std::shared_ptr<Model>>& models);
void sortModelsByHeight(std::vector<std::shared_ptr<Model>>& models);

// Arranges models on the platform, centred on the origin with x in
// [-width/2, width/2] and y in [-depth/2, depth/2], by their footprints
// (the XY extent of allAABB), or finds a free spot for a group. Made for
// one request; reads the models and moves none of them.
class ModelLayout {
public:
    ModelLayout(float width, float depth, float height);
    ~ModelLayout();
    ModelLayout(const ModelLayout&) = delete;
    ModelLayout& operator=(const ModelLayout&) = delete;

    // Modes 0 and 1 resize out to one matrix per model (new entries the
    // identity) and write model i's move into the translation column of
    // out[i]: its footprint centre onto its target, its lowest point to
    // z = 0. Mode 3 (make3DLayout) writes each model's new full transform;
    // every other mode leaves out as it was. offset is the voxel packing's
    // margin.
    void makeLayout(std::vector<zrmesh::Matrix4>& out, const std::vector<std::shared_ptr<Model>>& models,
                    LayoutType type, float space, float offset, zrmesh::ProgressCallback callback, void* user);
    void makeDefaultLayout(std::vector<zrmesh::Vector3>& out, const std::vector<std::shared_ptr<Model>>& models,
                           float space);
    // A model that finds no free spot keeps its place: (0, 0, 0), with
    // "Fail to getOptimalRectangle" on standard output.
    void makeHighCenterLayout(std::vector<zrmesh::Vector3>& out, const std::vector<std::shared_ptr<Model>>& models,
                              float space);
    // The move that takes the group, as one block, to a free spot among or
    // beside the placed models, facing the platform's centre; onto the
    // centre when nothing is placed.
    void getOptimalPos(zrmesh::Vector3& out, const std::vector<std::shared_ptr<Model>>& placed,
                       const std::vector<std::shared_ptr<Model>>& toPlace, float space);

    // Free-rectangle steps of the layouts.
    // The fitting free rectangle (no gap) with the lowest bottom; -1 if none.
    // With placed rectangles, one whose lower left corner would put rect
    // within space of a placed one is passed over.
    int insertRemainingRectangle(const Rectangle& rect, const std::vector<Rectangle>& free,
                                 const std::vector<Rectangle>& placed = {}, float space = 0.0f) const;
    // The free rectangles the rectangle fits into with space to spare.
    std::vector<Rectangle> getOptimalRectangle(const std::vector<Rectangle>& free, const Rectangle& rect,
                                               float space) const;
    // Cuts the placed rectangle out of the free list; pieces gets what is
    // left of the rectangles it overlapped.
    void splitRemainingRectangle(std::vector<Rectangle>& free, std::vector<Rectangle>& pieces,
                                 const Rectangle& placed) const;
    // Merges new free rectangles into the list; touching ones stay apart.
    void updateRemainingRectangle(std::vector<Rectangle>& free, const std::vector<Rectangle>& fresh, float) const;
    // Drops rectangles narrower or shorter than the smallest footprint plus
    // space, unless they lie along the bound's edge.
    void removeSmallRectangle(std::vector<Rectangle>& free, const Rectangle& smallest, const Rectangle& bound,
                              float space) const;
    Rectangle makeMaxRectangle(const std::vector<std::shared_ptr<Model>>& models, float space) const;
    Rectangle calcSmallestRectangle(const std::vector<std::shared_ptr<Model>>& models, float space) const;
    bool isOutOfFrame(const zrmesh::Vector2& position, const Rectangle& rect) const;
    void convertPosition(std::vector<zrmesh::Vector3>& out, const std::vector<std::shared_ptr<Model>>& models,
                         const std::unordered_map<const Model*, zrmesh::Vector2>& targets) const;
    void getValidRectangle(std::vector<Rectangle>& valid, std::vector<Rectangle>& edge,
                           const std::vector<Rectangle>& free, const Rectangle& item, const Rectangle& bound,
                           float space) const;
    // The candidate place nearest the origin, one space from the side of a
    // free rectangle that faces the bound's group; (0, 0) for none.
    // Candidates whose item would come within space of a placed rectangle
    // are passed over; found tells whether any was left.
    zrmesh::Vector2 getOptimalPosition(const std::vector<Rectangle>& free, const Rectangle& item,
                                       const Rectangle& bound, float space,
                                       const std::vector<Rectangle>& placed = {}, bool* found = nullptr) const;
    Rectangle expendRectangle(const Rectangle& rect, const zrmesh::Vector3& halfSize,
                              const zrmesh::Vector2& centre) const;

    // Voxel layout: out gets one new full transform per input model, in
    // input order; models that find no place are parked left of the
    // platform. offset is the margin kept free along the platform's edges.
    void make3DLayout(std::vector<zrmesh::Matrix4>& out, const std::vector<std::shared_ptr<Model>>& models,
                      float space, float offset);
    void getPackItems(std::vector<std::shared_ptr<packing3D::PackItem>>& out,
                      const std::vector<std::shared_ptr<Model>>& models, const DatPackingPara& para,
                      const zrmesh::Vector3& offset);
    bool getPackItemFromModel(const std::shared_ptr<Model>& model, int index,
                              const std::shared_ptr<packing3D::PackItem>& item, const DatPackingPara& para,
                              const zrmesh::Vector3& offset);
    // The turn about the world z axis (whole degrees, 0 to 179) with the
    // smallest footprint box, and that box; the identity for footprints
    // below minSize squared.
    zrmesh::Matrix4 rotModel2MinBox(const std::shared_ptr<Model>& model, const std::shared_ptr<zrmesh::Mesh>& supports,
                                    zrmesh::AABB& box, float minSize);
    void setModelResultMatrix(const std::vector<std::shared_ptr<Model>>& models,
                              std::unordered_map<const Model*, zrmesh::Matrix4>& map,
                              const std::vector<packing3D::packResult_t>& results, const DatPackingPara& para,
                              const zrmesh::Vector3& size, const zrmesh::Vector3& shift);
    void reportPercent(int percent) const;

private:
    void dropUnusable(std::vector<Rectangle>& free, float minWidth, float minHeight, const Rectangle& bound) const;

    float m_width;
    float m_depth;
    float m_height;
    zrmesh::ProgressCallback m_progress = nullptr;
    void* m_user = nullptr;

    // Voxel layout state of the current make3DLayout call.
    std::unique_ptr<packing3D::Packing> packer;
    std::shared_ptr<packing3D::PackItem> lastItem;
    std::vector<zrmesh::Matrix4> minBoxRotations;
    // Per model: the box its grid was made of, rounded up to whole cells.
    std::vector<zrmesh::AABB> m_gridBoxes;
};

} // namespace graph
