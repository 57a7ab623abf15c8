// Layout mode 3: models packed by their voxel grids.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <packing3D/Voxelizer.h>
#include <zrmesh/Math.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Mesh.h>

#include "graph/MeshModel.h"
#include "graph/Model.h"
#include "graph/ModelLayout.h"
#include "graph/PublicFunc.h"
#include "graph/SlcModel.h"

namespace graph {

namespace {

using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector3;

Matrix4 turnAboutZ(int degrees)
{
    zrmesh::Matrix3 r;
    r.fromAngleAxis(Vector3(0.0f, 0.0f, 1.0f), float(degrees) * zrmesh::Math::deg2Rad);
    return Matrix4(r);
}

Matrix4 translation(const Vector3& t)
{
    // The shift sits in the last column, so vectors are columns and a product of matrices applies
    // its rightmost factor first.
    Matrix4 m = Matrix4::identity;
    m[0][3] = t.x;
    m[1][3] = t.y;
    m[2][3] = t.z;
    return m;
}

struct Point2 {
    double x, y;
};

// Convex hull of the points (monotone chain); the box of turned points is
// the box of their turned hull.
std::vector<Point2> hullOf(std::vector<Point2> p)
{
    // The chain needs the points ordered by x, then y. Equal points are then neighbours, and
    // unique can drop them.
    std::sort(p.begin(), p.end(), [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end(), [](const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }),
            p.end());
    if (p.size() < 3) {
        return p;
    }
    // Positive when the path o, a, b turns left, 0 when the points are in line.
    auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Drops the last point while it makes no left turn. From (0,0), (1,0), (2,0) the middle
        // point goes, as its cross product is 0.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) {
            --k;
        }
        h[k++] = p[i];
    }
    // The upper chain walks back from the last point. t keeps the finished lower chain from being
    // popped.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) {
            --k;
        }
        h[k++] = p[i - 1];
    }
    // The walk ends on the starting point again, so the repeated last entry is cut off.
    h.resize(k - 1);
    return h;
}

// The supports' and raft's pieces in one world-space mesh; null without any.
std::shared_ptr<zrmesh::Mesh> mergedSupports(const Model& model)
{
    zrmesh::PlacedMeshList pieces;
    if (model.getSupportInfo(pieces) == 0) {
        return nullptr;
    }
    std::shared_ptr<zrmesh::Mesh> merged = PublicFunc::mergeMeshInfo(pieces);
    return merged && !merged->m_vertices.empty() ? merged : nullptr;
}

// The box of the supports' and raft's pieces under a turn, without merging
// their meshes.
AABB supportsBoxUnder(const Model& model, const Matrix4& turn)
{
    zrmesh::PlacedMeshList pieces;
    model.getSupportInfo(pieces);
    AABB box = AABB::invalid;
    for (const zrmesh::PlacedMesh& piece : pieces) {
        if (piece.first && !piece.first->m_vertices.empty()) {
            // Each piece has its own placement, which is applied before the turn.
            box.merge(PublicFunc::calcAABB(piece.first->m_vertices, turn * piece.second));
        }
    }
    return box;
}

// The model's vertices under turn x full, merged with the supports' box
// under the turn alone.
AABB boxUnder(const std::shared_ptr<Model>& model, const AABB& supports, const Matrix4& turn, const Matrix4& full)
{
    AABB box = AABB::invalid;
    if (auto mesh = PublicFunc::modelToMeshModel(model)) {
        if (mesh->getModelMesh() && !mesh->getModelMesh()->m_vertices.empty()) {
            // The mesh is in model space and needs full before the turn, while the supports' box
            // arrives already turned and is just merged.
            box = PublicFunc::calcAABB(mesh->getModelMesh()->m_vertices, turn * full);
        }
    } else if (auto slc = PublicFunc::modelToSlcModel(model)) {
        box = slc->calcAABB(turn * full);
    }
    if (supports.isValid()) {
        box.merge(supports);
    }
    // A model without vertices of its own: its box with parts, turned.
    return box.isValid() ? box : PublicFunc::transformBox(turn, model->allAABB());
}

} // namespace

