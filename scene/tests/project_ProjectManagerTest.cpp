/*
 * Drives ProjectManagerImpl through new, open, apply, save and clear, and compares the two names,
 * the never-saved flag and the dirty flag it reports afterwards. Each test builds its own manager,
 * but the scene, the pick container and the command manager are singletons shared by the whole
 * process, so the fixture resets the scene before and after a test and the pick container after
 * it. The dirty flag is shared too: tests set it on the scene and read it through the manager. The
 * projectOpened and projectSaved calls only record an outcome, so the /data paths given to them
 * need no file; the snapshot test works on a real file in a temporary directory.
 */
#include <memory>
#include <string>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "ProjectManagerImpl.h"
#include "TestCommands.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "graph/CommandManager.h"
#include "graph/Eraser.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/Support.h"
#include "graph/SvgModel.h"

using graph::ProjectManagerImpl;
using zrmesh::Vector3;

namespace {

class ProjectState : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // Keeps whatever the scene prints on creation out of the test log. Google Test allows one
        // stdout capture at a time, so a capture must be ended before the next one starts.
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
        scene->clearModel();
        scene->clearGcodeModel();
        // Comes after the two clears, so that a change they might flag does not reach the test as
        // a dirty scene.
        scene->setDirty(false);
    }
    void TearDown() override
    {
        scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
        scene->clearModel();
        scene->clearGcodeModel();
        graph::Singleton<graph::PickContainer>::instance()->reset();
    }

    // Tests fill this by position, so the field order matters: {"untitled.wtp", "", true, false}
    // reads as name, other project, never saved, dirty.
    struct State {
        std::string name;
        std::string other;
        bool neverSaved;
        bool dirty;
    };
    static State state(ProjectManagerImpl& m)
    {
        return {m.getProjectName().toStdString(), m.getOtherProjectName().toStdString(), m.isNeverSaved(),
                m.isDirty()};
    }
    // Uses EXPECT for all four fields, so one wrong event shows every field that differs and the
    // later events still run.
    static void expectState(ProjectManagerImpl& m, const State& want, const char* event)
    {
        const State got = state(m);
        EXPECT_EQ(got.name, want.name) << event;
        EXPECT_EQ(got.other, want.other) << event;
        EXPECT_EQ(got.neverSaved, want.neverSaved) << event;
        EXPECT_EQ(got.dirty, want.dirty) << event;
    }
    // The boxes live only in the returned project; they reach the scene when a test passes it to
    // applyProject.
    static graph::ProjectPtr project(int models)
    {
        auto p = std::make_shared<graph::Project>();
        for (int i = 0; i < models; ++i) {
            p->models.push_back(std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1)));
        }
        return p;
    }

    graph::Scene* scene = nullptr;
};

} // namespace

// Each event of the project's life against the state it leaves.
TEST_F(ProjectState, EventsMoveTheState)
{
    // Set before the manager exists, so a constructor that reset the flag would show up as dirty
    // == false in the first check.
    scene->setDirty(true);
    ProjectManagerImpl m;
    expectState(m, {"untitled.wtp", "", true, true}, "construction leaves the scene's flag");

    m.newProject();
    expectState(m, {"untitled.wtp", "", true, false}, "newProject");

    m.projectOpened("/data/jaw.wtp", "wtp");
    expectState(m, {"/data/jaw.wtp", "", false, false}, "open of a wtp file");

    // No manager call lies between this line and the check: isDirty follows the scene's flag at
    // the moment it is asked.
    scene->setDirty(true);
    expectState(m, {"/data/jaw.wtp", "", false, true}, "a scene edit");

    // A qhp file can be read but not saved back, so its path goes to the other name, while the
    // project itself stays untitled, never saved and changed.
    m.projectOpened("/data/old.qhp", "qhp");
    expectState(m, {"untitled.wtp", "/data/old.qhp", true, true}, "open of a qhp file");

    // Applying leaves both names alone and ends with the flag cleared, even though the qhp open
    // before it had set it.
    EXPECT_EQ(m.applyProject(project(2)), 0);
    expectState(m, {"untitled.wtp", "/data/old.qhp", true, false}, "applyProject");
    EXPECT_EQ(scene->getModel().size(), 2u);

    m.projectSaved("/data/new.wtp");
    expectState(m, {"/data/new.wtp", "/data/old.qhp", false, false}, "a save keeps the other project");

    // A model's own change counts as a scene edit.
    scene->getModel()[0]->setExtruder(graph::EXTRUDER_SECOND);
    expectState(m, {"/data/new.wtp", "/data/old.qhp", false, true}, "a model edit");

    m.newProject();
    expectState(m, {"untitled.wtp", "", true, false}, "newProject again");
}

