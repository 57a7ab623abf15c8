// The words for what a repair did and for what is wrong with a model, from
// the counts the scene keeps.

#include "back/RepairTexts.h"

#include "TestApp.h"

#include "graph/MeshModel.h"

#include <zrmesh/Mesh.h>

#include <gtest/gtest.h>

namespace {

// Builds counts as a mesh check delivers them, with fromCheck set. The two edge counts keep their
// defaults, as they belong to the other wording tested below.
graph::MeshFaults checked(int holes, int flipped, int stray, int intersecting, int degenerate)
{
    graph::MeshFaults f;
    f.fromCheck = true;
    f.holes = holes;
    f.flippedFaces = flipped;
    f.strayShells = stray;
    f.intersectingFaces = intersecting;
    f.degenerateFaces = degenerate;
    return f;
}

} // namespace

TEST(RepairTexts, SummarySaysWhatWasMended)
{
    // What was mended is the difference between found and left, count by count. With 2 holes found
    // and 1 left, 1 was filled; 4 intersecting faces before and after give 0, so they appear only
    // under "Still found". Counts of zero are not mentioned, and a count of 1 takes the singular.
    const struct {
        const char* what;
        graph::MeshFaults found, left;
        bool remain;
        const char* text;
    } cases[] = {
        {"nothing found", checked(0, 0, 0, 0, 0), {}, false, "No problem found."},
        {"one of each", checked(1, 1, 1, 1, 1), {}, false,
         "1 hole filled, 1 face flipped, 1 stray shell removed, 1 intersecting face removed, 1 degenerate face "
         "removed."},
        {"several", checked(3, 12, 2, 0, 7), {}, false,
         "3 holes filled, 12 faces flipped, 2 stray shells removed, 7 degenerate faces removed."},
        {"a hole too large stays", checked(2, 0, 0, 4, 0), checked(1, 0, 0, 4, 0), true,
         "1 hole filled. Still found: 1 hole, 4 intersecting faces."},
        {"nothing could be done", checked(1, 0, 0, 0, 0), checked(1, 0, 0, 0, 0), true,
         "Nothing could be mended. Still found: 1 hole."},
        {"faults the counts do not show", checked(0, 0, 0, 0, 0), checked(0, 0, 0, 0, 0), true,
         "Nothing could be mended. Faults remain that the repair cannot mend."},
    };
    // The remain flag is passed separately because faults can remain although every count is zero,
    // as in the last case.
    for (const auto& c : cases) {
        graph::RepairReport report;
        report.found = c.found;
        report.left = c.left;
        report.faultsRemain = c.remain;
        EXPECT_EQ(RepairTexts::summary(report), c.text) << c.what;
    }
}

TEST(RepairTexts, ProblemNamesWhatTheTestCounted)
{
    ASSERT_NE(testApp(), nullptr);
    auto mesh = std::make_shared<zrmesh::Mesh>("tooth");
    auto model = std::make_shared<graph::MeshModel>(mesh);
    EXPECT_EQ(RepairTexts::problem(model), "") << "not tested yet";
    // State 2 stands for a sound mesh and state 1 for one in error; before either is set there is
    // nothing to report.
    model->setMeshCheckState(2);
    EXPECT_EQ(RepairTexts::problem(model), "") << "sound";

    model->setMeshCheckState(1);
    EXPECT_EQ(RepairTexts::problem(model), "The mesh is not closed or its faces do not all face outward. Repair the "
                                           "model (Edit > Repair Model).")
        << "in error, no counts (a project's model)";
    // Edge counts, without fromCheck set here, lead to the sentence about open and wrongly joined
    // edges.
    graph::MeshFaults edges;
    edges.openEdges = 1;
    edges.wrongEdges = 6;
    model->setMeshFaults(edges);
    EXPECT_EQ(RepairTexts::problem(model),
              "The mesh is not closed or not consistently oriented: 1 open edge (a hole in the surface), 6 edges "
              "where faces face against each other or more than two faces meet. Repair the model (Edit > Repair "
              "Model).");

    // Repaired with faults left: the last check's findings.
    mesh->m_fixed = true;
    model->setMeshFaults(checked(1, 0, 0, 2, 0));
    EXPECT_EQ(RepairTexts::problem(model), "The mesh still has faults after the repair: 1 hole, 2 intersecting faces.");
    // Another mesh: its counts are not known.
    model->setModelMesh(std::make_shared<zrmesh::Mesh>("other"));
    // The model is still in error, but neither the old counts nor the repaired mark apply to the
    // new mesh, so the general sentence returns.
    EXPECT_EQ(RepairTexts::problem(model), "The mesh is not closed or its faces do not all face outward. Repair the "
                                           "model (Edit > Repair Model).");
}
