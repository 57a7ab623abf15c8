// The first stage of the bore search: edge table, feature lines, links,
// loops and arcs.
#include <gtest/gtest.h>

#include <cmath>

#include "TestMeshes.h"
#include "holes_fixtures.h"
#include "zrmesh/MeshHole.h"

using zrmesh::MeshHole;
using zrmesh::Vector3;
using Loop = MeshHole::VertexLoop;

namespace {

// The cube's 12 triangles give 3 * 12 = 36 records, one for each side of a face. Its 18 undirected
// edges, 12 along the cube and 6 face diagonals, therefore have two records each, and sorting by
// start and end puts the two side by side.
TEST(HolesLines, EdgeTablePairsEveryEdgeOfAClosedMesh)
{
    auto cube = zrtest::makeCube(1.0f);
    zrtest::PreparedHole p(*cube, true);
    const auto& lines = p.hole.lines;
    ASSERT_EQ(lines.size(), 36u);
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        EXPECT_LE(std::make_pair(lines[k].start, lines[k].end), std::make_pair(lines[k + 1].start, lines[k + 1].end));
    }
    // Stepping by two relies on the sort above: records k and k + 1 describe the same edge, stored
    // with the smaller vertex as start.
    for (size_t k = 0; k < lines.size(); k += 2) {
        EXPECT_EQ(lines[k].start, lines[k + 1].start);
        EXPECT_EQ(lines[k].end, lines[k + 1].end);
        EXPECT_LT(lines[k].start, lines[k].end);
        // The two faces run the edge in opposite senses.
        EXPECT_NE(lines[k].reversed, lines[k + 1].reversed);
        // A reversed record means that its face runs from end to start. Swapping the two ends back
        // gives the directed edge, which is the key edgeFaceMap is asked with.
        const uint32_t* f = &cube->m_indices[static_cast<size_t>(lines[k].face) * 3];
        int32_t first = lines[k].reversed ? lines[k].end : lines[k].start;
        int32_t second = lines[k].reversed ? lines[k].start : lines[k].end;
        EXPECT_EQ(p.hole.edgeFaceMap.find(first, second), lines[k].face);
        bool runs = false;
        for (int c = 0; c < 3; ++c) {
            runs = runs || (static_cast<int32_t>(f[c]) == first && static_cast<int32_t>(f[(c + 1) % 3]) == second);
        }
        EXPECT_TRUE(runs) << "line " << k;
    }
    // No face runs from 0 to 7, so find answers -1 where at throws. The vertices -1 and 8 lie
    // outside the cube's 0 to 7 and must get the same answer from find, not a read past the table.
    EXPECT_EQ(p.hole.edgeFaceMap.find(0, 7), -1);
    EXPECT_THROW(p.hole.edgeFaceMap.at(0, 7), MeshHole::MissingKey);
    EXPECT_EQ(p.hole.edgeFaceMap.find(-1, 0), -1);
    EXPECT_EQ(p.hole.edgeFaceMap.find(8, 0), -1);
}

TEST(HolesLines, LaterFaceWinsADirectedEdge)
{
    // Faces 0 and 1 both run 0 to 1, and face 1 keeps the entry. Face 2 runs the edge the other
    // way, 1 to 0, which is a separate key.
    std::vector<uint32_t> indices = {0, 1, 2, 0, 1, 3, 1, 0, 2};
    MeshHole::EdgeFaceTable table;
    table.build(indices, 3, 4);
    EXPECT_EQ(table.find(0, 1), 1);
    EXPECT_EQ(table.find(1, 0), 2);
    EXPECT_EQ(table.find(2, 0), 0);
    EXPECT_EQ(table.find(0, 2), 2);
    // The overwritten entry still counts: 0 to 1 twice and 0 to 2 once make 3.
    EXPECT_EQ(table.outDegree(0), 3);
}

