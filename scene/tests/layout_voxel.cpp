// Layout mode 3: models packed by their voxel grids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <packing3D/PackItem.h>
#include <zrmesh/Math.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "graph/MeshModel.h"
#include "graph/ModelLayout.h"
#include "graph/PublicFunc.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"

using graph::Model;
using graph::ModelLayout;
using graph::PublicFunc;
using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

using Models = std::vector<std::shared_ptr<Model>>;

// Gives a model with real triangles, which the voxel layout can turn into a pack item. A BoxModel
// gets none and ends up parked, as ModelsWithoutAnItemAreParked shows.
std::shared_ptr<graph::MeshModel> meshBox(const Vector3& lo, const Vector3& hi)
{
    return std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
}

// The model's box once its full transform is replaced by m.
AABB placedBox(const std::shared_ptr<Model>& model, const Matrix4& m)
{
    // A mesh model is measured from its raw vertices under m, so the result does not depend on
    // where the model stands now. makeLayout's matrices are meant the same way: they replace the
    // transform.
    if (auto mesh = PublicFunc::modelToMeshModel(model)) {
        return PublicFunc::calcAABB(mesh->getModelMesh()->m_vertices, m);
    }
    return PublicFunc::transformBox(m, model->allAABB());
}

// Several closed boxes in one mesh.
std::shared_ptr<zrmesh::Mesh> boxes(const std::vector<std::pair<Vector3, Vector3>>& parts)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("parts");
    for (const auto& part : parts) {
        auto b = testmesh::box(part.first, part.second);
        // Read before the vertices are appended, because the indices of a part count from its own
        // first vertex. If the parts before hold 8 vertices, index 0 of the next part becomes 8.
        const uint32_t base = uint32_t(mesh->m_vertices.size());
        mesh->m_vertices.insert(mesh->m_vertices.end(), b->m_vertices.begin(), b->m_vertices.end());
        for (uint32_t i : b->m_indices) {
            mesh->m_indices.push_back(base + i);
        }
    }
    testmesh::finish(*mesh);
    return mesh;
}

// Collects the reported percentages. record is static so that it can be passed as a plain function
// pointer; it finds its object through user, which must point to a Percent that outlives the
// calls.
struct Percent {
    std::vector<int> seen;
    static void record(int p, void* user) { static_cast<Percent*>(user)->seen.push_back(p); }
};

} // namespace

TEST(VoxelLayout, MinimalBoxSearch)
{
    ModelLayout layout(200, 150, 100);
    AABB box;
    auto small = meshBox(Vector3(3, 4, 0), Vector3(12, 13, 5));
    // The sides of 9 are below the limit of 10 passed in, so no turn comes back, yet box is still
    // filled for the next check.
    EXPECT_EQ(layout.rotModel2MinBox(small, nullptr, box, 10.0f), Matrix4::identity) << "9 x 9 mm is not searched";
    EXPECT_NEAR(box.getSize().x, 9.0f, 1e-4f);

    // A 20 x 5 mm rectangle standing at 30 degrees is turned back.
    auto mesh = testmesh::box(Vector3(-10, -2.5f, 0), Vector3(10, 2.5f, 4));
    zrmesh::Matrix3 turn;
    turn.fromAngleAxis(Vector3(0, 0, 1), 30.0f * zrmesh::Math::deg2Rad);
    // The tilt goes into the vertices and not into the model's transform, so the search has to
    // find it from the shape. Unturned, the box would be about 19.8 x 14.3 mm, or 284 square mm.
    for (Vector3& v : mesh->m_vertices) {
        v = turn * v;
    }
    testmesh::finish(*mesh);
    auto tilted = std::make_shared<graph::MeshModel>(mesh);
    const Matrix4 r = layout.rotModel2MinBox(tilted, nullptr, box, 10.0f);
    EXPECT_FALSE(r == Matrix4::identity);
    // The area is compared and not the sides, since 20 x 5 and 5 x 20 are equally small results.
    EXPECT_NEAR(box.getSize().x * box.getSize().y, 100.0f, 1.0f);
    EXPECT_NEAR(box.getSize().z, 4.0f, 1e-4f);
}

