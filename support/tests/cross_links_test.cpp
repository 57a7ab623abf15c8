/*
 * Checks how SupportLink joins finished posts with slanted links: which posts pair up, at which
 * layers the link ends sit, and when a link is left out. The tests build posts by hand, run
 * linkSupports or one of its inner steps, and compare the links with values worked out from a 0.6
 * mm post, 3.6 mm spacing and 0.1 mm layers. Plan positions are integers at 10000 units per mm,
 * while heights are layer numbers. Posts and links hold shared pointers to each other, so a test
 * that links posts must release them before it ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PostFixtures.h"
#include "SupportLink.h"

using fixtures::BoxStore;
using fixtures::farStore;
using fixtures::layersOf;
using namespace support;

namespace {

// With exteriorSupport off, posts standing on the model may be linked too; the expected numbers
// below hold for the default post size.
SupportParam request(float postSize = 0.6f)
{
    SupportParam p = fixtures::programRequest();
    p.exteriorSupport = false;
    p.structureParam.postSize = postSize;
    return p;
}

// A finished post on the platform: tip end 10 layers below the top, a base
// of 4 layers.
PathNodePtr platformPost(double x, double y = 0.0, int top = 300)
{
    return std::make_shared<PathNode>(fixtures::post(x, y, {top, top - 10, 4, 0}, true));
}

// The store goes in by address, so a caller passing its own must keep it alive while the link is
// in use.
SupportLink linker(const SupportParam& p = request(), ModelSliceData& store = farStore().store)
{
    SupportLink link;
    link.init(&store, p);
    return link;
}

// Keeps the order of the input, which the zigzag test needs to work out each link's layers from
// its index.
std::vector<PathNodePtr> linksOf(const std::vector<PathNodePtr>& out)
{
    std::vector<PathNodePtr> links;
    for (const PathNodePtr& n : out)
        if (n->supportStructureType() == STRUCTURE_LINK) links.push_back(n);
    return links;
}

// Releases the reference cycles of a linking result.
void release(const std::vector<PathNodePtr>& nodes) { ConnectionRelease done{&nodes}; }

} // namespace

TEST(CrossLinks, DistancesAndLayersFromThePostSizeAndSpacing)
{
    SupportLink link = linker();
    // Post size 0.6 mm, spacing 3.6 mm, layers of 0.1 mm.
    EXPECT_EQ(link.minLinkDist, 7500.0f);
    EXPECT_EQ(link.maxLinkDist, 54000.0f);
    // 3.5 x 3.6 mm is 12.6 mm, or 126000 units; the shorter reach above is 1.5 x 3.6 = 5.4 mm.
    EXPECT_EQ(link.maxLoneLinkDist, 126000.0f);
    EXPECT_EQ(link.idealLinkDist, 18000.0f);
    EXPECT_EQ(link.linkDistRange, 36000.0f);
    // A 0.1 mm layer is 1000 units, so 30000 units of distance at 45 degrees make a rise of 30
    // layers.
    EXPECT_EQ(link.layerUnits, 1000);
    EXPECT_EQ(link.minRise, 18);
    EXPECT_EQ(link.tallLayers, 30);
    EXPECT_EQ(link.postLayers, 6);
    EXPECT_EQ(link.clearLayers, 6);
    EXPECT_FALSE(link.exteriorOnly);
}

TEST(CrossLinks, TwoPostsThreeMillimetresApartZigzag)
{
    std::vector<PathNodePtr> posts{platformPost(0), platformPost(3)};
    std::vector<PathNodePtr> out;
    linker().linkSupports(posts, out);
    std::vector<PathNodePtr> links = linksOf(out);
    // Rise 30 layers for 3 mm at 45 degrees; ends step by 60 on each post.
    ASSERT_EQ(links.size(), 8u);
    // The links come first, then the posts in the order they were given.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[8], posts[0]);
    EXPECT_EQ(out[9], posts[1]);
    for (size_t i = 0; i < links.size(); ++i) {
        const PathNode& l = *links[i];
        // The upper end alternates between the posts.
        const double upperX = i % 2 ? 3.0 : 0.0;
        EXPECT_EQ(l.points[0].point, mmToIntPoint(upperX, 0)) << i;
        EXPECT_EQ(l.points[1].point, mmToIntPoint(3.0 - upperX, 0)) << i;
        // Link 0 runs from layer 55 on the first post down to 25 on the second, link 1 from 85 on
        // the second down to 55 on the first, so neighbouring links share an end. The last one
        // tops out at 55 + 7 x 30 = 265; the next would reach 295, above the tip end at 290.
        EXPECT_EQ(l.points[0].layer, 55 + 30 * int(i)) << i;
        EXPECT_EQ(l.points[1].layer, 25 + 30 * int(i)) << i;
        EXPECT_FALSE(l.hasTop);
        EXPECT_FALSE(l.hasBottom);
        ASSERT_EQ(l.connections().size(), 2u);
        // Connections follow the order of the points: the post at the upper end first.
        EXPECT_EQ(l.connections()[0], posts[i % 2]);
        EXPECT_EQ(l.connections()[1], posts[1 - i % 2]);
    }
    EXPECT_EQ(posts[0]->connections().size(), 8u);
    // The posts outlive this link, so it can only expire if the release also drops what the posts
    // hold of it.
    std::weak_ptr<PathNode> watch = links[0];
    release(out);
    out.clear();
    links.clear();
    EXPECT_TRUE(watch.expired());
}

// Both limits count as within reach: 12.6 mm is exactly maxLoneLinkDist and 5.4 mm exactly
// maxLinkDist. 0.7 mm falls short of the 0.75 mm minimum.
TEST(CrossLinks, ReachOfAPairAndOfALonePost)
{
    struct Case {
        double distance;
        bool linked;
    };
    // Two posts are both lonely: they reach 3.5 x spacing.
    for (const Case& c : {Case{0.7, false}, Case{0.8, true}, Case{5.4, true}, Case{12.6, true}, Case{12.7, false}}) {
        std::vector<PathNodePtr> posts{platformPost(0), platformPost(c.distance)};
        std::vector<PathNodePtr> out;
        linker().linkSupports(posts, out);
        EXPECT_EQ(!linksOf(out).empty(), c.linked) << c.distance;
        release(out);
    }
    // With a partner within 1.5 x spacing a post looks no further.
    for (double gap : {5.4, 6.0}) {
        // For the third post a gap of 6.0 leaves nobody within 5.4 mm, so its reach grows to 12.6
        // mm and takes in the posts 6 and 9 mm away.
        std::vector<PathNodePtr> posts{platformPost(0), platformPost(3), platformPost(3 + gap)};
        std::vector<PathNodePtr> out;
        std::vector<SupportNodePtr> nodes;
        linker().makeFullLinks(posts, out, nodes);
        // Within reach it pairs with the middle post only; lonely, with both.
        EXPECT_EQ(nodes[2]->linkInfos.size(), gap < 6.0 ? 1u : 2u) << gap;
        release(posts);
        release(out);
    }
}

// The same spacing gives the far post two partners in makeFullLinks; the finished result joins it
// to the middle one only.
TEST(CrossLinks, OfTwoPartnersInOneDirectionTheNearerStays)
{
    std::vector<PathNodePtr> posts{platformPost(0), platformPost(3), platformPost(9)};
    std::vector<PathNodePtr> out;
    linker().linkSupports(posts, out);
    for (const PathNodePtr& l : linksOf(out)) {
        // The far post keeps only the middle one as a partner.
        const bool touchesFar = l->connections()[0] == posts[2] || l->connections()[1] == posts[2];
        const bool touchesNear = l->connections()[0] == posts[1] || l->connections()[1] == posts[1];
        if (touchesFar) {
            EXPECT_TRUE(touchesNear);
        }
    }
    // Without this the loop above would also pass if the far post had no links at all.
    bool farLinked = false;
    for (const PathNodePtr& l : linksOf(out)) farLinked |= l->connections()[1] == posts[2] || l->connections()[0] == posts[2];
    EXPECT_TRUE(farLinked);
    release(out);
}

TEST(CrossLinks, LinksStayOutOfTheModel)
{
    // A block between the posts over part of their height.
    BoxStore block({{{1, -1, 10}, {2, 1, 20}}});
    std::vector<PathNodePtr> posts{platformPost(0), platformPost(3)};
    std::vector<PathNodePtr> out;
    // The block fills x from 1 to 2 mm over layers 100 to 200. A link from layer 85 to 115 would
    // cross x = 1.5 mm at layer 100, inside it; links below and above stay possible.
    linker(request(), block.store).linkSupports(posts, out);
    std::vector<PathNodePtr> links = linksOf(out);
    ASSERT_FALSE(links.empty());
    EXPECT_LT(links.size(), 8u);
    int id = 0;
    for (const PathNodePtr& l : links) {
        const SupportPoint& a = l->points[0];
        const SupportPoint& b = l->points[1];
        // Walks the link upwards from its lower end and interpolates X per layer; Y stays 0
        // because both posts stand there. The upper end must lie higher, or the division fails.
        for (int z = b.layer; z <= a.layer; ++z) {
            const double t = double(z - b.layer) / double(a.layer - b.layer);
            const ClipperLib::IntPoint p(b.point.X + ClipperLib::cInt(double(a.point.X - b.point.X) * t), 0);
            EXPECT_FALSE(block.store.isPointInPolygon(p, z, true, id)) << z;
        }
    }
    release(out);
}

TEST(CrossLinks, ShortPostsAndPostsOnTheModel)
{
    // Two short posts (25 layers) lose the link they could make.
    std::vector<PathNodePtr> shorts{platformPost(0, 0, 35), platformPost(3, 0, 35)};
    std::vector<PathNodePtr> out;
    linker().linkSupports(shorts, out);
    EXPECT_TRUE(linksOf(out).empty());
    // Posts that get no links are still passed on to the result.
    EXPECT_EQ(out.size(), 2u);
    release(shorts);

    // Exterior only: a post standing on the model gets no links.
    SupportParam p = request();
    p.exteriorSupport = true;
    // Its base starts at layer 110 instead of on the platform.
    auto onModel = std::make_shared<PathNode>(fixtures::post(3, 0, {300, 290, 120, 110}, true, true));
    std::vector<PathNodePtr> posts{platformPost(0), onModel};
    out.clear();
    linker(p).linkSupports(posts, out);
    EXPECT_TRUE(linksOf(out).empty());
    // The same two posts do get links once the setting is off, so the setting and not their
    // position kept them apart.
    p.exteriorSupport = false;
    out.clear();
    linker(p).linkSupports(posts, out);
    EXPECT_FALSE(linksOf(out).empty());
    release(out);
}

TEST(CrossLinks, ACrowdedPostKeepsItsBestPairAndOneMore)
{
    SupportLink link = linker();
    SupportNode centre;
    // Sized up front, since the link infos keep raw pointers to the elements and growing the
    // vector would invalidate them.
    std::vector<SupportNode> partners(5);
    const double xs[5][2] = {{3, 0}, {-3, 0}, {0, 5}, {3.5, 3.5}, {-3.5, 3.5}};
    for (size_t i = 0; i < 5; ++i) {
        partners[i].pos = mmToIntPoint(xs[i][0], xs[i][1]);
        partners[i].height = 100;
        SupportLinkInfo there;
        there.other = &centre;
        partners[i].linkInfos.push_back(there);
        SupportLinkInfo here;
        here.other = &partners[i];
        here.links.push_back(std::make_shared<PathNode>(fixtures::post(0, 0, {50, 20})));
        centre.linkInfos.push_back(here);
    }
    centre.height = 100;
    // The first two partners lie 3 mm away in opposite directions, the others about 5 mm, with 1.8
    // mm as the ideal.
    link.reduceNodeLinks(centre);
    ASSERT_GE(centre.linkInfos.size(), 2u);
    ASSERT_LE(centre.linkInfos.size(), 3u);
    // The pair on opposite sides near the ideal distance wins.
    EXPECT_EQ(centre.linkInfos[0].other, &partners[0]);
    EXPECT_EQ(centre.linkInfos[1].other, &partners[1]);
    size_t dropped = 0;
    // Dropping a partner must also remove the entry pointing back to the centre, so each dropped
    // one ends with an empty list.
    for (const SupportNode& p : partners) dropped += p.linkInfos.empty() ? 1 : 0;
    EXPECT_EQ(dropped, 5 - centre.linkInfos.size());
}

TEST(CrossLinks, ANewPostLinksToItsBestPartner)
{
    // The node without any points must not disturb the search. The new post at 3 mm has partners 3
    // and 6 mm away.
    std::vector<PathNodePtr> posts{platformPost(0), platformPost(9), std::make_shared<PathNode>()};
    auto fresh = platformPost(3);
    std::vector<PathNodePtr> out;
    linker().linkSupports(posts, fresh, out);
    ASSERT_FALSE(out.empty());
    for (const PathNodePtr& l : out) {
        // This overload returns links alone, without the posts.
        EXPECT_EQ(l->supportStructureType(), STRUCTURE_LINK);
        const bool toFirst = l->connections()[0] == posts[0] || l->connections()[1] == posts[0];
        EXPECT_TRUE(toFirst);
    }
    release(posts);
    release(out);
    // The new post is in neither list, so its connections are cleared separately.
    fresh->clearConnection();
}
