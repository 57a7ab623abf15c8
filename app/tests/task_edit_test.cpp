/*
 * Runs the scene-editing tasks on the task thread and checks what they report and what they leave
 * behind. A table pairs a factory for each kind of task with its expected title, and one shared
 * check drives the entries through the same steps: add a model, hand it to the task, delete it
 * from the scene, run, then see whether the model is freed. A TaskWatch records the progress lines
 * and the outcome that the tests compare as text. The last test provokes failures and confirms
 * that the scene is unchanged.
 */
#include "back/TaskCut.h"
#include "back/TaskEraseModel.h"
#include "back/TaskExtractShell.h"
#include "back/TaskGenSupport.h"
#include "back/TaskLayout.h"
#include "back/TaskMakeDentalBase.h"
#include "back/TaskPrepareSupport.h"
#include "back/TaskRepairModel.h"
#include "back/TaskSplitHole.h"

#include "GraphFixtures.h"
#include "TaskTestKit.h"
#include "TestMeshes.h"

#include "graph/MeshModel.h"

#include <zrmesh/MeshBoolean.h>

#include <functional>
#include <memory>
#include <stdexcept>

using graphtest::gm;
using graphtest::startTaskThread;
using tasktest::TaskWatch;

namespace {

std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> brushOver(float x, float y)
{
    // The box reaches 2 to either side of the point and from z -1 to 4: brushOver(5, 5) spans 3 to
    // 7 in x and y, and so passes right through a plate of thickness 1 at the origin.
    return {testmesh::box(zrmesh::Vector3(x - 2, y - 2, -1), zrmesh::Vector3(x + 2, y + 2, 4)),
            zrmesh::Matrix4::identity};
}

// A plate of the given thickness standing on the platform.
graph::ModelPtr plate(float thickness)
{
    return std::make_shared<graph::MeshModel>(
        testmesh::box(zrmesh::Vector3(0, 0, 0), zrmesh::Vector3(20, 20, thickness)));
}

// The scene's models, in order.
graph::ModelPtrs sceneModels()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    return models;
}

// Each task with its setter, as its owner calls it.
struct Member {
    const char* name;
    // Returns a task with its arguments set but not yet run; the shared signature hides that the
    // setters differ.
    std::function<std::unique_ptr<TaskEdit>(const graph::ModelPtrs&)> make;
    const char* title;
    // False for a task whose first progress line is not checked against its title.
    bool reportsStart;
};