TEST(VoxelLayout, OneModelIsCentred)
{
    ModelLayout layout(100, 80, 50);
    auto cube = meshBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    // A start position that must cancel out, because the resulting matrix replaces this
    // translation.
    cube->translate(Vector3(37, -12, 4));
    std::vector<Matrix4> out;
    layout.makeLayout(out, Models{cube}, graph::LAYOUT_3D, 1.0f, 0.0f, nullptr, nullptr);
    ASSERT_EQ(out.size(), 1u);
    const AABB b = placedBox(cube, out[0]);
    // The centre may be off by up to the 1 mm spacing passed in, since models are placed by whole
    // cells.
    EXPECT_NEAR(b.getCenter().x, 0.0f, 1.0f);
    EXPECT_NEAR(b.getCenter().y, 0.0f, 1.0f);
    EXPECT_NEAR(b.min.z, 0.0f, 1e-4f);
    EXPECT_NEAR(b.getSize().x, 10.0f, 1e-3f);
}

TEST(VoxelLayout, ModelsWithoutAnItemAreParked)
{
    ModelLayout layout(100, 80, 50);
    const Models models{std::make_shared<testmodel::BoxModel>(Vector3(5, 5, 5), Vector3(25, 15, 12)),
                        std::make_shared<testmodel::BoxModel>(Vector3(-30, 0, -3), Vector3(-20, 8, 7))};
    std::vector<Matrix4> out;
    layout.makeLayout(out, models, graph::LAYOUT_3D, 1.0f, 0.0f, nullptr, nullptr);
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < models.size(); ++i) {
        const AABB b = placedBox(models[i], out[i]);
        // Parked means beside the platform: its left edge is at -100 / 2 = -50, and the box ends
        // 10 further left. In y it starts at the front edge, -80 / 2 = -40. Both models get the
        // same corner, so parked models can overlap.
        EXPECT_NEAR(b.max.x, -50.0f - 10.0f, 1e-4f) << i;
        EXPECT_NEAR(b.min.y, -40.0f, 1e-4f) << i;
        EXPECT_NEAR(b.min.z, 0.0f, 1e-4f) << i;
    }
}

// Output j belongs to input j although the work runs on the height order;
// every model lands on the platform, a spacing from the others.
TEST(VoxelLayout, OutputInInputOrderAndSpacing)
{
    for (float space : {1.0f, 2.0f}) {
        ModelLayout layout(120, 100, 60);
        // The heights 5, 20, 10 and 7 sort to the input indices 1, 2, 3, 0. No model keeps its
        // index, so matrices returned in working order would put each one into a place meant for
        // another.
        const Models models{meshBox(Vector3(0, 0, 0), Vector3(12, 8, 5)), meshBox(Vector3(0, 0, 0), Vector3(6, 9, 20)),
                            meshBox(Vector3(0, 0, 0), Vector3(15, 15, 10)), meshBox(Vector3(0, 0, 0), Vector3(7, 7, 7))};
        std::vector<Matrix4> out;
        Percent percent;
        layout.makeLayout(out, models, graph::LAYOUT_3D, space, 2.0f, &Percent::record, &percent);
        ASSERT_EQ(out.size(), models.size());
        std::vector<AABB> placed;
        for (size_t i = 0; i < models.size(); ++i) {
            placed.push_back(placedBox(models[i], out[i]));
            const AABB& b = placed.back();
            EXPECT_NEAR(b.min.z, 0.0f, 1e-4f);
            EXPECT_NEAR(b.getSize().z, models[i]->allAABB().getSize().z, 1e-3f) << "laid out standing";
            EXPECT_GE(b.min.x, -60.0f + 2.0f - 1e-3f);
            EXPECT_LE(b.max.x, 60.0f - 2.0f + 1e-3f);
            EXPECT_GE(b.min.y, -50.0f + 2.0f - 1e-3f);
            EXPECT_LE(b.max.y, 50.0f - 2.0f + 1e-3f);
        }
        for (size_t a = 0; a < placed.size(); ++a) {
            for (size_t c = a + 1; c < placed.size(); ++c) {
                // The distance between two boxes seen from above: the larger of the x and y
                // separations, negative when they overlap. Boxes at x 0..12 and 13..19 are 1 apart
                // whatever their y. Height is left out because all models stand on the platform.
                const float gap = std::max(std::max(placed[a].min.x - placed[c].max.x, placed[c].min.x - placed[a].max.x),
                                           std::max(placed[a].min.y - placed[c].max.y, placed[c].min.y - placed[a].max.y));
                EXPECT_GE(gap, space - 1e-3f) << a << " " << c;
            }
        }
        ASSERT_FALSE(percent.seen.empty());
        EXPECT_EQ(percent.seen.back(), 100);
    }
}