TEST(HolesLines, CubeHasTwelveFeatureLinesAndNothingToJoin)
{
    auto cube = zrtest::makeCube(1.0f);
    zrtest::PreparedHole p(*cube, true);
    ASSERT_EQ(p.hole.ptToLineMap.size(), 8u);
    // Three cube edges meet at a corner. The face diagonals are flat, so they add nothing here.
    for (const auto& entry : p.hole.ptToLineMap) {
        EXPECT_EQ(entry.second.size(), 3u) << "vertex " << entry.first;
    }
    EXPECT_EQ(p.hole.fullPtToLineMap, p.hole.ptToLineMap);

    std::vector<Loop> links;
    p.hole.findLinks_impl(links);
    // Each edge is walked from both of its corners; one copy stays.
    ASSERT_EQ(links.size(), 12u);
    for (const Loop& link : links) {
        EXPECT_EQ(link.size(), 2u);
    }
    // Cube edges leave a corner at 90 degrees to each other, too sharp a bend to be joined.
    p.hole.connectLinks(links, 0.5f);
    EXPECT_EQ(links.size(), 12u);

    // A fresh detector, so that findLinks starts from an untouched line map whatever the direct
    // calls above did to p.
    zrtest::PreparedHole q(*cube, true);
    q.hole.findLinks();
    EXPECT_TRUE(q.hole.loops.empty());
    EXPECT_TRUE(q.hole.arcs.empty());
    EXPECT_TRUE(q.hole.ptToLineMap.empty());
}

TEST(HolesLines, BoreRimBecomesOneLoopAndOneClosedArc)
{
    // The middle cell of three by three keeps the rim clear of the plate's outline. With 36
    // segments neighbouring wall strips differ by 10 degrees, too little to make a feature line,
    // so a rim vertex has just its two rim lines.
    zrtest::BoreSpec bore;
    bore.cellX = bore.cellY = 1;
    bore.segments = 36;
    bore.depth = 3.0f;
    zrtest::PlateMesh plate(3, 10.0f, 5.0f, {bore});
    zrtest::PreparedHole p(*plate.mesh, true);
    p.hole.findLinks();
    // The mouth and the floor's edge; both touch no other feature line.
    ASSERT_EQ(p.hole.loops.size(), 2u);
    for (const Loop& loop : p.hole.loops) {
        EXPECT_EQ(loop.size(), 36u);
        for (int32_t v : loop) {
            EXPECT_EQ(p.hole.fullPtToLineMap.at(v).size(), 2u);
        }
    }
    // The plate's outline links are too short to be arcs.
    ASSERT_EQ(p.hole.arcs.size(), 2u);
    // A loop leaves its closing vertex out, while an arc repeats it: 36 entries against 37. Arcs
    // and loops come in the same order.
    for (size_t k = 0; k < 2; ++k) {
        const Loop& arc = p.hole.arcs[k];
        ASSERT_EQ(arc.size(), 37u);
        EXPECT_EQ(arc.front(), arc.back());
        EXPECT_EQ(Loop(arc.begin(), arc.end() - 1), p.hole.loops[k]);
    }
}

TEST(HolesLines, SplitArcsCutsAtSharpCornersAndDropsShortPieces)
{
    // A D: 18 segments of a half circle, then the straight edge back in 4.
    std::vector<Vector3> pts;
    for (int k = 0; k <= 18; ++k) {
        double a = M_PI * k / 18.0;
        pts.emplace_back(static_cast<float>(2.0 * std::cos(a)), static_cast<float>(2.0 * std::sin(a)), 0.0f);
    }
    for (int k = 1; k <= 3; ++k) {
        pts.emplace_back(-2.0f + static_cast<float>(k), 0.0f, 0.0f);
    }
    zrtest::BareHole d(pts);
    Loop chain;
    for (int32_t v = 0; v < static_cast<int32_t>(pts.size()); ++v) {
        chain.push_back(v);
    }
    chain.push_back(0);
    std::vector<Loop> arcs;
    // The chain has 23 entries and turns sharply at vertices 18 and 0. The half circle is entries
    // 0 to 18; the straight piece, entries 18 to 22, has 5 and falls under the limit of 10.
    d.hole.splitArcs(chain, arcs, 10);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0], Loop(chain.begin(), chain.begin() + 19));

    // A smooth closed chain is kept whole; one of 10 or fewer entries not at all.
    Loop round(chain.begin(), chain.begin() + 19);
    arcs.clear();
    d.hole.splitArcs(round, arcs, 10);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0], round);
    arcs.clear();
    d.hole.splitArcs(Loop(chain.begin(), chain.begin() + 10), arcs, 10);
    EXPECT_TRUE(arcs.empty());
}

