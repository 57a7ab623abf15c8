/*
 * Runs graph::extractShellModel on small cubes and checks the models it returns, the progress it
 * reports and what a failed run leaves behind. cube() and hollowing() build the input, and
 * record() collects percentages through the untyped user pointer. Successful runs are judged by
 * face count, placement and remaining volume. Failing runs put the bad model between two good
 * ones, so the length of the output list tells how far the operation came.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Matrix4.h>

#include "TestMeshes.h"
#include "graph/MeshModel.h"
#include "graph/ShellExtraction.h"
#include "graph/SlcModel.h"

namespace {

using zrmesh::Vector3;

// The callback carries no type for user, so whoever passes record must also pass the address of a
// std::vector<int>; a null pointer would be dereferenced here.
void record(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

support::SimpleHollowParam hollowing(float thickness)
{
    support::SimpleHollowParam p;
    p.precision = 0.5f;
    p.shellThickness = thickness;
    return p;
}

// Side is in model coordinates, while x goes into the translation column of the matrix. Cubes made
// with different x therefore share the same local mesh shape and differ in placement, which the
// tests compare separately.
graph::ModelPtr cube(float x, float side)
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(side, side, side)));
    zrmesh::Matrix4 m = zrmesh::Matrix4::identity;
    m[0][3] = x;
    model->setTransformedMatrix(m);
    model->setName("cube");
    return model;
}

TEST(ShellExtraction, EmptyListAndContourModelsPassThrough)
{
    graph::ModelPtrs out;
    EXPECT_EQ(graph::extractShellModel({}, out, hollowing(2.0f), nullptr, nullptr), 0);
    EXPECT_TRUE(out.empty());

    auto slc = std::make_shared<graph::SlcModel>();
    auto mesh = cube(0.0f, 12.0f);
    EXPECT_EQ(graph::extractShellModel({slc, mesh}, out, hollowing(2.0f), nullptr, nullptr), 0);
    ASSERT_EQ(out.size(), 2u);
    // The contour model comes back as the very same object, while the mesh is replaced by a new
    // one. Order in the output follows the input.
    EXPECT_EQ(out[0], slc);
    EXPECT_NE(out[1], mesh);
}

TEST(ShellExtraction, EachModelGetsItsShellAndItsShareOfProgress)
{
    const graph::ModelPtrs models = {cube(-30.0f, 12.0f), cube(0.0f, 12.0f), cube(30.0f, 12.0f)};
    graph::ModelPtrs out;
    std::vector<int> progress;
    ASSERT_EQ(graph::extractShellModel(models, out, hollowing(2.0f), record, &progress), 0);
    ASSERT_EQ(out.size(), 3u);

    // Model 1 hollows within 33..66 and the operation reports 67 after it.
    auto after33 = std::find(progress.begin(), progress.end(), 33);
    auto at67 = std::find(progress.begin(), progress.end(), 67);
    ASSERT_NE(after33, progress.end());
    ASSERT_NE(at67, progress.end());
    // Guards the loop below: without a value between 33 and 67 it would check nothing, and with 67
    // standing before 33 the iterator would run past the end.
    ASSERT_LT(after33 + 1, at67);
    for (auto it = after33 + 1; it != at67; ++it) {
        EXPECT_GE(*it, 33);
        EXPECT_LE(*it, 66);
    }
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto hollow = std::static_pointer_cast<graph::MeshModel>(out[i]);
        auto source = std::static_pointer_cast<graph::MeshModel>(models[i]);
        // The body with an inner surface, where the model stands.
        EXPECT_GT(hollow->getModelMesh()->faceCount(), source->getModelMesh()->faceCount());
        EXPECT_EQ(hollow->pureName(), "cube");
        EXPECT_EQ(hollow->fullTransformedMatrix(), source->fullTransformedMatrix());
        // A 2 mm wall of a 12 mm cube keeps about 12^3 - 8^3 of it.
        EXPECT_NEAR(hollow->volume(), 1728.0f - 512.0f, 0.1f * 1216.0f);
    }
}

TEST(ShellExtraction, AModelWithoutAShellFailsAndStaysAsItWas)
{
    // One parameter set serves a whole run, so the refused precision already stops the first cube
    // and no shell comes out. The other two cases fail at the second model, after one shell. A 3
    // mm cube has no room for two 2 mm walls.
    support::SimpleHollowParam refused = hollowing(2.0f);
    refused.precision = 0.00001f;
    // The failing model stands second: the one before it keeps its shell,
    // the one after it is not hollowed.
    const struct {
        const char* what;
        graph::ModelPtr failing;
        support::SimpleHollowParam param;
        size_t shells;
    } cases[] = {
        {"too thin for the wall", cube(0.0f, 3.0f), hollowing(2.0f), 1},
        {"refused precision", cube(0.0f, 12.0f), refused, 0},
        {"no mesh", std::make_shared<graph::MeshModel>(nullptr), hollowing(2.0f), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const graph::ModelPtrs models = {cube(-30.0f, 12.0f), c.failing, cube(30.0f, 12.0f)};
        auto failing = std::static_pointer_cast<graph::MeshModel>(c.failing);
        // Holding the mesh pointer lets the later check tell an untouched mesh from an equal
        // replacement. It is null in the "no mesh" case, hence the guards around faceCount.
        const std::shared_ptr<zrmesh::Mesh> body = failing->getModelMesh();
        const size_t faces = body ? body->faceCount() : 0;
        const zrmesh::Matrix4 placement = failing->fullTransformedMatrix();

        graph::ModelPtrs out;
        // The capture is closed straight after the call, before any assertion, since a fatal one
        // in between would leave stdout captured for the following cases.
        testing::internal::CaptureStdout();
        const int result = graph::extractShellModel(models, out, c.param, nullptr, nullptr);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, graph::kNoShell);
        EXPECT_NE(log.find("No Shell For Model"), std::string::npos) << log;
        ASSERT_EQ(out.size(), c.shells);
        for (const graph::ModelPtr& m : out) {
            EXPECT_NE(m, models[0]);
            // A plain box has 12 triangles, so more than 12 means that an inner surface was added.
            EXPECT_GT(std::static_pointer_cast<graph::MeshModel>(m)->getModelMesh()->faceCount(), 12u);
        }
        EXPECT_EQ(failing->getModelMesh(), body);
        if (body) {
            EXPECT_EQ(body->faceCount(), faces);
        }
        EXPECT_EQ(failing->fullTransformedMatrix(), placement);
    }
}

} // namespace