TEST(VoxelLayout, ProgressInPercent)
{
    ModelLayout layout(100, 80, 50);
    Percent percent;
    // Filled with zero matrices, which no layout would produce, so that a write by makeLayout
    // would show.
    std::vector<Matrix4> out(2, Matrix4::zero);
    layout.makeLayout(out, Models{}, graph::LAYOUT_3D, 1.0f, 0.0f, &Percent::record, &percent);
    EXPECT_EQ(out, std::vector<Matrix4>(2, Matrix4::zero)) << "an empty list leaves the output alone";
    packing3D::packProgress_t p;
    p.progress = 0.257f;
    // The layout itself is the user pointer here, and it passes the value on to the callback it
    // was given in makeLayout, even though that call had no models. 0.257 is 25.7 percent and is
    // cut to 25, not rounded.
    graph::percentCB(p, &layout);
    // A null layout is ignored. The single entry expected below also shows that the empty run
    // reported nothing.
    graph::percentCB(p, nullptr);
    EXPECT_EQ(percent.seen, std::vector<int>{25});
}

// The grid's cell box exceeds the model by the rounding to whole cells; a
// turn moves that excess to the other side, and the model must still lie
// in its own set cells.
TEST(VoxelLayout, TurnedModelStaysInItsCells)
{
    const float v = 1.0f;
    // Two blocks with a slot between; 20.6 mm in y leave 0.4 mm of the last
    // cell row empty, and the first block's top face ends 0.3 mm short of
    // the empty row 4.
    auto u = std::make_shared<graph::MeshModel>(
        boxes({{Vector3(0, 0, 0), Vector3(3, 3.7f, 5)}, {Vector3(0, 6, 0), Vector3(3, 20.6f, 5)}}));
    for (int angle : {90, 180, 270}) {
        // With a platform of no size and zero offsets the resulting matrix leads into the item's
        // own grid, so a coordinate divided by v is directly a cell index.
        ModelLayout layout(0, 0, 0);
        graph::DatPackingPara para;
        para.voxelSize = v;
        std::vector<std::shared_ptr<packing3D::PackItem>> items;
        layout.getPackItems(items, Models{u}, para, Vector3::zero);
        ASSERT_EQ(items.size(), 1u);
        packing3D::PackItem& item = *items[0];
        ASSERT_TRUE(item.rotate(packing3D::Voxel::ROT_Z, angle, 1000, 1000, 1000));
        packing3D::packResult_t r;
        // No packing is run: the item's rotation alone serves as the pack result, which isolates
        // the step from turned grid to model matrix.
        std::copy(item.totalRotMatrix.ptr(), item.totalRotMatrix.ptr() + 16, r.matrix);
        std::unordered_map<const Model*, Matrix4> map;
        layout.setModelResultMatrix(Models{u}, map, {r}, para, Vector3::zero, Vector3::zero);
        const Matrix4 m = map.at(u.get());
        for (const Vector3& vertex : u->getModelMesh()->m_vertices) {
            const Vector3 w = m * vertex;
            bool inSetCell = false;
            // A vertex often lies exactly on a cell border, where rounding decides the side.
            // Looking 0.001 to both sides accepts either cell: x = 3 tries cells 2 and 3, and one
            // set cell is enough.
            for (float dx : {-1e-3f, 1e-3f}) {
                for (float dy : {-1e-3f, 1e-3f}) {
                    const int x = int(std::floor((w.x + dx) / v)), y = int(std::floor((w.y + dy) / v));
                    // The top face lies on the upper border of the last layer, so its index is
                    // pulled back by one: in a grid 5 layers high, z = 5 gives layer 4.
                    const int z = std::min(item.sizeZ - 1, int(std::floor(w.z / v)));
                    if (x >= 0 && y >= 0 && z >= 0 && x < item.sizeX && y < item.sizeY) {
                        inSetCell = inSetCell || item.isSet(item.indexOf(x, y, z));
                    }
                }
            }
            EXPECT_TRUE(inSetCell) << angle << ": " << w.x << " " << w.y << " " << w.z;
        }
    }
}

