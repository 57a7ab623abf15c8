/*
 * Generates supports with branches and links switched on for two scenes, then checks rules that
 * must hold for whatever layout comes out, instead of exact coordinates. Each test builds a mesh,
 * passes it through generate, and hands the result to checkProperties, which tests branches and
 * links against the sliced model and then follows each tipped post down to something that carries
 * it. The slices come from the shared ModelSliceData singleton, so a result has to be checked
 * before the next generation or clearup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "AutoSupportFixtures.h"
#include "ModelSliceData.h"
#include "PostFixtures.h"
#include "Singleton.h"
#include "support/SupportGenerator.h"

using zrmesh::Vector3;
using namespace support;

namespace {

bool samePoint(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// A branch is a post without a tip: two points from a fork down to a joint.
bool isBranch(const SupportStructure& s) { return s.type == STRUCTURE_POST && !s.data.hasTop; }

struct Generated {
    std::vector<SupportStructurePtr> supports;
    float layerHeight = 0.1f;
    ~Generated() { fixtures::releaseStructures(supports); }
};

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only return from a void
// function. A failed run therefore carries on, which is why an empty result is handled below.
Generated generate(std::shared_ptr<zrmesh::Mesh> mesh, const zrmesh::Matrix4& m, float space)
{
    SupportParam p = fixtures::programRequest();
    p.space = space;
    p.exteriorSupport = false;
    p.yConnection = true;
    p.linkPosts = true;
    std::vector<std::vector<SupportStructurePtr>> result;
    SupportGenerator gen;
    gen.clearup();
    EXPECT_EQ(gen.generateSupport(result, {0}, fixtures::modelsOf(mesh, m), p, {}, nullptr, nullptr), 0);
    Generated g;
    g.supports = result.empty() ? std::vector<SupportStructurePtr>() : result[0];
    g.layerHeight = p.layerHeight;
    return g;
}

// Adds to the caller's counters without resetting them, so one test can total several runs.
void checkProperties(const Generated& g, size_t& branches, size_t& links)
{
    const ModelSliceData& store = *Singleton<ModelSliceData>::instance();
    const float h = g.layerHeight;
    int id = 0;
    for (const SupportStructurePtr& s : g.supports) {
        if (s->type != STRUCTURE_LINK && !isBranch(*s)) continue;
        (s->type == STRUCTURE_LINK ? links : branches) += 1;
        ASSERT_EQ(s->data.points.size(), 2u);
        if (s->type == STRUCTURE_LINK) {
            // Joined to the two posts it braces, both in the result.
            ASSERT_EQ(s->connections.size(), 2u);
            for (const SupportStructurePtr& p : s->connections) {
                EXPECT_EQ(p->type, STRUCTURE_POST);
                EXPECT_TRUE(p->data.hasTop);
                EXPECT_NE(std::find(p->connections.begin(), p->connections.end(), s), p->connections.end());
            }
        }
        const Vector3 a = s->data.points[0], b = s->data.points[1];
        // Rounded, not truncated: a quotient of 161.9999 has to give layer 162, not 161.
        const int top = int(std::lround(a.z / h)), bottom = int(std::lround(b.z / h));
        // No layer of the straight line, its ends included, is inside the
        // model.
        for (int z = std::min(top, bottom); z <= std::max(top, bottom); ++z) {
            // Share of the way from a to b: with top 162 and bottom 132, layer 147 gives -15 / -30
            // = 0.5. A level piece would divide by zero, so it takes t = 0.
            const float t = top == bottom ? 0.0f : float(z - top) / float(bottom - top);
            const Vector3 q = a + (b - a) * t;
            EXPECT_FALSE(store.isPointInPolygon(mmToIntPoint(q.x, q.y), z, false, id))
                << (s->type == STRUCTURE_LINK ? "link" : "branch") << " at " << q.x << " " << q.y << " layer " << z;
        }
    }

    // Every tree reaches the platform or the model: a post stands there or
    // ends at a fork whose branches join posts that do.
    std::function<bool(const SupportStructure&, int)> reaches = [&](const SupportStructure& post, int depth) {
        // Forks could lead back to a post already visited; the depth limit ends such a loop and
        // counts it as not reaching.
        if (depth > 16) return false;
        const Vector3& foot = post.data.points.back();
        if (foot.z == 0.0f || post.data.bottomOnModel) return true;
        bool forked = false;
        for (const SupportStructurePtr& br : g.supports) {
            if (!isBranch(*br) || !samePoint(br->data.points[0], foot)) continue;
            forked = true;
            const Vector3& joint = br->data.points[1];
            bool carried = false;
            for (const SupportStructurePtr& other : g.supports) {
                const std::vector<Vector3>& pts = other->data.points;
                // A post cannot carry itself, and pts[1], the lower end of the tip, is read next.
                if (other.get() == &post || !other->data.hasTop || pts.size() < 2) continue;
                if (std::fabs(pts[1].x - joint.x) > 1e-4f || std::fabs(pts[1].y - joint.y) > 1e-4f) continue;
                // The joint has to lie on the trunk, between the tip's lower end and the foot:
                // with those at 18.1 and 0, a joint at 13.2 fits.
                if (joint.z > pts[1].z + 1e-4f || joint.z < pts.back().z - 1e-4f) continue;
                carried = reaches(*other, depth + 1);
                if (carried) break;
            }
            // One uncarried branch fails the whole post, even if its other branches hold.
            if (!carried) return false;
        }
        // Still false when no branch starts at the foot, meaning the post ends in mid-air.
        return forked;
    };
    for (const SupportStructurePtr& s : g.supports) {
        if (s->type != STRUCTURE_POST || !s->data.hasTop) continue;
        EXPECT_TRUE(reaches(*s, 0)) << s->data.points[0].x << " " << s->data.points[0].y;
    }
}

} // namespace

TEST(TreeLinkProperties, RaisedDentalArch)
{
    // Totalled over both spacings, so it is enough for one of them to yield branches or links.
    size_t branches = 0, links = 0;
    for (float space : {2.0f, 3.6f}) {
        Generated g = generate(fixtures::dentalArch(), fixtures::translation(0, 0, 15), space);
        ASSERT_GT(g.supports.size(), 10u);
        checkProperties(g, branches, links);
    }
    EXPECT_GT(branches, 0u);
    EXPECT_GT(links, 0u);
    SupportGenerator().clearup();
}

TEST(TreeLinkProperties, SlabOverAStep)
{
    // An overhanging slab above a lower step: posts on the platform and on
    // the model side by side.
    auto mesh = fixtures::makeBox({0, 0, 0}, {12, 20, 6});
    mesh->mergeMesh(*fixtures::makeBox({0, 0, 6}, {2, 20, 20}));
    // The underside at z = 19 is open from x = 2 to 24: up to x = 12 the step's top at z = 6 lies
    // below it, beyond that the platform.
    mesh->mergeMesh(*fixtures::makeBox({2, 0, 19}, {24, 20, 20}));
    mesh->generateNormal();
    size_t branches = 0, links = 0;
    Generated g = generate(mesh, zrmesh::Matrix4::identity, 3.0f);
    ASSERT_GT(g.supports.size(), 10u);
    checkProperties(g, branches, links);
    EXPECT_GT(branches, 0u);
    EXPECT_GT(links, 0u);
    SupportGenerator().clearup();
}