TEST(HolesLines, LinksJoinWhereTheyRunOnSmoothly)
{
    struct Case {
        double angleDeg; // between the two links' directions out of the junction
        bool joined;
    };
    // The cases lie on both sides of 120 degrees, whose cosine is -0.5: 125 degrees gives about
    // -0.57 and joins, 115 gives about -0.42 and does not.
    for (const Case& c : {Case{180.0, true}, Case{125.0, true}, Case{115.0, false}, Case{90.0, false}}) {
        SCOPED_TRACE(c.angleDeg);
        double a = c.angleDeg * M_PI / 180.0;
        zrtest::BareHole p({{0, 0, 0}, {1, 0, 0}, {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0}});
        std::vector<Loop> links = {{1, 0}, {0, 2}};
        p.hole.connectLinks(links, 0.5f);
        if (c.joined) {
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(links[0], (Loop{1, 0, 2}));
        } else {
            EXPECT_EQ(links.size(), 2u);
        }
    }
}

// The ring's two ends leave vertex 0 at 150 degrees, open enough to join, but they belong to one
// link. The third line stands at right angles to both, so nothing may change.
TEST(HolesLines, LoopThroughItsJunctionIsNotJoinedWithItself)
{
    // A 12-gon closed at vertex 0, which a third line leaves upwards.
    std::vector<Vector3> pts;
    for (int k = 0; k < 12; ++k) {
        double a = 2.0 * M_PI * k / 12.0;
        pts.emplace_back(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0.0f);
    }
    pts.emplace_back(1.0f, 0.0f, 1.0f);
    zrtest::BareHole p(pts);
    Loop ring;
    for (int32_t v = 0; v < 12; ++v) {
        ring.push_back(v);
    }
    ring.push_back(0);
    std::vector<Loop> links = {ring, {0, 12}};
    p.hole.connectLinks(links, 0.5f);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], ring);
    EXPECT_EQ(links[1], (Loop{0, 12}));
}

TEST(HolesLines, ReversedDuplicatesGo)
{
    zrtest::BareHole p;
    struct Case {
        const char* name;
        std::vector<Loop> links;
        std::vector<Loop> kept;
    };
    const Case cases[] = {
        {"pairs", {{1, 2, 3}, {4, 5}, {3, 2, 1}, {5, 4}}, {{1, 2, 3}, {4, 5}}},
        {"same ends, other path", {{1, 2, 3}, {3, 4, 1}}, {{1, 2, 3}, {3, 4, 1}}},
        {"loop walked both ways", {{1, 2, 3, 1}, {1, 3, 2, 1}}, {{1, 2, 3, 1}}},
        // Two links with one reverse between them: that one goes once.
        {"one reverse of two", {{1, 2, 3}, {1, 2, 3}, {3, 2, 1}, {7, 8}}, {{1, 2, 3}, {1, 2, 3}, {7, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Loop> links = c.links;
        p.hole.removeDuplicateLinks(links);
        EXPECT_EQ(links, c.kept);
    }
    // Same means walked backwards: links equal in the same order do not match, which is why both
    // copies of 1, 2, 3 stay in the last case above.
    EXPECT_TRUE(MeshHole::isSameLink({1, 2, 3}, {3, 2, 1}));
    EXPECT_FALSE(MeshHole::isSameLink({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(MeshHole::isSameLink({1, 2}, {2, 1, 2}));
}

TEST(HolesLines, OpenChainsGoAndCyclesBecomeLoops)
{
    zrtest::BareHole p(std::vector<Vector3>(10));
    // An open chain 0-1-2 and a cycle 5-6-7; line k is named 2k.
    p.hole.lines = {{0, 1, 0, false}, {0, 1, 0, true}, {1, 2, 0, false}, {1, 2, 0, true},
                    {5, 6, 0, false}, {5, 6, 0, true}, {6, 7, 0, false}, {6, 7, 0, true},
                    {5, 7, 0, false}, {5, 7, 0, true}};
    p.hole.ptToLineMap = {{0, {0}}, {1, {0, 2}}, {2, {2}}, {5, {4, 8}}, {6, {4, 6}}, {7, {6, 8}}};
    // Removal has to cascade: vertices 0 and 2 have one line each, and once those go vertex 1 has
    // none left. The cycle's vertices keep two lines each and stay.
    p.hole.omitLeft1DegreeLink();
    EXPECT_EQ(p.hole.ptToLineMap.size(), 3u);
    EXPECT_EQ(p.hole.ptToLineMap.count(1), 0u);
    // The walk uses up the map as it goes, and the loop does not repeat its first vertex.
    p.hole.findLoops();
    ASSERT_EQ(p.hole.loops.size(), 1u);
    EXPECT_EQ(p.hole.loops[0], (Loop{5, 6, 7}));
    EXPECT_TRUE(p.hole.ptToLineMap.empty());
}

} // namespace