namespace {

// Lifts the model and stands it on 1 mm square posts under the given
// points (x, y of its own box), on a rectangle raft when asked.
void standOnSupports(const std::shared_ptr<graph::MeshModel>& model, float lift,
                     const std::vector<std::pair<float, float>>& feet, bool raft)
{
    // The lift comes first, as the posts below are placed for the lifted model.
    model->translate(Vector3(0, 0, lift));
    // Posts start on top of the raft, whose 0.5 is also passed to makeRaft. With a lift of 3 on a
    // raft the post is scaled to 3 + 0.5 - 0.5 = 3 and spans z 0.5 to 3.5; with a lift of 2 and no
    // raft it spans 0 to 2.5.
    const float bottom = raft ? 0.5f : 0.0f;
    auto cube = zrmesh::Simple3DObject::makeCube(1.0f);
    for (const auto& foot : feet) {
        support::MeshTypeInfo post;
        post.type = support::MESH_POST;
        post.mesh = cube;
        // Up into the model by half a millimetre.
        post.matrix = graph::translationMatrix(Vector3(foot.first, foot.second, bottom)) *
                      graph::scaleMatrix(Vector3(1, 1, lift + 0.5f - bottom));
        auto s = std::make_shared<graph::Support>();
        s->convertMeshInfo({post});
        s->setParentModel(model);
        model->addSupport(s);
    }
    // Built last, when the model handed to makeRaft already carries its posts.
    if (raft) {
        auto plate = std::make_shared<graph::SupportRaft>();
        plate->makeRaft(graph::RAFT_RECTANGLE, model, 1.0f, 0.5f);
        model->setSupportRaft(plate);
    }
}

// Points on every triangle of the mesh under m, at most about 1 mm apart.
void samplePoints(const zrmesh::Mesh& mesh, const Matrix4& m, std::vector<Vector3>& out)
{
    // Written as t + 2 < size so that an empty index list ends the loop at once; size - 2 would
    // wrap around.
    for (size_t t = 0; t + 2 < mesh.m_indices.size(); t += 3) {
        const Vector3 a = m * mesh.m_vertices[mesh.m_indices[t]], b = m * mesh.m_vertices[mesh.m_indices[t + 1]],
                      c = m * mesh.m_vertices[mesh.m_indices[t + 2]];
        const float edge = std::max({(b - a).length(), (c - b).length(), (a - c).length()});
        // At least one step, so that a triangle shrunk to a point does not divide by zero. A
        // longest edge of 2.5 gives 3 steps of at most 0.84.
        const int n = std::max(1, int(std::ceil(edge)));
        for (int i = 0; i <= n; ++i) {
            // Keeping i + j within n stays inside the triangle: 3 steps give 10 points, corners
            // and edges included.
            for (int j = 0; i + j <= n; ++j) {
                out.push_back(a + (b - a) * (float(i) / n) + (c - a) * (float(j) / n));
            }
        }
    }
}

// The model with its supports and raft once its transform becomes m.
std::vector<Vector3> placedPoints(const std::shared_ptr<graph::MeshModel>& model, const Matrix4& m)
{
    std::vector<Vector3> points;
    samplePoints(*model->getModelMesh(), m, points);
    // Support pieces are given where they stand now, so the model's present transform is undone
    // before m is applied. A post foot at z 0 under a model lifted by 3 is at -3 for the mesh, and
    // m has to raise it back to the platform.
    const Matrix4 follow = m * model->fullTransformedMatrix().inverse();
    zrmesh::PlacedMeshList pieces;
    model->getSupportInfo(pieces);
    for (const zrmesh::PlacedMesh& piece : pieces) {
        samplePoints(*piece.first, follow * piece.second, points);
    }
    return points;
}

} // namespace