void percentCB(packing3D::packProgress_t progress, void* user)
{
    if (user != nullptr) {
        // The user pointer must be the ModelLayout that started the packing; progress 0.25 is
        // reported as 25.
        static_cast<const ModelLayout*>(user)->reportPercent(int(progress.progress * 100.0f));
    }
}

void ModelLayout::reportPercent(int percent) const
{
    if (m_progress != nullptr) {
        m_progress(percent, m_user);
    }
}

// Packs the models in a sorted copy and writes one complete matrix per model in the caller's
// order. Minimum-box turns, grid boxes and item ids all refer to positions in the sorted copy, so
// it must not be reordered between getPackItems and setModelResultMatrix. If packing throws, the
// error is printed and out keeps what it held.
void ModelLayout::make3DLayout(std::vector<Matrix4>& out, const std::vector<std::shared_ptr<Model>>& models,
                               float space, float offset)
{
    if (models.empty()) {
        return;
    }
    try {
        std::vector<std::shared_ptr<Model>> sorted = models;
        sortModelsByHeight(sorted);
        DatPackingPara para;
        para.voxelSize = space;
        para.iterations = 100;
        std::vector<std::shared_ptr<packing3D::PackItem>> items;
        getPackItems(items, sorted, para, Vector3::zero);
        float tallest = 0.0f;
        for (const auto& item : items) {
            // Height of the tallest grid in whole cells, not of the tallest model.
            tallest = std::max(tallest, float(item->sizeZ) * item->voxelSize);
        }
        // The container leaves offset free on both sides and is no higher than needed: with a
        // tallest grid of 40, a space of 2 and a build height of 200, it gets 44.
        packer.reset(new packing3D::Packing(items, m_width - 2.0f * offset, m_depth - 2.0f * offset,
                                            std::min(m_height, tallest + 2.0f * space), space, false, true));
        packer->doPackZ0(para.iterations, percentCB, this);
        float fill = 0.0f, height = 0.0f;
        std::vector<uint32_t> floor;
        std::vector<packing3D::packmaterial_t> materials;
        const std::vector<packing3D::packResult_t> results = packer->getResult(fill, height, floor, materials);

        // Centres the packed block, which starts at the container's corner.
        const packing3D::Container& c = packer->getContainer();
        Vector3 shift = Vector3::zero;
        // The floor is read as one entry per cell, row by row along x. With any other size, or no
        // entry equal to 2, the shift stays zero.
        if (floor.size() == size_t(c.numX) * size_t(c.numY)) {
            const float u = c.voxelSize;
            auto at = [&](int x, int y) { return floor[size_t(y) * size_t(c.numX) + size_t(x)] == 2u; };
            bool found = false;
            // Finds the highest column with a marked cell and moves the block by half the free
            // columns behind it. With 100 columns, the last marked one at 79, cells of 2 and an
            // offset of 5, the shift is 20 * 2 * 0.5 + 5 = 25.
            for (int x = c.numX - 1; x >= 0 && !found; --x) {
                for (int y = c.numY - 1; y >= 0 && !found; --y) {
                    if (at(x, y)) {
                        shift.x = float(c.numX - x - 1) * u * 0.5f + offset;
                        found = true;
                    }
                }
            }
            // The same for y, scanning rows from the far side.
            found = false;
            for (int y = c.numY - 1; y >= 0 && !found; --y) {
                for (int x = c.numX - 1; x >= 0 && !found; --x) {
                    if (at(x, y)) {
                        shift.y = float(c.numY - y - 1) * u * 0.5f + offset;
                        found = true;
                    }
                }
            }
        }
        std::unordered_map<const Model*, Matrix4> map;
        setModelResultMatrix(sorted, map, results, para, Vector3(m_width, m_depth, 0.0f), shift);
        out.resize(models.size(), Matrix4::identity);
        // The map is keyed by model, which undoes the sorting; a model it lacks gets identity.
        for (size_t j = 0; j < models.size(); ++j) {
            const auto it = map.find(models[j].get());
            out[j] = it != map.end() ? it->second : Matrix4::identity;
        }
    } catch (const std::exception& e) {
        std::printf("voxel layout failed: %s\n", e.what());
    } catch (...) {
        std::printf("voxel layout failed\n");
    }
    // Outside the try block, so the packer is released after a failure too.
    packer.reset();
}

