/*
 * Runs mesh repairs on small hand-made meshes and checks what reaches the models, the progress
 * callback and the printed log. A repair has two steps: repairMesh works through the list and
 * keeps its results aside, and updateMesh then puts them into the models it is given. The tests go
 * through the fixture's repair(), which records the progress values and captures stdout, and then
 * look at mesh, check state, fault counts and report. The manager is new for each test, so pending
 * results do not carry over, while the scene is one shared instance and is cleared around each
 * test.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "ModelManagerImpl.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"

using graph::MeshModel;
using graph::MeshModelPtr;
using graph::ModelManagerImpl;
using graph::ModelPtrs;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// A closed box of 12 triangles, the count the repair cases expect back. cubeWithHole cuts its mesh
// down from this one.
std::shared_ptr<Mesh> soundCube()
{
    return testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10));
}

// One triangle short: the first repair pass closes it.
std::shared_ptr<Mesh> cubeWithHole()
{
    auto m = soundCube();
    // Three indices make one triangle, so 36 become 33. The gap has three open edges, which the
    // closedness test counts and the repair check sees as one hole.
    m->m_indices.resize(m->m_indices.size() - 3);
    testmesh::finish(*m);
    return m;
}

// An open sheet no repair closes.
std::shared_ptr<Mesh> openSheet()
{
    auto m = std::make_shared<Mesh>("sheet");
    // Two triangles share the diagonal 0-2, which leaves the four outer sides as open edges. The
    // repair does not count this border as a hole, so the sheet stays open through all three
    // passes.
    m->m_vertices = {{0, 0, 0}, {0.1f, 0, 0}, {0.1f, 0.1f, 0}, {0, 0.1f, 0}};
    m->m_indices = {0, 1, 2, 0, 2, 3};
    testmesh::finish(*m);
    return m;
}

// Collects what a repair reports. Its address travels through the repair as the untyped user
// pointer, so it has to outlive the repairMesh call.
struct Progress {
    std::vector<int> values;
    std::function<void(int)> onReport;

    // Static because the repair takes a plain function pointer. The value is stored before
    // onReport runs, so a report that makes the hook throw is still in the list.
    static void record(int percent, void* user)
    {
        auto* self = static_cast<Progress*>(user);
        self->values.push_back(percent);
        if (self->onReport) {
            self->onReport(percent);
        }
    }
    // Everything before the final 100.
    std::vector<int> stages() const
    {
        // A list without a closing 100, as a failed repair leaves it, comes back whole. For {0,
        // 16, 100} the result is {0, 16}.
        if (values.empty() || values.back() != 100) {
            return values;
        }
        return std::vector<int>(values.begin(), values.end() - 1);
    }
};

class RepairBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context comes before the first use of the scene. A fatal failure here also makes
        // gtest skip the test body.
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        scene()->clearModel();
    }
    void TearDown() override { scene()->clearModel(); }

    static graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }

    // Returns repairMesh's code: 0 for success, 3 when a runtime error ended it. The results stay
    // pending until the test calls updateMesh.
    int repair(const ModelPtrs& models, Progress& progress, std::string* printed = nullptr)
    {
        // gtest allows one stdout capture at a time, so it is closed straight after the call and
        // before any check can leave the function.
        testing::internal::CaptureStdout();
        const int code = m_manager.repairMesh(models, &Progress::record, &progress);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) {
            *printed = out;
        }
        return code;
    }

    // gtest builds a new fixture for each test, so pending results and the progress range start
    // fresh.
    ModelManagerImpl m_manager;
};

TEST_F(RepairBridgeTest, EmptyListReportsTheEndOnce)
{
    Progress progress;
    std::string printed;
    EXPECT_EQ(0, repair({}, progress, &printed));
    EXPECT_EQ(std::vector<int>{100}, progress.values);
    EXPECT_NE(std::string::npos, printed.find("Repair Mesh\n"));
    EXPECT_NE(std::string::npos, printed.find("End repair Mesh\n"));
}

TEST_F(RepairBridgeTest, ModelsAreRepairedInUpToThreePasses)
{
    // Each stage (check or pass) takes a sixth of 0..96: the last stage
    // reached shows how many ran.
    const struct {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        // The last stage value must be greater than above and at most atMost. A sixth of 100 is 16
        // in whole numbers: the first stage covers 0 to 16, the third (check, pass, check) ends
        // within 32 to 48, and the sixth within 80 to 96. The -1 lets a lone report of 0 pass.
        int above;
        int atMost;
        // Check state after the update: 1 is a mesh with errors, 2 a sound one. An untested model
        // has 0.
        int state;
        size_t faces;
    } cases[] = {
        {"sound: one check", soundCube(), -1, 16, 2, 12},
        {"one pass closes it", cubeWithHole(), 32, 48, 2, 12},
        {"still open after three passes", openSheet(), 80, 96, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = std::make_shared<MeshModel>(c.mesh);
        scene()->addModel(model);
        // Tests the mesh and stores the state on the model, which getErrorModels then goes by.
        const bool brokenAtFirst = m_manager.isMeshError(model);
        ModelPtrs listedBefore;
        m_manager.getErrorModels(listedBefore, false);
        EXPECT_EQ(brokenAtFirst ? 1u : 0u, listedBefore.size());
        Progress progress;
        ASSERT_EQ(0, repair({model}, progress));
        ASSERT_FALSE(progress.values.empty());
        EXPECT_EQ(100, progress.values.back());
        const std::vector<int> stages = progress.stages();
        ASSERT_FALSE(stages.empty());
        // Values may repeat but must not fall, so going from one stage to the next never moves the
        // bar back.
        EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
        EXPECT_GE(stages.front(), 0);
        EXPECT_GT(stages.back(), c.above);
        EXPECT_LE(stages.back(), c.atMost);

        // Nothing changes on the task thread.
        EXPECT_EQ(c.mesh, model->getModelMesh());
        EXPECT_FALSE(m_manager.isModelFixed(model));

        EXPECT_TRUE(m_manager.updateMesh({model}));
        const auto& repaired = model->getModelMesh();
        // The case still holds the old mesh, so its address cannot be reused and the pointer
        // comparison is reliable.
        ASSERT_NE(c.mesh, repaired) << "a repaired copy goes in";
        // The flag says that a repair has been through the mesh, not that it is sound: the open
        // sheet gets it too and still ends in state 1.
        EXPECT_TRUE(repaired->m_fixed);
        EXPECT_FALSE(c.mesh->m_fixed) << "whoever holds the old mesh keeps it as it was";
        EXPECT_EQ(c.faces, repaired->faceCount());
        EXPECT_EQ(c.state, model->meshCheckState());
        EXPECT_TRUE(m_manager.isModelFixed(model));
        ModelPtrs listed;
        m_manager.getErrorModels(listed, false);
        EXPECT_TRUE(listed.empty()) << "a repaired model is no longer listed, errors or not";
        // The next case counts the listed models, so this one must be gone from the scene.
        scene()->clearModel();
    }
}

TEST_F(RepairBridgeTest, EachModelGetsItsShareOfTheProgress)
{
    // 100 / 2 = 50 per model, a stage 50 / 6 = 8: the second starts at 48.
    Progress two;
    ASSERT_EQ(0, repair({std::make_shared<MeshModel>(soundCube()), std::make_shared<MeshModel>(soundCube())}, two));
    bool first = false;
    bool second = false;
    for (int v : two.stages()) {
        // A sound cube stops after its first check, so each model uses one stage of its share and
        // 9 to 47 stays empty. The second share starts at 6 x 8 = 48 and not at 50, because the
        // stage length is rounded down first.
        EXPECT_TRUE((v >= 0 && v <= 8) || (v >= 48 && v <= 56)) << v;
        first = first || v <= 8;
        second = second || v >= 48;
    }
    EXPECT_TRUE(first && second);

    // An SLC model is passed over and keeps the range where it is.
    Progress mixed;
    // The share is still 100 / 2 = 50, since the SLC model counts in the list length. With a share
    // of 100 the cube's check could reach 16, which the limit of 8 below would catch.
    ASSERT_EQ(0, repair({std::make_shared<graph::SlcModel>(), std::make_shared<MeshModel>(soundCube())}, mixed));
    ASSERT_FALSE(mixed.stages().empty());
    for (int v : mixed.stages()) {
        EXPECT_LE(v, 8) << "the mesh model uses the first share";
    }
}

TEST_F(RepairBridgeTest, CallbackMapsIntoTheStageRange)
{
    Progress progress;
    // The first two numbers are the start and end of the range. A 55 becomes 10 + 55 x 10 / 100 =
    // 15.5, reported as 15; 0 and 100 give the ends, 10 and 20.
    m_manager.repairProgress() = graph::RepairProgress{10, 20, &Progress::record, &progress};
    graph::repairCallback(55, &m_manager);
    // A null user pointer is ignored: the list below has no entry for this call.
    graph::repairCallback(55, nullptr);
    graph::repairCallback(0, &m_manager);
    graph::repairCallback(100, &m_manager);
    EXPECT_EQ((std::vector<int>{15, 10, 20}), progress.values);
    // Without a callback the value is dropped, and the count stays at 3.
    m_manager.repairProgress().callback = nullptr;
    graph::repairCallback(55, &m_manager);
    EXPECT_EQ(3u, progress.values.size());
}

TEST_F(RepairBridgeTest, FailedRepairChangesNoModel)
{
    auto sound = std::make_shared<MeshModel>(soundCube());
    auto broken = std::make_shared<MeshModel>(cubeWithHole());
    // Sets the broken model apart from the sound one, which stays at 0, so a state written by the
    // failed repair would show on either.
    broken->setMeshCheckState(1);
    const auto soundMesh = sound->getModelMesh();
    const auto brokenMesh = broken->getModelMesh();

    // A repair whose results were never put in is forgotten by the next one.
    Progress earlier;
    // Leaves a finished result for the broken model pending. If it outlived the next repair, the
    // updateMesh call below would put it in.
    ASSERT_EQ(0, repair({broken}, earlier));

    Progress progress;
    progress.onReport = [](int percent) {
        // 48 is where the second model's share starts, while the first one's check ends at 8. The
        // throw therefore comes once the sound cube is done, and its finished result must be
        // dropped as well.
        if (percent >= 48) {
            throw std::runtime_error("stopped");
        }
    };
    std::string printed;
    // The exception is turned into a return code inside repairMesh. The end line is still printed,
    // but no 100 is reported.
    EXPECT_EQ(3, repair({sound, broken}, progress, &printed));
    EXPECT_NE(std::string::npos, printed.find("Runtime Error: stopped\n")) << printed;
    EXPECT_NE(std::string::npos, printed.find("End repair Mesh\n"));
    EXPECT_TRUE(std::find(progress.values.begin(), progress.values.end(), 100) == progress.values.end());

    // Having nothing to put in counts as success.
    EXPECT_TRUE(m_manager.updateMesh({sound, broken}));
    EXPECT_EQ(soundMesh, sound->getModelMesh());
    EXPECT_EQ(brokenMesh, broken->getModelMesh());
    // Still untested: what the repair's own check found is not written to the model before an
    // update.
    EXPECT_EQ(0, sound->meshCheckState());
    EXPECT_EQ(1, broken->meshCheckState());
    EXPECT_FALSE(m_manager.isModelFixed(broken));
}

TEST_F(RepairBridgeTest, UpdateTouchesOnlyTheModelsNamed)
{
    auto a = std::make_shared<MeshModel>(cubeWithHole());
    auto b = std::make_shared<MeshModel>(cubeWithHole());
    const auto bMesh = b->getModelMesh();
    Progress progress;
    ASSERT_EQ(0, repair({a, b}, progress));
    EXPECT_TRUE(m_manager.updateMesh({a}));
    EXPECT_TRUE(a->getModelMesh()->m_fixed);
    EXPECT_EQ(bMesh, b->getModelMesh());
    // The call for a has already emptied the pending results, including b's, which it did not
    // name. This one returns true and leaves b with its old mesh; b would need another repair.
    EXPECT_TRUE(m_manager.updateMesh({b})) << "results are put in once";
    EXPECT_EQ(bMesh, b->getModelMesh());
}

TEST_F(RepairBridgeTest, MeshTestIsDoneOnceAndKept)
{
    // A model without a mesh to test, and a null one, count as free of errors.
    EXPECT_FALSE(m_manager.isMeshError(std::make_shared<graph::SlcModel>()));
    EXPECT_FALSE(m_manager.isMeshError(graph::ModelPtr()));

    auto open = std::make_shared<MeshModel>(cubeWithHole());
    EXPECT_TRUE(m_manager.isMeshError(open));
    EXPECT_EQ(1, open->meshCheckState());
    auto closed = std::make_shared<MeshModel>(soundCube());
    EXPECT_FALSE(m_manager.isMeshError(closed));
    EXPECT_EQ(2, closed->meshCheckState());
    // A known state is answered without testing again.
    open->setMeshCheckState(2);
    // The state now contradicts the geometry on purpose: the open cube is answered as sound, and
    // the closed one below as in error.
    EXPECT_FALSE(m_manager.isMeshError(open));
    closed->setMeshCheckState(1);
    EXPECT_TRUE(m_manager.isMeshError(closed));

    // The overload for a bare mesh has no model to keep a state on. A null mesh is no error.
    EXPECT_TRUE(m_manager.isMeshError(cubeWithHole()));
    EXPECT_FALSE(m_manager.isMeshError(soundCube()));
    EXPECT_FALSE(m_manager.isMeshError(std::shared_ptr<Mesh>()));
}

TEST_F(RepairBridgeTest, ErrorModelsAreAppendedInSceneOrder)
{
    auto inError = std::make_shared<MeshModel>(cubeWithHole());
    inError->setMeshCheckState(1);
    auto sound = std::make_shared<MeshModel>(soundCube());
    sound->setMeshCheckState(2);
    auto repaired = std::make_shared<MeshModel>(cubeWithHole());
    repaired->setMeshCheckState(1);
    // The state alone would list this model; the flag on its mesh keeps it out.
    repaired->getModelMesh()->m_fixed = true;
    // Has a hole but state 0, and must not be listed: getErrorModels goes by the stored state and
    // does not test the mesh itself.
    auto untested = std::make_shared<MeshModel>(cubeWithHole());
    auto later = std::make_shared<MeshModel>(openSheet());
    later->setMeshCheckState(1);
    for (const graph::ModelPtr& m : ModelPtrs{inError, sound, repaired, untested,
                                              std::make_shared<graph::SlcModel>(), later}) {
        scene()->addModel(m);
    }
    auto earlier = std::make_shared<MeshModel>(soundCube());
    // The list starts with one entry, to show that found models go behind it and that it is not
    // emptied.
    ModelPtrs listed{earlier};
    m_manager.getErrorModels(listed, true);
    EXPECT_EQ((ModelPtrs{earlier, inError, later}), listed);

    // A model without a mesh counts as fixed, so nothing is left to repair in it.
    EXPECT_TRUE(m_manager.isModelFixed(std::make_shared<graph::SlcModel>()));
    EXPECT_TRUE(m_manager.isModelFixed(repaired));
    EXPECT_FALSE(m_manager.isModelFixed(inError));
}

class UnrenderableBox : public testmodel::BoxModel {
public:
    UnrenderableBox() : BoxModel(Vector3(0, 0, 0), Vector3(1, 1, 1)) {}
    bool isUnrenderable() const override { return true; }
};

TEST_F(RepairBridgeTest, UnrenderableModelsLeaveTheScene)
{
    auto first = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto last = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // Two in a row and one at the end are the places where removing while walking the list could
    // skip an entry or run past the end. The two that stay must keep their order.
    for (const graph::ModelPtr& m : ModelPtrs{first, std::make_shared<UnrenderableBox>(),
                                              std::make_shared<UnrenderableBox>(), last,
                                              std::make_shared<UnrenderableBox>()}) {
        scene()->addModel(m);
    }
    m_manager.removeUnrenderableModel();
    EXPECT_EQ((ModelPtrs{first, last}), scene()->getModel());
}

} // namespace

// What the first check found and the last one still finds, counted for the
// user's message, and what the load's closedness test counts.
TEST_F(RepairBridgeTest, RepairReportsWhatItFoundAndWhatIsLeft)
{
    // One face turned inside a smooth surface, which the check sees.
    auto flipped = testmesh::sphere(10.0f, 16, 8);
    // Swapping two corners of face 40 reverses its winding. Each of its three edges then runs the
    // same way as in the neighbouring face.
    std::swap(flipped->m_indices[3 * 40 + 1], flipped->m_indices[3 * 40 + 2]);
    testmesh::finish(*flipped);
    auto doubled = soundCube();
    doubled->m_indices.insert(doubled->m_indices.end(), doubled->m_indices.begin(), doubled->m_indices.begin() + 3);
    testmesh::finish(*doubled);
    const struct {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        // An edge with one face is open. A wrong edge has its faces running the same way or has
        // too many: the turned face gives 3, and a face laid twice also gives 3, since each of its
        // edges then has three faces.
        int openEdges, wrongEdges; // the load's test
        // The same fault counts differently here: three open edges are 1 hole, three wrong edges
        // are 1 flipped face or, for the doubled face, 1 degenerate one. The sheet gives 0 holes
        // but still leaves faults.
        int holes, flippedFaces, degenerate; // the first check
        bool remain;
    } cases[] = {
        {"sound", soundCube(), 0, 0, 0, 0, 0, false},
        {"a hole", cubeWithHole(), 3, 0, 1, 0, 0, false},
        {"a face turned", flipped, 0, 3, 0, 1, 0, false},
        {"a face twice", doubled, 0, 3, 0, 0, 1, false},
        {"an open sheet", openSheet(), 4, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = std::make_shared<MeshModel>(c.mesh);
        scene()->addModel(model);
        EXPECT_EQ(c.openEdges || c.wrongEdges, m_manager.isMeshError(model));
        // The counts exist once isMeshError has run the test, so it must come first.
        ASSERT_NE(model->meshFaults(), nullptr);
        EXPECT_EQ(c.openEdges, model->meshFaults()->openEdges);
        EXPECT_EQ(c.wrongEdges, model->meshFaults()->wrongEdges);
        // These counts come from the closedness test; after the update they come from the repair's
        // check and the flag is true.
        EXPECT_FALSE(model->meshFaults()->fromCheck);
        EXPECT_EQ(model->repairReport(), nullptr);

        Progress progress;
        ASSERT_EQ(0, repair({model}, progress));
        ASSERT_TRUE(m_manager.updateMesh({model}));
        const graph::RepairReport* report = model->repairReport();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(c.holes, report->found.holes);
        EXPECT_EQ(c.flippedFaces, report->found.flippedFaces);
        EXPECT_EQ(c.degenerate, report->found.degenerateFaces);
        EXPECT_EQ(c.remain, report->faultsRemain);
        EXPECT_EQ(c.remain, report->left.any());
        // Holds for the sheet as well: its remaining faults are not holes.
        EXPECT_EQ(0, report->left.holes);
        // The counts of the repaired mesh are the last check's.
        ASSERT_NE(model->meshFaults(), nullptr);
        EXPECT_TRUE(model->meshFaults()->fromCheck);
        EXPECT_EQ(c.remain, model->meshFaults()->any());
        // Another mesh put in has not been counted.
        model->setModelMesh(soundCube());
        // The counts belong to the mesh they were taken from and go when it is replaced.
        EXPECT_EQ(model->meshFaults(), nullptr);
        scene()->clearModel();
    }
}

// A drawn mesh keeps no table of per-face flags: its repair is that of the
// same mesh with a table of empty flag sets, as the renderer once left it.
TEST_F(RepairBridgeTest, ADrawnMeshRepairsAsOneWithEmptyFlags)
{
    auto doubled = soundCube();
    doubled->m_indices.insert(doubled->m_indices.end(), doubled->m_indices.begin(), doubled->m_indices.begin() + 3);
    testmesh::finish(*doubled);
    auto flipped = testmesh::sphere(10.0f, 16, 8);
    std::swap(flipped->m_indices[3 * 40 + 1], flipped->m_indices[3 * 40 + 2]);
    testmesh::finish(*flipped);
    const struct {
        const char* what;
        std::shared_ptr<Mesh> mesh;
    } cases[] = {{"a hole", cubeWithHole()}, {"a face twice", doubled}, {"a face turned", flipped}, {"an open sheet", openSheet()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each model gets its own copy, so the two repairs start from equal meshes and share
        // nothing.
        auto drawn = std::make_shared<MeshModel>(std::make_shared<Mesh>(*c.mesh));
        // Capacity rather than size, so that even an emptied table still holding its memory would
        // fail.
        EXPECT_EQ(drawn->getModelMesh()->m_faceFlags.capacity(), 0u);
        auto flagged = std::make_shared<MeshModel>(std::make_shared<Mesh>(*c.mesh));
        flagged->getModelMesh()->initFacesFlags();
        ASSERT_EQ(flagged->getModelMesh()->m_faceFlags.size(), c.mesh->faceCount());
        // Each repair names one model, so the two runs do not share a progress range or pending
        // results.
        for (const MeshModelPtr& model : {drawn, flagged}) {
            scene()->addModel(model);
            Progress progress;
            ASSERT_EQ(0, repair({model}, progress));
            ASSERT_TRUE(m_manager.updateMesh({model}));
        }
        const Mesh& a = *drawn->getModelMesh();
        const Mesh& b = *flagged->getModelMesh();
        // Exact comparison, order included: the flag table must not change which vertices and
        // faces the repair produces.
        EXPECT_EQ(a.m_vertices, b.m_vertices);
        EXPECT_EQ(a.m_indices, b.m_indices);
        EXPECT_EQ(a.m_normals, b.m_normals);
        EXPECT_EQ(drawn->repairReport()->found.degenerateFaces, flagged->repairReport()->found.degenerateFaces);
        EXPECT_EQ(drawn->repairReport()->faultsRemain, flagged->repairReport()->faultsRemain);
        scene()->clearModel();
    }
}