// Arches and dies on posts and rafts: every model with its supports stands
// on the platform inside the margin, and no two come closer than one cell
// in every axis (their cells have an empty one between).
TEST(VoxelLayout, ModelsWithSupportsKeepTheSpacing)
{
    const float w = 150, d = 110, margin = 2;
    for (float space : {1.0f, 0.3f}) {
        std::vector<std::shared_ptr<graph::MeshModel>> models;
        auto archOn = [&](float lift, bool raft) {
            auto a = std::make_shared<graph::MeshModel>(testmesh::arch());
            std::vector<std::pair<float, float>> feet;
            // Seven feet along a half ellipse, from (25, 0) over (0, 20) to (-25, 0).
            for (int k = 0; k <= 6; ++k) {
                const float t = 3.14159265f * float(k) / 6.0f;
                feet.emplace_back(25.0f * std::cos(t), 20.0f * std::sin(t));
            }
            standOnSupports(a, lift, feet, raft);
            models.push_back(a);
        };
        archOn(3.0f, true);
        archOn(2.0f, false);
        for (int k = 0; k < 4; ++k) {
            auto die = std::make_shared<graph::MeshModel>(testmesh::sphere(4.0f, 16, 8, Vector3(0, 0, 4)));
            die->translate(Vector3(10.0f * float(k), -30.0f, 0));
            // Dice 0 and 2 get a post, and die 0 also a raft; dice 1 and 3 stand bare. The foot
            // repeats the die's translation, because post positions are not relative to the model.
            if (k % 2 == 0) {
                standOnSupports(die, 2.0f, {{10.0f * float(k), -30.0f}}, k == 0);
            }
            models.push_back(die);
        }
        const Models input(models.begin(), models.end());
        ModelLayout layout(w, d, 100);
        std::vector<Matrix4> out;
        layout.makeLayout(out, input, graph::LAYOUT_3D, space, margin, nullptr, nullptr);
        ASSERT_EQ(out.size(), models.size());

        // Points bucketed by cell; neighbours are looked up in the 27 around.
        struct Key {
            int x, y, z;
            bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
        };
        struct Hash {
            size_t operator()(const Key& k) const
            {
                // Cell indices can be negative. The cast to unsigned makes the products wrap in a
                // defined way, where signed ones could overflow.
                return size_t(uint32_t(k.x) * 73856093u ^ uint32_t(k.y) * 19349663u ^ uint32_t(k.z) * 83492791u);
            }
        };
        std::unordered_map<Key, std::vector<std::pair<size_t, Vector3>>, Hash> cells;
        auto keyOf = [&](const Vector3& p) {
            // Rounds down, not towards zero: truncation would put -0.5 and 0.5 into the same cell
            // and make it twice as wide.
            return Key{int(std::floor(p.x / space)), int(std::floor(p.y / space)), int(std::floor(p.z / space))};
        };
        for (size_t i = 0; i < models.size(); ++i) {
            const std::vector<Vector3> points = placedPoints(models[i], out[i]);
            float low = 1e30f;
            for (const Vector3& p : points) {
                low = std::min(low, p.z);
                EXPECT_GE(p.x, -w / 2 + margin - 1e-3f) << space << " model " << i;
                EXPECT_LE(p.x, w / 2 - margin + 1e-3f) << space << " model " << i;
                EXPECT_GE(p.y, -d / 2 + margin - 1e-3f) << space << " model " << i;
                EXPECT_LE(p.y, d / 2 - margin + 1e-3f) << space << " model " << i;
                cells[keyOf(p)].emplace_back(i, p);
            }
            // The lowest point includes posts and raft, so it is their underside that must touch
            // the platform, not the lifted model.
            EXPECT_NEAR(low, 0.0f, 1e-3f) << space << " model " << i << " stands on the platform";
        }
        float closest = 1e30f;
        // Two points closer than space in all three axes differ by at most one in each cell index,
        // so the 27 cells find every pair that could fail. Pairs farther apart may be missed
        // without harm.
        for (const auto& cell : cells) {
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dz = -1; dz <= 1; ++dz) {
                        // Looked up with find, since operator[] would insert empty cells into the
                        // map while it is being walked.
                        const auto other = cells.find(Key{cell.first.x + dx, cell.first.y + dy, cell.first.z + dz});
                        if (other == cells.end()) {
                            continue;
                        }
                        for (const auto& p : cell.second) {
                            for (const auto& q : other->second) {
                                if (p.first != q.first) {
                                    const Vector3 g = p.second - q.second;
                                    // The largest axis difference counts, so separation in one
                                    // axis is enough: (0.2, 1.1, 0) is 1.1 apart and passes for a
                                    // spacing of 1.
                                    closest = std::min(
                                        closest, std::max({std::fabs(g.x), std::fabs(g.y), std::fabs(g.z)}));
                                }
                            }
                        }
                    }
                }
            }
        }
        EXPECT_GE(closest, space - 1e-3f) << space;
    }
}