void ModelLayout::getPackItems(std::vector<std::shared_ptr<packing3D::PackItem>>& out,
                               const std::vector<std::shared_ptr<Model>>& models, const DatPackingPara& para,
                               const Vector3& offset)
{
    // Both tables are sized by the models, not by the items. A model that yields no item is left
    // out of the list but keeps its slot, so indexes stay valid.
    minBoxRotations.assign(models.size(), Matrix4::identity);
    m_gridBoxes.assign(models.size(), AABB::invalid);
    for (size_t i = 0; i < models.size(); ++i) {
        auto item = std::make_shared<packing3D::PackItem>();
        item->material = 1;
        lastItem = item;
        if (getPackItemFromModel(models[i], int(i), item, para, offset)) {
            out.push_back(item);
        }
    }
}

bool ModelLayout::getPackItemFromModel(const std::shared_ptr<Model>& model, int index,
                                       const std::shared_ptr<packing3D::PackItem>& item, const DatPackingPara& para,
                                       const Vector3& offset)
{
    // Mesh and contour models have grids; every other kind has none.
    const std::shared_ptr<MeshModel> meshModel = PublicFunc::modelToMeshModel(model);
    const std::shared_ptr<SlcModel> slcModel = PublicFunc::modelToSlcModel(model);
    const bool hasMesh = meshModel && meshModel->getModelMesh();
    const bool hasContours = slcModel && slcModel->data() && slcModel->data()->data();
    if (!item || (!hasMesh && !hasContours)) {
        return false;
    }
    // Supports and raft are packed with their model, in one grid.
    const std::shared_ptr<zrmesh::Mesh> supports = mergedSupports(*model);
    AABB box;
    // Also sets box to the bounds of model and supports under r; the voxel grid is laid out from
    // that box.
    const Matrix4 r = rotModel2MinBox(model, supports, box, 10.0f);
    minBoxRotations[size_t(index)] = r;
    const Matrix4 m = r * model->fullTransformedMatrix();
    bool voxelized = false;
    // Supports are merged in world space and need r alone, while the model's own data needs its
    // full transform first.
    if (supports) {
        voxelized = hasMesh ? packing3D::Voxelizer::voxelizeMesh(meshModel->getModelMesh(), m, supports, r, box,
                                                                 para.voxelSize, item, true)
                            : packing3D::Voxelizer::voxelizeMesh(slcModel->data()->data(), m, supports, r, box,
                                                                 para.voxelSize, item, true);
    } else {
        voxelized = hasMesh ? packing3D::Voxelizer::voxelizeMesh(meshModel->getModelMesh(), m, box, para.voxelSize,
                                                                 item, true)
                            : packing3D::Voxelizer::voxelizeMesh(slcModel->data()->data(), m, box, para.voxelSize,
                                                                 item, true);
    }
    if (!voxelized) {
        packing3D::Voxelizer::isForceStop(false);
        return false;
    }
    // The box of the whole grid, counted from the same lower corner: 6 cells of size 2 make it 12
    // wide. setModelResultMatrix uses it to line up the grid with the packed cells.
    m_gridBoxes[size_t(index)] =
        AABB(box.min, box.min + Vector3(float(item->sizeX), float(item->sizeY), float(item->sizeZ)) * para.voxelSize);
    item->modelMatrix = m;
    // An unpicked model stays where it is when just the picked ones are packed and the others are
    // kept. Its position is measured from offset in x and y.
    if (para.onlyPicked && para.keepOthers && !model->isPicked()) {
        item->isFixed = true;
        item->fixedPos = Vector3(box.min.x - offset.x, box.min.y - offset.y, box.min.z);
    } else {
        item->isFixed = false;
        // Free items may turn about z alone, so the side a model stands on is kept.
        item->rotEnableX = 0;
        item->rotEnableY = 0;
        item->rotEnableZ = 1;
    }
    // The packing results carry this id, and it is used there as the index into models.
    item->itemId = uint16_t(index);
    if (!item->fillInner(false)) {
        packing3D::Voxelizer::isForceStop(false);
        return false;
    }
    return true;
}