const Member members[] = {
    {"repair",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskRepairModel>();
         t->setModelList(m);
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Repairing model...", true},
    {"supports",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskGenSupport>();
         t->setArgs(m, SupportPref(), false);
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Generating support structures...", true},
    {"preparation",
     [](const graph::ModelPtrs&) {
         // This task and the layout task take no model list, so their factories ignore the
         // argument.
         auto t = std::make_unique<TaskPrepareSupport>();
         t->setConfig(SupportPref());
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Preparing to add supports...", true},
    {"layout",
     [](const graph::ModelPtrs&) {
         auto t = std::make_unique<TaskLayout>();
         t->setArgs(graph::LAYOUT_3D, 2.0f, 1.0f);
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Placing models...", true},
    {"cut",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskCut>();
         t->setArgs(m, true);
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Cutting model...", true},
    {"eraser",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskEraseModel>();
         t->setArgs(graph::EraserParam(), m, brushOver(5, 5));
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Trimming models...", true},
    {"shell",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskExtractShell>();
         t->setArgs(m, CfgExtractShell{2.0, 0.5});
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Extracting shells...", true},
    {"base",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskMakeDentalBase>();
         t->setArgs(m, CfgDentalBase{3.0, 0, false});
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Generating base...", false},
    {"holes",
     [](const graph::ModelPtrs& m) {
         auto t = std::make_unique<TaskSplitHole>();
         t->setArgs(m);
         return std::unique_ptr<TaskEdit>(std::move(t));
     },
     "Creating drain holes...", true},
};

// A repair whose scene operation throws.
class ThrowingRepair : public TaskRepairModel {
protected:
    int edit() override { throw std::runtime_error("lost"); }
};

} // namespace

TEST(TaskEdit, ErrorTextByResult)
{
    const QString oom = "Out of memory! Try clicking [Edit] -> [Clear Undo-Stack] to free up memory.";
    testApp();
    const struct {
        int result;
        // Only result 2 gets the memory hint, on a line of its own below the text; 1, 3 and -1
        // give the text alone.
        QString text;
    } cases[] = {{1, "Error cutting"}, {3, "Error cutting"}, {-1, "Error cutting"}, {2, "Error cutting\n" + oom}};
    for (const auto& c : cases)
        EXPECT_EQ(taskErrorText("Error cutting", c.result), c.text) << c.result;
}

// Every member reports its own text, and lets go of its models however its
// run ends: a model deleted from the scene meanwhile is freed once the task
// has stopped, also after a run that threw.
GRAPH_TEST(TaskEdit, EveryTaskLetsGoOfItsModels)
{
    startTaskThread();
    TaskWatch watch;
    // An ASSERT that fails in here leaves the lambda alone, so the remaining members are still
    // checked.
    auto check = [&](const char* name, const std::function<std::unique_ptr<TaskEdit>(const graph::ModelPtrs&)>& make,
                     const QString& title, bool reportsStart) {
        SCOPED_TRACE(name);
        graph::ModelPtr model = graphtest::box(10, 0, 0);
        graphtest::addModels({model});
        // Relies on the previous round having emptied the scene: a leftover model would make the
        // count 2.
        ASSERT_TRUE(graphtest::waitFor([] { return gm().getModelCnt() == 1; }));
        const std::unique_ptr<TaskEdit> task = make({model});
        EXPECT_EQ(task->description(), title);
        ASSERT_TRUE(gm().deleteModelList({model}));
        // The undo history could still own the deleted model, so it is cleared before the run.
        gm().clearUndoStack();
        const std::weak_ptr<graph::Model> watched = model;
        // Drops the test's own reference; the weak pointer can then tell when the last other owner
        // lets go.
        model.reset();
        watch.clear();
        ASSERT_TRUE(watch.run(*task));
        // Either ending is accepted, since the model is no longer in the scene when the task runs.
        EXPECT_FALSE(watch.outcome().isEmpty());
        if (reportsStart) {
            ASSERT_FALSE(watch.updates().isEmpty());
            EXPECT_EQ(watch.updates().first(), "updated 0 " + title);
        }
        EXPECT_TRUE(task->models().empty());
        // What a result put into the scene, its history and the scene's
        // support records goes too: supports for another model replace the
        // records.
        QCoreApplication::processEvents();
        gm().deleteModelList(sceneModels());
        graphtest::addModels({graphtest::box(10, 40, 40)});
        TaskGenSupport forget;
        forget.setArgs(sceneModels(), SupportPref(), false);
        ASSERT_TRUE(watch.run(forget));
        // The support records are replaced only if this run succeeds, so an error here would spoil
        // the check below.
        ASSERT_EQ(watch.outcome(), "finished");
        QCoreApplication::processEvents();
        gm().deleteModelList(sceneModels());
        gm().clearUndoStack();
        QCoreApplication::processEvents();
        // The task object is still alive at this point, so an expired pointer means it released
        // the model by itself and not through its destructor.
        EXPECT_TRUE(watched.expired()) << "the task kept the model";
    };
    for (const Member& m : members)
        check(m.name, m.make, m.title, m.reportsStart);
    check(
        "a repair that throws",
        [](const graph::ModelPtrs& m) {
            auto t = std::make_unique<ThrowingRepair>();
            t->setModelList(m);
            return std::unique_ptr<TaskEdit>(std::move(t));
        },
        "Repairing model...", true);
    // The run of the forget task comes after the throwing one, so the error is looked for among
    // the recorded lines and not in the last outcome. The exception's what() text follows the code
    // 2.
    EXPECT_TRUE(watch.lines.contains("errored 2 lost")) << watch.lines.join(" | ").toStdString();
}

// Real failures of the scene end with the member's code and text alone, and
// leave the scene as it was.
GRAPH_TEST(TaskEdit, FailuresGiveTheTasksCodeAndText)
{
    startTaskThread();
    TaskWatch watch;

    // Supports 0 mm apart cannot be placed.
    graphtest::addModels({graphtest::box(10, 0, 0)});
    ASSERT_TRUE(graphtest::waitFor([] { return gm().getModelCnt() == 1; }));
    TaskGenSupport supports;
    SupportPref tight;
    tight.space = 0.0;
    supports.setArgs(sceneModels(), tight, false);
    ASSERT_TRUE(watch.run(supports));
    // The whole string is compared, so extra text after the member's message would fail too.
    EXPECT_EQ(watch.outcome(), "errored 4 Error generating supports. Check file and please try again.");
    EXPECT_EQ(gm().getModelSupportCnt(), 0);

    // A plate thinner than the wall gets no inner shell: nothing is replaced.
    gm().deleteModelList(sceneModels());
    // The plate is 1 thick against a wall of 2.5, which leaves no room for an inner surface.
    const graph::ModelPtr thin = plate(1.0f);
    graphtest::addModels({thin});
    ASSERT_TRUE(graphtest::waitFor([] { return gm().getModelCnt() == 1; }));
    TaskExtractShell shell;
    shell.setArgs({thin}, CfgExtractShell{2.5, 0.1});
    ASSERT_TRUE(watch.run(shell));
    EXPECT_EQ(watch.outcome(), "errored 15 Error extracting shells.");
    // Events still queued for this thread are delivered first; otherwise a late replacement of the
    // model would go unnoticed.
    QCoreApplication::processEvents();
    // The lists hold pointers, so this demands the very same model object, not an equal copy.
    EXPECT_EQ(sceneModels(), graph::ModelPtrs{thin});

    // The eraser without the boolean kit.
    zrmesh::MeshBoolean::uninit();
    // The kit stays uninitialised from here on, so a step that needs it belongs above this part.
    TaskEraseModel eraser;
    // The brush does overlap the plate, so the error is not due to a stroke that misses.
    eraser.setArgs(graph::EraserParam(), {thin}, brushOver(5, 5));
    ASSERT_TRUE(watch.run(eraser));
    EXPECT_EQ(watch.outcome(), "errored 14 Error trimming model, please try again.");
    QCoreApplication::processEvents();
    EXPECT_EQ(sceneModels(), graph::ModelPtrs{thin});
}
