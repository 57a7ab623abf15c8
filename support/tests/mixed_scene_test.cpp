#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AutoSupportFixtures.h"
#include "zrmesh/SlcData.h"
#include "support/SupportGenerator.h"

using zrmesh::Vector3;
using namespace support;

namespace {

using Result = std::vector<std::vector<SupportStructurePtr>>;

// Inverted square pyramid around (0, 0): apex at z 4, base 8 x 8 at z 12.
std::shared_ptr<zrmesh::Mesh> pyramidMesh()
{
    return fixtures::outward(fixtures::makeMesh({{0, 0, 4}, {-4, -4, 12}, {4, -4, 12}, {4, 4, 12}, {-4, 4, 12}},
                                                {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4}));
}

// Contour model of 12 mm in layers of 0.1 mm, each layer one centred
// rectangle of the half sizes given for its middle height (none for 0).
std::shared_ptr<zrmesh::slc_data_t> contours(const std::function<std::pair<float, float>(float)>& half)
{
    auto slc = std::make_shared<zrmesh::slc_data_t>();
    slc->layerThickness = 0.1f;
    for (int k = 0; k < 120; ++k) {
        const std::pair<float, float> h = half((float(k) + 0.5f) * 0.1f);
        const float hx = h.first, hy = h.second;
        if (hx > 0.0f) slc->layers.push_back({{{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}}});
        else slc->layers.emplace_back();
    }
    return slc;
}

// A stem 2 x 6 mm up to z 10 under a cap 12 x 6 mm from 10 to 12.
std::shared_ptr<zrmesh::slc_data_t> teeContours()
{
    return contours([](float z) { return z < 10.0f ? std::make_pair(1.0f, 3.0f) : std::make_pair(6.0f, 3.0f); });
}

// The pyramid's own sections.
std::shared_ptr<zrmesh::slc_data_t> pyramidContours()
{
    return contours([](float z) { return std::make_pair((z - 4.0f) / 2.0f, (z - 4.0f) / 2.0f); });
}

// One model of a scene, placed by a translation.
struct Model {
    std::shared_ptr<zrmesh::Mesh> mesh;
    std::shared_ptr<zrmesh::slc_data_t> slc;
    float x = 0, y = 0;
};

Model pyramidAt(float x, float y) { return {pyramidMesh(), nullptr, x, y}; }
Model teeAt(float x, float y) { return {nullptr, teeContours(), x, y}; }

// As the program passes them: the meshes first, then the contour models.
ModelInfo sceneOf(const std::vector<Model>& models)
{
    ModelInfo info;
    for (const Model& m : models)
        if (m.mesh) info.meshes.push_back({m.mesh, fixtures::translation(m.x, m.y, 0), zrmesh::AABB()});
    for (const Model& m : models)
        if (m.slc) {
            SlcInfo slc;
            slc.slc = m.slc;
            slc.matrix = fixtures::translation(m.x, m.y, 0);
            slc.aabb = zrmesh::AABB(Vector3(m.x - 6, m.y - 6, 0), Vector3(m.x + 6, m.y + 6, 12));
            info.slcModels.push_back(slc);
        }
    return info;
}

Result generate(const ModelInfo& models, const std::vector<int>& chosen)
{
    SupportGenerator gen;
    gen.clearup();
    Result result;
    EXPECT_EQ(gen.generateSupport(result, chosen, models, fixtures::programRequest(), {}, nullptr, nullptr), 0);
    gen.clearup();
    return result;
}

std::vector<SupportStructurePtr> alone(const Model& model)
{
    Result result = generate(sceneOf({model}), {0});
    return result.empty() ? std::vector<SupportStructurePtr>() : result[0];
}

void expectSame(const std::vector<SupportStructurePtr>& got, const std::vector<SupportStructurePtr>& want,
                const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->type, want[i]->type) << what << ", support " << i;
        EXPECT_EQ(got[i]->data.points, want[i]->data.points) << what << ", support " << i;
        EXPECT_EQ(got[i]->data.hasTop, want[i]->data.hasTop) << what << ", support " << i;
        EXPECT_EQ(got[i]->data.hasBottom, want[i]->data.hasBottom) << what << ", support " << i;
        EXPECT_EQ(got[i]->data.bottomOnModel, want[i]->data.bottomOnModel) << what << ", support " << i;
    }
}

} // namespace