// Finds the turn about z, in whole degrees, that gives the smallest footprint box. box is set on
// every path: to the model's current bounds when identity is returned, otherwise to the bounds
// under the turn.
Matrix4 ModelLayout::rotModel2MinBox(const std::shared_ptr<Model>& model,
                                     const std::shared_ptr<zrmesh::Mesh>& supports, AABB& box, float minSize)
{
    box = model->allAABB();
    const Vector3 size = box.getSize();
    // The search starts from the present area, so a turn must be a real gain.
    double bestArea = double(size.x) * size.y;
    // Small footprints are left as they are: with a minSize of 10, one of 8 by 12 has area 96,
    // below 100.
    if (double(minSize) * minSize > bestArea) {
        return Matrix4::identity;
    }
    // Footprint points under the full transform; supports are in the world.
    const Matrix4 full = model->fullTransformedMatrix();
    std::vector<Point2> points;
    auto add = [&](const std::vector<Vector3>& vertices, const Matrix4& m) {
        for (const Vector3& v : vertices) {
            const Vector3 w = m * v;
            points.push_back({double(w.x), double(w.y)});
        }
    };
    if (auto mesh = PublicFunc::modelToMeshModel(model)) {
        if (mesh->getModelMesh()) {
            add(mesh->getModelMesh()->m_vertices, full);
        }
    } else if (auto slc = PublicFunc::modelToSlcModel(model)) {
        // Contour points take the x/y part of the transform, as their box does.
        if (slc->data()) {
            for (const zrmesh::slc_layer_t& layer : slc->data()->data()->layers) {
                for (const zrmesh::slc_contour_t& contour : layer) {
                    for (const zrmesh::Vector2& p : contour) {
                        points.push_back({double(full[0][0] * p.x + full[0][1] * p.y + full[0][3]),
                                          double(full[1][0] * p.x + full[1][1] * p.y + full[1][3])});
                    }
                }
            }
        }
    }
    if (supports) {
        add(supports->m_vertices, Matrix4::identity);
    }
    // The loop below visits each point 180 times, so the inner points are dropped first.
    const std::vector<Point2> hull = hullOf(std::move(points));
    if (hull.empty()) {
        return Matrix4::identity;
    }
    int best = -1;
    // A half turn gives the same box, so 180 steps cover all cases. A 10 by 40 rectangle lying at
    // 30 degrees has a box area of about 1136; turned by 60 more it gets 400.
    for (int a = 0; a < 180; ++a) {
        const double t = double(a) * double(zrmesh::Math::deg2Rad), c = std::cos(t), s = std::sin(t);
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const Point2& p : hull) {
            const double x = c * p.x - s * p.y, y = s * p.x + c * p.y;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        const double area = (x1 - x0) * (y1 - y0);
        if (area < bestArea) {
            bestArea = area;
            best = a;
        }
    }
    if (best < 0) {
        return Matrix4::identity;
    }
    const Matrix4 r = turnAboutZ(best);
    // Measured again from the vertices, because the hull holds x and y only and the box needs z
    // too.
    box = boxUnder(model, supports ? PublicFunc::calcAABB(supports->m_vertices, r) : AABB::invalid, r, full);
    return r;
}

