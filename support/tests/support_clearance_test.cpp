#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <zrmesh/MeshLoader.h>

#include "AutoSupportFixtures.h"
#include "ClearanceCheck.h"
#include "ModelSliceData.h"
#include "PostFixtures.h"
#include "Singleton.h"
#include "support/SupportGenerator.h"

using fixtures::makeBox;
using fixtures::translation;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

// Square pyramid standing on its apex at (x, 0, apex), 3 mm across 3 mm
// above it: its sides are steep, so only the apex gets a support point.
std::shared_ptr<zrmesh::Mesh> pyramid(float x, float apex)
{
    return fixtures::outward(fixtures::makeMesh({{x, 0, apex},
                                                 {x - 1.5f, -1.5f, apex + 3},
                                                 {x + 1.5f, -1.5f, apex + 3},
                                                 {x + 1.5f, 1.5f, apex + 3},
                                                 {x - 1.5f, 1.5f, apex + 3}},
                                                {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4}));
}

std::shared_ptr<zrmesh::Mesh> merged(std::initializer_list<std::shared_ptr<zrmesh::Mesh>> parts)
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    for (const auto& part : parts) mesh->mergeMesh(*part);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

Matrix4 rotationY(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return Matrix4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

// Trees and cross links on, as the program asks for them.
SupportParam request(bool exterior)
{
    SupportParam p = fixtures::programRequest();
    p.exteriorSupport = exterior;
    p.yConnection = true;
    p.linkPosts = true;
    return p;
}

// The supports of every model of the request, in one list.
struct Generated {
    std::vector<SupportStructurePtr> supports;
    ~Generated() { fixtures::releaseStructures(supports); }

    size_t onModel() const
    {
        size_t n = 0;
        for (const SupportStructurePtr& s : supports) n += s->data.bottomOnModel ? 1 : 0;
        return n;
    }
};

void generate(Generated& g, const ModelInfo& models, const SupportParam& p)
{
    std::vector<int> chosen;
    for (size_t i = 0; i < models.meshes.size(); ++i) chosen.push_back(int(i));
    std::vector<std::vector<SupportStructurePtr>> result;
    SupportGenerator gen;
    gen.clearup();
    ASSERT_EQ(gen.generateSupport(result, chosen, models, p, {}, nullptr, nullptr), 0);
    for (const auto& r : result) g.supports.insert(g.supports.end(), r.begin(), r.end());
}

// No segment of any post, branch or link passes through the model of the
// last request.
void expectClear(const Generated& g, const SupportParam& p, const std::string& scene)
{
    const std::vector<std::string> found =
        fixtures::piercings(g.supports, *Singleton<ModelSliceData>::instance(), p.layerHeight);
    for (size_t i = 0; i < found.size() && i < 10; ++i) ADD_FAILURE() << scene << ": " << found[i];
    EXPECT_TRUE(found.empty()) << scene << ": " << found.size() << " layers inside the model";
}

} // namespace

TEST(SupportClearance, PyramidsOverAThinPlate)
{
    // Three pyramids 4 mm apart; a plate 0.4 mm thick lies 0.9 mm under
    // the lower end of the middle one's tip. That post lands on the plate
    // right under its tip, between two posts on the platform that could
    // carry a fork.
    auto mesh = merged({pyramid(-4, 15), pyramid(0, 15), pyramid(4, 15), makeBox({-1, -1, 11.8f}, {1, 1, 12.2f})});
    for (bool exterior : {false, true}) {
        const SupportParam p = request(exterior);
        Generated g;
        generate(g, fixtures::modelsOf(mesh), p);
        ASSERT_FALSE(g.supports.empty());
        expectClear(g, p, exterior ? "exterior only" : "anywhere");
        size_t middle = 0;
        for (const SupportStructurePtr& s : g.supports) {
            const std::vector<Vector3>& pts = s->data.points;
            if (!s->data.hasTop || std::fabs(pts[0].x) > 1e-4f || std::fabs(pts[0].y) > 1e-4f) continue;
            ++middle;
            // It stays as it was built, standing on the plate's top layer
            // (the foot half a layer into it).
            EXPECT_TRUE(s->data.hasBottom);
            EXPECT_TRUE(s->data.bottomOnModel);
            EXPECT_EQ(pts.size(), 3u);
            EXPECT_NEAR(pts.back().z, 12.05f, 1e-3f);
        }
        // Exterior only, a post standing on the model is not wanted.
        EXPECT_EQ(middle, exterior ? 0u : 1u);
    }
    SupportGenerator().clearup();
}

TEST(SupportClearance, StackedSlabs)
{
    // A slab 1 mm above another, reaching 6 mm beyond it: the tips under
    // the upper slab are longer than the gap.
    auto mesh = merged({makeBox({0, 0, 5}, {10, 10, 6}), makeBox({-6, 0, 7}, {10, 10, 8})});
    for (bool exterior : {false, true}) {
        const SupportParam p = request(exterior);
        Generated g;
        generate(g, fixtures::modelsOf(mesh), p);
        ASSERT_GT(g.supports.size(), 10u);
        expectClear(g, p, exterior ? "exterior only" : "anywhere");
        if (exterior) {
            EXPECT_EQ(g.onModel(), 0u);
            continue;
        }
        // Those over the lower slab stand on its top layer, their tips
        // shortened.
        size_t between = 0;
        for (const SupportStructurePtr& s : g.supports) {
            const std::vector<Vector3>& pts = s->data.points;
            if (!s->data.bottomOnModel || pts[0].z < 7.0f) continue;
            ++between;
            EXPECT_NEAR(pts.back().z, 5.85f, 1e-3f);
            EXPECT_GT(pts[1].z, 6.0f);
        }
        EXPECT_GT(between, 3u);
    }
    SupportGenerator().clearup();
}

TEST(SupportClearance, SampleArchScan)
{
    auto arch = zrmesh::MeshLoader::loadMesh(SV_SAMPLES_DIR "/arch.stl", nullptr, nullptr);
    ASSERT_TRUE(arch);
    struct Scene {
        const char* name;
        ModelInfo models;
    };
    auto two = [&](float gap, float tilt) {
        ModelInfo m = fixtures::modelsOf(arch, translation(0, 0, 5));
        // The arch is 14 mm high: the second one hangs gap above the first.
        m.meshes.push_back({arch, translation(0, 0, 19 + gap) * fixtures::rotationX(tilt), zrmesh::AABB()});
        return m;
    };
    const std::vector<Scene> scenes{
        // On its side, tilted: one leg over the other, posts on the model.
        {"on its side", fixtures::modelsOf(arch, translation(0, 0, 30) * fixtures::rotationX(0.3f) * rotationY(1.4f))},
        {"0.7 mm over another", two(0.7f, 0.0f)},
        {"1.7 mm over another, tilted", two(1.7f, 0.2f)},
    };
    for (const Scene& scene : scenes) {
        const SupportParam p = request(false);
        Generated g;
        generate(g, scene.models, p);
        EXPECT_GT(g.supports.size(), 100u) << scene.name;
        EXPECT_GT(g.onModel(), 5u) << scene.name;
        expectClear(g, p, scene.name);
    }
    SupportGenerator().clearup();
}