// Alone, as a mesh or as its own sections, the pyramid stands on one post
// from its apex to the platform.
TEST(MixedScene, PyramidStandsOnOnePostFromItsApex)
{
    for (const Model& pyramid : {pyramidAt(50, 10), Model{nullptr, pyramidContours(), 50, 10}}) {
        const std::vector<SupportStructurePtr> posts = alone(pyramid);
        const char* kind = pyramid.mesh ? "mesh" : "contours";
        ASSERT_EQ(posts.size(), 1u) << kind;
        const SupportData& post = posts[0]->data;
        ASSERT_GE(post.points.size(), 3u) << kind;
        EXPECT_TRUE(post.hasTop) << kind;
        EXPECT_FALSE(post.bottomOnModel) << kind;
        for (const Vector3& p : post.points) {
            EXPECT_NEAR(p.x, 50.0f, 1e-4f) << kind;
            EXPECT_NEAR(p.y, 10.0f, 1e-4f) << kind;
        }
        EXPECT_NEAR(post.points.front().z, 4.05f, 1e-4f) << kind;
        EXPECT_EQ(post.points.back().z, 0.0f) << kind;
    }
}

// Each model of a mixed scene gets the supports it gets alone, whatever
// stands beside it and in whatever order the models are chosen.
TEST(MixedScene, EveryModelGetsTheSupportsItGetsAlone)
{
    const Model pyramid = pyramidAt(50, 10);
    const Model arch{fixtures::dentalArch(), nullptr, -40, 60};
    const Model prism{fixtures::ridgePrism(), nullptr, 70, 40};
    const Model pyramidSections{nullptr, pyramidContours(), 80, 70};
    struct Case {
        const char* name;
        std::vector<Model> models;
        std::vector<int> chosen;
    };
    const std::vector<Case> cases{
        {"tee to the pyramid's left", {pyramid, teeAt(15, 15)}, {0, 1}},
        {"tee to the pyramid's right", {pyramid, teeAt(85, 10)}, {0, 1}},
        {"tee chosen first", {pyramid, teeAt(15, 15)}, {1, 0}},
        {"pyramid chosen beside a tee", {pyramid, teeAt(15, 15)}, {0}},
        {"tee chosen beside the pyramid", {pyramid, teeAt(15, 15)}, {1}},
        {"pyramid between two tees", {pyramid, teeAt(15, 15), teeAt(85, 10)}, {0, 1, 2}},
        {"prism before the pyramid, tee last", {prism, pyramid, teeAt(15, 15)}, {2, 1, 0}},
        {"two meshes", {pyramid, prism}, {0, 1}},
        {"pyramid beside its own sections", {pyramid, pyramidSections}, {1, 0}},
        {"sample arch beside a tee", {arch, teeAt(15, 15)}, {0, 1}},
    };
    // The tee stands on four posts under the ends of its cap.
    ASSERT_EQ(alone(teeAt(15, 15)).size(), 4u);
    for (const Case& c : cases) {
        const ModelInfo scene = sceneOf(c.models);
        const Result result = generate(scene, c.chosen);
        ASSERT_EQ(result.size(), c.chosen.size()) << c.name;
        // The generator's model order: the meshes, then the contour models.
        std::vector<const Model*> order;
        for (const Model& m : c.models)
            if (m.mesh) order.push_back(&m);
        for (const Model& m : c.models)
            if (m.slc) order.push_back(&m);
        for (size_t i = 0; i < c.chosen.size(); ++i) {
            const std::string what = std::string(c.name) + ", model " + std::to_string(c.chosen[i]);
            EXPECT_FALSE(result[i].empty()) << what;
            expectSame(result[i], alone(*order[size_t(c.chosen[i])]), what);
        }
    }
}