// Builds each model's final matrix from its packing result. The packer counts from a corner of the
// build area, while the scene has its origin in the centre, so half the width and depth are taken
// off. Models without a result are put beside the area.
void ModelLayout::setModelResultMatrix(const std::vector<std::shared_ptr<Model>>& models,
                                       std::unordered_map<const Model*, Matrix4>& map,
                                       const std::vector<packing3D::packResult_t>& results, const DatPackingPara& para,
                                       const Vector3& size, const Vector3& shift)
{
    const float w = size.x, d = size.y;
    std::vector<char> placed(models.size(), 0);
    auto rotationOf = [&](size_t i) { return i < minBoxRotations.size() ? minBoxRotations[i] : Matrix4::identity; };
    for (const packing3D::packResult_t& r : results) {
        const size_t i = size_t(r.itemId);
        if (i >= models.size()) {
            continue;
        }
        const std::shared_ptr<Model>& m = models[i];
        placed[i] = 1;
        const Matrix4 rot = rotationOf(i), full = m->fullTransformedMatrix();
        Matrix4 p;
        std::copy(r.matrix, r.matrix + 16, p.ptr());
        // The model's own box under both turns; it gives the width for parking and the corner when
        // there is no grid box.
        const AABB b = boxUnder(m, supportsBoxUnder(*m, p * rot), p * rot, full);
        float x = r.x, y = r.y;
        // A negative x or y marks an item that was not placed. It goes left of the build area with
        // a gap of 10: for a width of 200 and a box 30 wide, it spans x from -140 to -110. The
        // shift is subtracted here because it is added again below.
        const bool parked = x < 0.0f || y < 0.0f;
        if (parked) {
            x = -10.0f - b.getSize().x - shift.x;
            y = -shift.y;
        }
        float xp = x - w / 2.0f, yp = y - d / 2.0f;
        // With a region set, a packed x below -0.001 replaces the parking place by the packed
        // position, measured from the region's lower corner.
        if (para.region.getSize().x > 0.0001f && r.x < -0.001f) {
            xp = r.x - para.region.min.x - w / 2.0f;
            yp = r.y - para.region.min.y - d / 2.0f;
        }
        // A placed grid's origin is the corner of its turned cell box, which
        // exceeds the model's box by the rounding up to whole cells; that
        // corner goes onto the packed cell, so the model stays in its cells.
        Vector3 corner = b.min;
        if (!parked && i < m_gridBoxes.size() && m_gridBoxes[i].isValid()) {
            corner = PublicFunc::transformBox(p, m_gridBoxes[i]).min;
        }
        const Vector3 t(shift.x + xp - corner.x, yp + shift.y - corner.y, r.z + shift.z - corner.z);
        // Applied from right to left: model transform, minimum-box turn, packer's turn, then the
        // move. The corner used in t was measured under those same turns, so changing the order
        // would misplace the model.
        map[m.get()] = translation(t) * p * rot * full;
    }
    for (size_t i = 0; i < models.size(); ++i) {
        if (placed[i] != 0) {
            continue;
        }
        // No packing turn exists here, so the minimum-box turn alone is used. The model ends 10
        // left of the build area, with its front at the area's front edge and its underside at z =
        // 0.
        const Matrix4 rot = rotationOf(i), full = models[i]->fullTransformedMatrix();
        const AABB b = boxUnder(models[i], supportsBoxUnder(*models[i], rot), rot, full);
        const Vector3 t(-10.0f - b.getSize().x - w / 2.0f - b.min.x, -d / 2.0f - b.min.y, -b.min.z);
        map[models[i].get()] = translation(t) * rot * full;
    }
}

} // namespace graph