TEST_F(ProjectState, FailuresChangeNothing)
{
    ProjectManagerImpl m;
    m.projectOpened("/data/jaw.wtp", "wtp");
    scene->setDirty(true);
    // Taken with a real name and a dirty scene, so that a failure path which resets either one
    // differs from this copy.
    const State before = state(m);

    graph::ProjectPtr p = project(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.openProject(p, "/data/mesh.stl", nullptr, nullptr), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unknown File Type(stl)!"), std::string::npos) << out;
    // The file name follows the last attempt, even a refused one, while getProjectName keeps the
    // project that is still open.
    EXPECT_EQ(m.fileName(), "mesh.stl");
    expectState(m, before, "open of an unknown kind");

    testing::internal::CaptureStdout();
    EXPECT_NE(m.saveProject("/data/other.wtp", QImage(), QImage(), nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    expectState(m, before, "a failed save");

    EXPECT_EQ(m.applyProject(nullptr), -1);
    expectState(m, before, "applyProject without a project");
    EXPECT_TRUE(scene->getModel().empty());

    // Unchanged: the short save has nothing to write.
    scene->setDirty(false);
    EXPECT_EQ(m.saveProject(QImage(), QImage(), nullptr, nullptr), 0);
}

// The application's open sequence for a sibling project.
TEST_F(ProjectState, SiblingOpenSequence)
{
    ProjectManagerImpl m;
    // The order matters: projectOpened records the names and sets the dirty flag, clearProject
    // must keep those names, and applyProject last brings the flag back to false.
    m.projectOpened("/data/old.qhp", "qhp");
    m.clearProject();
    m.applyProject(project(1));
    expectState(m, {"untitled.wtp", "/data/old.qhp", true, false}, "after the open sequence");
}

TEST_F(ProjectState, ClearEmptiesTheSceneAndKeepsTheNames)
{
    ProjectManagerImpl m;
    m.projectSaved("/data/jaw.wtp");
    m.applyProject(project(3));
    graph::Singleton<graph::PickContainer>::instance()->addModel(scene->getModel()[1]);
    scene->setPreviewSupport(std::make_shared<graph::Support>());
    scene->setEraser(std::make_shared<graph::Eraser>());
    // Leaves model mode on purpose, so that the return to it inside clearProject can be observed.
    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);

    EXPECT_EQ(m.clearProject(), 0);
    EXPECT_EQ(scene->getRenderMode(), graph::RENDER_MODE_MODEL);
    EXPECT_TRUE(scene->getModel().empty());
    EXPECT_TRUE(graph::Singleton<graph::PickContainer>::instance()->getModel().empty());
    EXPECT_EQ(scene->getPreviewSupport(), nullptr);
    EXPECT_EQ(scene->eraser(), nullptr);
    EXPECT_EQ(m.getProjectName().toStdString(), "/data/jaw.wtp");
    EXPECT_FALSE(m.isNeverSaved());

    // The name table was emptied: the same name starts at 0 again.
    auto again = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    scene->setModelFileInfo(again, "jaw", -1);
    EXPECT_EQ(again->sequence(), 0);
}

// A clear empties the undo history of the mode the scene is in, and only
// that one.
TEST_F(ProjectState, ClearEmptiesOnlyTheActiveHistory)
{
    // The stacks outlive single tests, so both are emptied first; a leftover command would make
    // canUndo true for the wrong reason.
    auto* commands = graph::Singleton<graph::CommandManager>::instance();
    commands->stack(graph::RENDER_MODE_MODEL).clearCommand();
    commands->stack(graph::RENDER_MODE_SUPPORT).clearCommand();
    testcommand::Log log;
    // The stack owns the command it is given: clearing the stack deletes it, and the log then
    // lists its number. Both stacks are cleared before the log goes out of scope.
    commands->stack(graph::RENDER_MODE_MODEL).callCommand(new testcommand::CountingCommand(log, 1, true), false);
    commands->stack(graph::RENDER_MODE_SUPPORT).callCommand(new testcommand::CountingCommand(log, 2, true), false);
    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);

    // clearProject also switches the scene back to model mode, so it has to pick the history by
    // the mode that was active before that switch. Picking it afterwards would delete command 1
    // instead of 2.
    ProjectManagerImpl m;
    EXPECT_EQ(m.clearProject(), 0);
    EXPECT_FALSE(commands->stack(graph::RENDER_MODE_SUPPORT).canUndo());
    EXPECT_TRUE(commands->stack(graph::RENDER_MODE_MODEL).canUndo());
    EXPECT_EQ(log.deleted, std::vector<int>{2});

    scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
    EXPECT_EQ(m.clearProject(), 0);
    EXPECT_FALSE(commands->stack(graph::RENDER_MODE_MODEL).canUndo());
    EXPECT_EQ(log.deleted, (std::vector<int>{2, 1}));
}

// While a sliced file is previewed the project is never changed and is
// named after the file.
TEST_F(ProjectState, PreviewMode)
{
    ProjectManagerImpl m;
    m.projectSaved("/data/jaw.wtp");
    scene->setDirty(true);
    scene->setRenderMode(graph::RENDER_MODE_PREVIEW, true);
    EXPECT_FALSE(m.isDirty());
    // With no sliced file loaded, preview mode falls back to this fixed name instead of the
    // project's.
    EXPECT_EQ(m.getProjectName().toStdString(), "untitle.g");

    graph::svg_file_t file;
    auto* preview = new graph::SvgModel();
    preview->initialize("/data/job.svgx", file, nullptr, nullptr);
    preview->setName("job");
    scene->addGcodeModel(preview);
    // The name comes from the path given to initialize, not from the "job" set by setName.
    EXPECT_EQ(m.getProjectName().toStdString(), "/data/job.svgx");
    EXPECT_FALSE(m.isDirty());

    // Preview only hides the project's state: the flag set before it and the saved name come back
    // unchanged.
    scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
    EXPECT_TRUE(m.isDirty());
    EXPECT_EQ(m.getProjectName().toStdString(), "/data/jaw.wtp");

    EXPECT_EQ(m.getSupportedProjectExt(), QStringList({"wtp"}));
    EXPECT_EQ(m.getSupportedProjectExtR(), QStringList({"wtp", "qhp"}));
}

// The task thread's forms write and read without touching the state; the
// GUI thread records the outcome afterwards.
TEST_F(ProjectState, SnapshotFormsLeaveTheStateToTheirRecording)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("jaw.wtp");
    ProjectManagerImpl m;
    m.projectOpened("/data/old.wtp", "wtp");
    // Both the model's own flag and the scene's are set, so a snapshot save that cleared either of
    // them would be noticed.
    auto inScene = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(2, 2, 2)));
    scene->addModel(inScene);
    inScene->setDirtyFlag();
    scene->setDirty(true);
    const State before = state(m);

    // Two models that are not in the scene: the given list is written.
    graph::ModelPtrs given = {
        std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1))),
        std::make_shared<graph::MeshModel>(testmesh::box(Vector3(5, 0, 0), Vector3(6, 1, 1)))};
    testing::internal::CaptureStdout();
    ASSERT_EQ(m.saveProject(path, given, QImage(), QImage(), nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    expectState(m, before, "a snapshot save");
    EXPECT_TRUE(inScene->isDirty()) << "the scene's models keep their flags";

    graph::ProjectPtr read;
    testing::internal::CaptureStdout();
    ASSERT_EQ(m.readProject(read, path, nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read);
    // Two models come from the given list; a save that wrote the scene's content would have stored
    // one.
    EXPECT_EQ(read->models.size(), 2u);
    expectState(m, before, "a read");
    EXPECT_EQ(m.readProject(read, dir.filePath("jaw.stl"), nullptr, nullptr), -1);

    // The second argument tells whether the scene was edited after the snapshot. With false the
    // scene's and the models' flags are cleared; with true the new name is recorded but the
    // project stays dirty.
    m.projectSaved(path, false);
    expectState(m, {path.toStdString(), "", false, false}, "recorded save");
    EXPECT_FALSE(inScene->isDirty());
    scene->setDirty(true);
    m.projectSaved(path, true);
    expectState(m, {path.toStdString(), "", false, true}, "recorded save with an edit since the snapshot");

    // This form takes no kind and goes by the ending of the path.
    m.projectOpened("/data/old.qhp");
    expectState(m, {"untitled.wtp", "/data/old.qhp", true, true}, "recorded open of a qhp file");
    m.projectOpened(path);
    expectState(m, {path.toStdString(), "", false, false}, "recorded open of a wtp file");

    // A failed snapshot save leaves the earlier file as it was.
    const QByteArray earlier = [&] {
        // Read inside a lambda so that this handle is closed before the next save works on the
        // same path.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // A BoxModel will do for tests that stay in memory, but the save is expected to refuse it,
    // unlike the MeshModels above.
    const graph::ModelPtrs unsaveable = {std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1))};
    testing::internal::CaptureStdout();
    EXPECT_NE(m.saveProject(path, unsaveable, QImage(), QImage(), nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
}
