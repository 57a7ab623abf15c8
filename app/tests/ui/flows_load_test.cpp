/*
 * Puts LoadDlgMgr through loading and saving with real files, the shared scene and the task
 * thread. A load request passes a busy check, the choice of acceptable files and, for a project
 * over unsaved work, a save question before its files go to a task. Cases therefore check the
 * boxes and signals right after the call and the scene after TaskWatch has seen the task stop.
 * Dialog answers are queued before the call that uses them, and both the answers and the stop
 * counts run on through a case. The last cases follow models that arrive in the scene and are
 * levelled, laid out or offered a place on the platform.
 */
#include "flows/LoadDlgMgr.h"

#include "FlowTest.h"

#include "back/ConfigMgr.h"
#include "back/TaskLoadFile.h"
#include "back/TaskSaveFile.h"
#include "back/PathMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/RenderSlcData.h"
#include "graph/SlcModel.h"
#include "graph/Support.h"

#include <zrmesh/SlcData.h>

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QSettings>
#include <QTemporaryDir>

using flowtest::gm;
using tasktest::TaskWatch;

namespace {

// These return process-wide objects, so a mode or setting changed through them stays until it is
// set again.
LoadDlgMgr& files() { return *Singleton<LoadDlgMgr>::instance(); }
UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
ConfigMgr& config() { return *Singleton<ConfigMgr>::instance(); }

// Builds the expected list when the same message must appear n times; comparing whole lists checks
// the text and the number of boxes together.
QStringList repeated(const QString& text, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// A plate of 20 x 20 x 2 mm standing on its edge, with the level plane a
// load finds (its large face) set as the model manager sets it.
graph::ModelPtr standingPlate(float x, const std::string& name)
{
    // The box is 2 mm deep and 20 mm high. Levelled on its large face it is 2 mm high, so the
    // height alone tells whether levelling took place.
    graph::ModelPtr model = flowtest::boxModel({x, 0, 0}, {x + 20, 2, 20}, name);
    // The plane is the face at y = 0 with its normal pointing outwards. It is set by hand because
    // this model is built in memory and doesn't come from a load.
    std::static_pointer_cast<graph::MeshModel>(model)->getModelMesh()->m_maxPlane =
        zrmesh::Plane(zrmesh::Vector3(0, -1, 0), 0.0f);
    return model;
}

// Measures the extent in z and not the top, so moving a model up or down doesn't change the
// result.
float height(const graph::ModelPtr& m) { return m->aabb().max.z - m->aabb().min.z; }

} // namespace

// Which offered paths load together, by UI mode.
SCENE_TEST(LoadDlgMgr, AcceptedFiles)
{
    // Prepares the scene before anything else; if that fails the case ends here and no later check
    // reports a misleading error.
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    // The paths need not exist, since the choice goes by suffix, ignoring case. Meshes and SLC
    // files may come together, while a project or a slice file can't be mixed with them. Unknown
    // files are dropped from an otherwise good list: a.stl, readme.txt and b.3MF leave two. The
    // preview takes a single .svgx, and two give nothing. The support, hole and label modes take
    // none of the files offered here.
    const struct {
        UiMode mode;
        QStringList given;
        QStringList accepted;
    } cases[] = {
        {UiModeModels, {"/d/a.STL", "/d/b.obj", "/d/c.slc"}, {"/d/a.STL", "/d/b.obj", "/d/c.slc"}},
        {UiModeModels, {"/d/p.wtp"}, {"/d/p.wtp"}},
        {UiModeModels, {"/d/old.QHP"}, {"/d/old.QHP"}},
        {UiModeModels, {"/d/s.svgx"}, {"/d/s.svgx"}},
        {UiModeModels, {"/d/a.stl", "/d/p.wtp"}, {}},
        {UiModeModels, {"/d/p.wtp", "/d/a.stl"}, {}},
        {UiModeModels, {"/d/a.3mf", "/d/s.svgx"}, {}},
        {UiModeModels, {"/d/readme.txt"}, {}},
        {UiModeModels, {"/d/a.stl", "/d/readme.txt", "/d/b.3MF"}, {"/d/a.stl", "/d/b.3MF"}},
        {UiModeModels, {"/d/noext"}, {}},
        {UiModeSlicePreview, {"/d/s.svgx"}, {"/d/s.svgx"}},
        {UiModeSlicePreview, {"/d/a.stl"}, {}},
        {UiModeSlicePreview, {"/d/p.wtp"}, {}},
        {UiModeSlicePreview, {"/d/s.svgx", "/d/t.svgx"}, {}},
        {UiModeSupports, {"/d/a.stl"}, {}},
        {UiModeSupports, {"/d/s.svgx"}, {}},
        {UiModeHoles, {"/d/p.wtp"}, {}},
        {UiModeLabels, {"/d/a.stl"}, {}},
    };
    for (const auto& c : cases) {
        // Adds mode and paths to a failure message, as the rows share the same check.
        SCOPED_TRACE(QString("mode %1: %2").arg(c.mode).arg(c.given.join(' ')).toStdString());
        ui().setUiMode(c.mode, nullptr);
        EXPECT_EQ(files().getAcceptedFileList(c.given), c.accepted);
    }
    // The mode is shared state; left at labels it would make later loads refuse their files.
    ui().setUiMode(UiModeModels, nullptr);
}

// File > Load: the dialog in the remembered folder with the filter of the
// mode; nothing acceptable warns, a cancel says nothing, accepted files load
// and their folder is remembered.
SCENE_TEST(LoadDlgMgr, OpenDialog)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString a = flowtest::writeBoxStl(d + "/a.stl", 10, 20, 20);
    const QString b = flowtest::writeBoxStl(d + "/b.STL", 8, 60, 20);
    // Kept from before the first call, to show that cancelled and refused choices leave the folder
    // alone.
    const QString remembered = config().loadFileDir;
    QSignalSpy loaded(&files(), &LoadDlgMgr::fileLoaded);
    TaskWatch watch;

    FileAnswers dialogs;
    // One answer per loadFile() call, used in this order.
    dialogs.open({});                        // cancelled
    dialogs.open({a, d + "/p.wtp"});         // nothing acceptable together
    dialogs.open({d + "/readme.txt"});       // nothing acceptable
    dialogs.open({a, d + "/notes.txt", b});  // two meshes
    MsgAnswers boxes;
    EXPECT_FALSE(files().loadFile());
    EXPECT_TRUE(boxes.boxes().isEmpty()) << "a cancel says nothing";
    // A mesh with a project and a lone text file are both refused, each with its own box; the
    // cancel before them added none.
    EXPECT_FALSE(files().loadFile());
    EXPECT_FALSE(files().loadFile());
    ASSERT_EQ(boxes.boxes().size(), 2);
    for (const MsgAnswers::Box& box : boxes.boxes()) {
        EXPECT_EQ(box.title, "Information");
        EXPECT_EQ(box.text, "Please check file types. Sorrelvaunt cannot support multiple file types at once, aside "
                            "from STL and OBJ files. ");
        EXPECT_EQ(box.icon, ":/msg-warnning");
    }
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(config().loadFileDir, remembered);

    // notes.txt is dropped without a word because the two meshes beside it load together, so two
    // files are handed over.
    EXPECT_TRUE(files().loadFile());
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded[0][0].toString(), a);
    EXPECT_EQ(loaded[1][0].toString(), b);
    EXPECT_EQ(config().loadFileDir, d);
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_EQ(flowtest::modelCount(), 2);

    ASSERT_EQ(dialogs.openRequests().size(), 4);
    const FileDlg::Request& first = dialogs.openRequests()[0];
    EXPECT_EQ(first.caption, "Select a file to load");
    EXPECT_EQ(first.directory, remembered);
    EXPECT_EQ(first.filters, QStringList({"*.wtp *.qhp *.stl *.obj *.3mf *.slc *.svgx", "*.wtp *.qhp",
                                          "*.stl *.obj *.3mf *.slc", "*.svgx"}));
    // This dialog opened before its files were accepted, so it still starts in the old folder. The
    // new one shows in the next request below.
    EXPECT_EQ(dialogs.openRequests()[3].directory, remembered) << "remembered once the load started";

    // The preview mode offers slice files only.
    ui().setUiMode(UiModeSlicePreview, nullptr);
    // The four earlier answers are used up, so this one goes to the preview's dialog. It cancels,
    // as only the request matters here.
    dialogs.open({});
    EXPECT_FALSE(files().loadFile());
    ASSERT_EQ(dialogs.openRequests().size(), 5);
    EXPECT_EQ(dialogs.openRequests()[4].filters, QStringList({"*.svgx"}));
    EXPECT_EQ(dialogs.openRequests()[4].directory, d);
    ui().setUiMode(UiModeModels, nullptr);
}

// fileLoaded once per handed file, in order, also for one that then fails
// to load; the task names the failed file.
SCENE_TEST(LoadDlgMgr, FileLoadedForEveryHandedFile)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString good = flowtest::writeBoxStl(d + "/good.stl", 10, 20, 20);
    const QString bad = d + "/bad.stl";
    // A binary STL has an 80 byte header and a little-endian triangle count, here 0x03e8 = 1000,
    // with no triangles after it. The explicit length 4 is needed because the count contains zero
    // bytes that would end a plain string.
    ASSERT_TRUE(flowtest::writeBytes(bad, QByteArray(80, ' ') + QByteArray("\xe8\x03\0\0", 4)));
    const QString other = flowtest::writeBoxStl(d + "/other.stl", 10, 60, 20);
    QSignalSpy loaded(&files(), &LoadDlgMgr::fileLoaded);
    TaskWatch watch;
    MsgAnswers boxes;
    ASSERT_TRUE(files().loadFile(QStringList{good, bad, other}));
    // The signal reports the hand-over and not the result, so all three have come before the task
    // is awaited.
    ASSERT_EQ(loaded.count(), 3) << "right after the hand-over";
    EXPECT_EQ(loaded[0][0].toString(), good);
    EXPECT_EQ(loaded[1][0].toString(), bad);
    EXPECT_EQ(loaded[2][0].toString(), other);
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(),
              "errored 5 Failed to load file. " + bad + "\nThe file is cut short: it holds 0 of its 1000 triangles.");
    // The file after the broken one still loads: two of three models arrive although the task ends
    // in an error.
    EXPECT_EQ(flowtest::modelCount(), 2);
    EXPECT_TRUE(boxes.boxes().isEmpty()) << "the load's error is the main window's to show";

    // Uses the overload for a single path. The spy isn't cleared, so its count goes from 3 to 4.
    ASSERT_TRUE(files().loadFile(good));
    EXPECT_EQ(loaded.count(), 4);
    ASSERT_TRUE(watch.awaitStops(2));
}

// Every entry point refuses while the task thread is busy, with the busy
// message; nothing is asked or handed over.
SCENE_TEST(LoadDlgMgr, BusyRefusesEverything)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 20, 20, "box")});
    // The task manager gets this object's address, so it has to live until the task has stopped;
    // the wait below makes sure of that.
    flowtest::HoldTask hold;
    TaskWatch watch;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
    MsgAnswers boxes;
    FileAnswers dialogs;
    QSignalSpy loaded(&files(), &LoadDlgMgr::fileLoaded);
    // Five calls, one per entry point. The paths don't exist, which doesn't matter because the
    // busy check comes before any look at the files.
    EXPECT_FALSE(files().loadFile());
    EXPECT_FALSE(files().loadFile(QString("/d/a.stl")));
    EXPECT_FALSE(files().loadFile(QStringList{"/d/p.wtp"}));
    EXPECT_FALSE(files().saveProj());
    files().saveFileAs();
    hold.release();
    ASSERT_TRUE(watch.awaitStops(1));
    // One box per refused call also shows that saveFileAs(), which returns nothing, was turned
    // away.
    EXPECT_EQ(flowtest::boxTexts(boxes), repeated("Working on previous task, please wait...", 5));
    for (const MsgAnswers::Box& box : boxes.boxes())
        EXPECT_EQ(box.title, "Information");
    EXPECT_TRUE(dialogs.openRequests().isEmpty());
    EXPECT_TRUE(dialogs.saveRequests().isEmpty());
    EXPECT_EQ(loaded.count(), 0);
}

// A project given while the scene is unsaved asks first: Cancel loads
// nothing, No loads at once, Yes on a never-saved project opens the save
// dialog (whose Cancel loads nothing) and loads once the save is done.
SCENE_TEST(LoadDlgMgr, ProjectWhileUnsaved)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString project = d + "/p.wtp";
    TaskWatch watch;
    QSignalSpy loaded(&files(), &LoadDlgMgr::fileLoaded);
    // True means the caller may go on, so a clean scene must not hold up a load.
    EXPECT_TRUE(files().questionSaveAndWait(QString())) << "nothing unsaved: nothing to ask";
    {
        // The project to load, saved as a user does.
        scenetest::addModels({scenetest::box(10, 20, 20, "saved")});
        FileAnswers dialogs;
        MsgAnswers boxes;
        // Saving through Save As gives the later blocks a genuine project file. It is also the
        // first task stop, on which the counts below build.
        dialogs.save(project);
        files().saveFileAs();
        ASSERT_TRUE(watch.awaitStops(1));
        ASSERT_EQ(watch.outcome(), "finished");
        ASSERT_TRUE(QFileInfo::exists(project));
    }
    // Starts a project without a file name and adds a model to it. Both conditions are needed:
    // dirty brings up the question, new makes "Yes" ask for a path. The asserts inside stop a
    // block whose scene isn't in that state.
    const auto unsavedScene = [] {
        gm().newProj();
        scenetest::addModels({scenetest::box(10, 60, 20, "unsaved")});
        ASSERT_TRUE(gm().isDirty());
        ASSERT_TRUE(gm().isProjNew());
    };

    const QString question = "Save changes before closing?";
    {
        SCOPED_TRACE("Cancel");
        ASSERT_NO_FATAL_FAILURE(unsavedScene());
        // The answer is the button's position: 0 is Yes, 1 is No, 2 is Cancel.
        MsgAnswers boxes({2});
        EXPECT_FALSE(files().loadFile(project));
        ASSERT_EQ(flowtest::boxTexts(boxes), QStringList{question});
        EXPECT_EQ(boxes.boxes()[0].title, "Information");
        EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({"Yes", "No", "Cancel"}));
        EXPECT_EQ(loaded.count(), 0);
        EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
    }
    {
        SCOPED_TRACE("Yes, then the save dialog cancelled");
        // No save answer is queued, so the dialog is cancelled. The scene is still the unsaved one
        // from the block before, as Cancel changed nothing.
        FileAnswers dialogs;
        MsgAnswers boxes({0});
        EXPECT_FALSE(files().loadFile(project));
        EXPECT_EQ(dialogs.saveRequests().size(), 1);
        EXPECT_EQ(loaded.count(), 0);
        // Still the one stop of the first save: neither a save nor a load was started.
        EXPECT_EQ(watch.stops, 1);
        EXPECT_TRUE(gm().isDirty());
    }
    {
        SCOPED_TRACE("No");
        MsgAnswers boxes({1});
        // "No" gives up the unsaved model and loads at once, again without rebuilding the scene.
        EXPECT_TRUE(files().loadFile(project));
        EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{question});
        ASSERT_EQ(loaded.count(), 1);
        EXPECT_EQ(loaded[0][0].toString(), project);
        ASSERT_TRUE(watch.awaitStops(2));
        EXPECT_EQ(watch.outcome(), "finished");
        EXPECT_EQ(gm().getProjectName(), project);
        EXPECT_FALSE(gm().isDirty());
    }
    {
        SCOPED_TRACE("Yes, saved under a new name, then loaded");
        // The load before left a clean scene, so unsaved work has to be made again or no question
        // would come.
        ASSERT_NO_FATAL_FAILURE(unsavedScene());
        const QString other = d + "/other.wtp";
        FileAnswers dialogs;
        // Typed without a suffix; the project filter adds ".wtp", which the existence check below
        // relies on.
        dialogs.save(d + "/other");
        MsgAnswers boxes({0});
        EXPECT_TRUE(files().loadFile(project));
        ASSERT_EQ(dialogs.saveRequests().size(), 1);
        EXPECT_EQ(dialogs.saveRequests()[0].filters, QStringList{"*.wtp"});
        // Stop 1 was the first save, stop 2 the load after "No", stop 3 this save. loadFile() thus
        // waits for the save to end before it hands over the load, which would replace the scene
        // being saved.
        EXPECT_EQ(watch.stops, 3) << "the save ended before the load was handed over";
        EXPECT_TRUE(QFileInfo::exists(other));
        ASSERT_EQ(loaded.count(), 2);
        ASSERT_TRUE(watch.awaitStops(4));
        EXPECT_EQ(watch.outcome(), "finished");
        EXPECT_EQ(gm().getProjectName(), project);
    }
}

// Save As of the models as a mesh warns about drain holes (with the
// suffix), then about supports; a No saves nothing. The suffix counts
// ignoring case: "scene.WTP" is a project with its picture.
SCENE_TEST(LoadDlgMgr, SaveAsQuestions)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    const QString d = dir.path();
    graph::ModelPtr model = scenetest::box(10, 20, 20, "drilled");
    // The hole sits in the middle of the top face: the box covers 20 to 30 in x and y and is 10 mm
    // high.
    model->addHole(std::make_shared<graph::HoleStructure>(zrmesh::Vector3(25, 25, 10), zrmesh::Vector3(0, 0, 1),
                                                          graph::HoleParam()));
    auto support = std::make_shared<graph::Support>();
    support::MeshTypeInfo post;
    // A small box mesh passed as a post is enough to make the scene count one support.
    post.type = support::MESH_POST;
    post.mesh = std::static_pointer_cast<graph::MeshModel>(scenetest::box(1, 22, 22, "post"))->getModelMesh();
    support->convertMeshInfo({post});
    model->addSupport(support);
    scenetest::addModels({model});
    ASSERT_EQ(gm().getHoleCnt(), 1);
    ASSERT_EQ(gm().getModelSupportCnt(), 1);
    TaskWatch watch;
    // %1 takes the suffix as it was typed, so "mesh.STL" asks about "STL" and not "stl".
    const QString holes = "If saved as %1, the model will save without the drain holes. Continue? ";
    const QString supports = "In order to ensure a successful print, it's highly recommended to alter the original "
                             "file name prior to saving the supports. Continue anyway? ";
    // Two answers for each: the boxes asked take them in turn. The name
    // question comes only for the file a model was loaded from (the last
    // cases, after mesh.3mf was loaded).
    const struct {
        QString typed;
        // Answers are used only as far as questions come. mesh.obj is asked once, so its 1 is left
        // over and the file is saved. The second-last row is asked twice, and the same 1 then
        // stops it. Projects keep holes and supports and are asked nothing.
        int answers[2];
        QStringList asked;
        bool saved;
    } cases[] = {
        {"mesh.stl", {1, 0}, {holes.arg("stl")}, false},
        {"mesh.STL", {2, 0}, {holes.arg("STL")}, false},
        {"mesh.obj", {0, 1}, {holes.arg("obj")}, true},
        {"mesh.3mf", {0, 0}, {holes.arg("3mf")}, true},
        {"scene.WTP", {1, 1}, {}, true},
        {"plain.wtp", {1, 1}, {}, true},
        {"mesh.3mf", {0, 1}, {holes.arg("3mf"), supports}, false},
        {"mesh.3mf", {0, 0}, {holes.arg("3mf"), supports}, true},
    };
    // Counts the tasks that should have run: five saves and one load. The comparison after the
    // loop shows that the refused rows started none.
    int stops = 0;
    bool loaded = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString path = d + "/" + c.typed;
        // False at the first mesh.3mf row, because that row creates the file, and true at the
        // second. The flag keeps the third from loading it again.
        if (c.typed == "mesh.3mf" && QFileInfo::exists(path) && !loaded) {
            // Loaded, the file is a model's source.
            ASSERT_TRUE(files().loadFile(path));
            ASSERT_TRUE(watch.awaitStops(++stops));
            loaded = true;
        }
        // A missing file has an invalid time, and two invalid times are equal, so the comparison
        // also holds for a refused file that was never there.
        const QDateTime before = QFileInfo(path).lastModified();
        FileAnswers dialogs;
        dialogs.save(path);
        MsgAnswers boxes({c.answers[0], c.answers[1]});
        files().saveFileAs();
        EXPECT_EQ(flowtest::boxTexts(boxes), c.asked);
        for (const MsgAnswers::Box& box : boxes.boxes())
            EXPECT_EQ(box.title, "Information");
        if (!c.saved) {
            EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy()) << "nothing handed over";
            EXPECT_EQ(QFileInfo(path).lastModified(), before) << "left as it was";
            // Leaves before the stop count is raised, since a refused save would never deliver the
            // stop that is waited for.
            continue;
        }
        ASSERT_TRUE(watch.awaitStops(++stops));
        EXPECT_EQ(watch.outcome(), "finished");
        EXPECT_TRUE(QFileInfo::exists(path));
        const bool project = c.typed.endsWith("wtp", Qt::CaseInsensitive);
        // The save task is shared between saves, so a mesh saved after a project must not still
        // carry the project's picture.
        EXPECT_EQ(LoadDlgMgr::saveTask().thumb().isNull(), !project) << "a project gets its picture";
        if (project) {
            EXPECT_EQ(LoadDlgMgr::saveTask().thumb().size(), QSize(256, 256));
        }
    }
    EXPECT_EQ(watch.stops, stops);
}

// The Save As filter: projects with meshes, projects, meshes while there are
// mesh models; projects only for an empty scene or one with an SLC model.
// The dialog proposes the scene's name in the remembered folder, and the
// chosen folder is remembered and written at once.
SCENE_TEST(LoadDlgMgr, SaveAsFilters)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    const QString d = dir.path();
    TaskWatch watch;
    FileAnswers dialogs;
    MsgAnswers boxes;
    const QStringList all = {"*.wtp *.stl *.obj *.3mf", "*.wtp", "*.stl *.obj *.3mf"};

    // Without a queued answer the dialog counts as cancelled, yet its request is recorded. The
    // requests are compared at the end, by index.
    files().saveFileAs(); // empty scene, cancelled
    scenetest::addModels({scenetest::box(10, 20, 20, "box")});
    dialogs.save(QString());
    files().saveFileAs();
    // Again without a suffix, so the project is written as named.wtp and the name proposed later
    // is "named".
    dialogs.save(d + "/named");
    files().saveFileAs();
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_TRUE(QFileInfo::exists(d + "/named.wtp"));
    EXPECT_EQ(config().loadFileDir, d);
    QSettings stored(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    EXPECT_EQ(stored.value("history/loadFileDir").toString(), d) << "written at once";
    files().saveFileAs();

    // The box stays in the scene; one SLC model beside it is enough to take the mesh formats out
    // of the filter.
    scenetest::addModels({scenetest::slcSquare()});
    ASSERT_TRUE(gm().hasSlc());
    files().saveFileAs();

    // In order: the empty scene, the cancelled box, the save as "named", the cancel after it, and
    // the scene with an SLC model.
    ASSERT_EQ(dialogs.saveRequests().size(), 5);
    EXPECT_EQ(dialogs.saveRequests()[0].filters, QStringList{"*.wtp"}) << "an empty scene";
    EXPECT_EQ(dialogs.saveRequests()[1].filters, all);
    EXPECT_EQ(dialogs.saveRequests()[1].caption, "Select a path to save file");
    EXPECT_EQ(dialogs.saveRequests()[3].filters, all);
    EXPECT_EQ(dialogs.saveRequests()[3].directory, d + "/named") << "the project's name in the chosen folder";
    EXPECT_EQ(dialogs.saveRequests()[4].filters, QStringList{"*.wtp"}) << "with an SLC model";
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(watch.stops, 1);
}

// Arriving models: with automatic layout one model is levelled on the
// plane its load found and laid out, a batch of two only laid out; without,
// a model off the platform is offered to be put on it.
SCENE_TEST(LoadDlgMgr, ArrivingModels)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    // Creates the manager if it doesn't exist yet, so that it is there to react when the models
    // arrive.
    files();
    // The first platform question gets No and the second Yes. The boxes must be empty until then,
    // or an earlier question would use up an answer.
    MsgAnswers boxes({1, 0});
    config().autoLayout = true;
    const graph::ModelPtr one = standingPlate(20, "one");
    ASSERT_FLOAT_EQ(height(one), 20.0f);
    scenetest::addModels({one});
    // The plate has turned from its 2 mm edge onto its large face, so 20 mm became 2 mm. The
    // tolerance allows for rounding in the rotation.
    EXPECT_NEAR(height(one), 2.0f, 1e-3) << "levelled";
    EXPECT_TRUE(gm().canUndoEdit());

    const graph::ModelPtr a = standingPlate(-400, "a");
    const graph::ModelPtr b = standingPlate(-450, "b");
    // Makes sure that both start off the platform; otherwise the check after the layout would hold
    // without any layout.
    ASSERT_FALSE(gm().isModelListInPlatformOrCenter({a, b}));
    // One call with both models makes them a single batch. Added one by one, they would each
    // arrive as a single model.
    scenetest::addModels({a, b});
    EXPECT_FLOAT_EQ(height(a), 20.0f) << "two are not levelled";
    EXPECT_FLOAT_EQ(height(b), 20.0f);
    EXPECT_TRUE(gm().isModelListInPlatformOrCenter({a, b})) << "laid out onto the platform";
    EXPECT_TRUE(boxes.boxes().isEmpty());

    config().autoLayout = false;
    // Lies around the origin, from -5 to 5 in x and y, and so needs no question even with
    // automatic layout off.
    const graph::ModelPtr on = scenetest::box(10, -5, -5, "on");
    scenetest::addModels({on});
    EXPECT_TRUE(boxes.boxes().isEmpty()) << "on the platform: nothing to ask";
    const graph::ModelPtr off1 = scenetest::box(10, -500, 0, "off1");
    scenetest::addModels({off1});
    // Same place as off1 but a separate arrival, so the question comes again and takes the second
    // answer.
    const graph::ModelPtr off2 = scenetest::box(10, -500, 0, "off2");
    scenetest::addModels({off2});
    ASSERT_EQ(flowtest::boxTexts(boxes), repeated("This model is off the platform, do you want to put it on the platform?", 2));
    EXPECT_FALSE(gm().isModelListInPlatformOrCenter({off1})) << "No leaves it";
    EXPECT_TRUE(gm().isModelListInPlatformOrCenter({off2})) << "Yes puts it on the platform";
    EXPECT_FLOAT_EQ(height(off2), 10.0f);
}

// A real file through the whole road: loaded, levelled on the plane the
// model manager found, laid out.
SCENE_TEST(LoadDlgMgr, LoadedFileIsLevelled)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    // The plane set by hand is lost on the way: an STL file holds triangles only, so the load has
    // to find the large face by itself.
    const graph::ModelPtr plate = standingPlate(0, "plate");
    const QString path = dir.filePath("plate.stl");
    // With the identity matrix the corners are written where they are, so the file still holds the
    // plate standing 20 mm high.
    zrmesh::MeshLoader::saveMesh(QFile::encodeName(path).toStdString(),
                                 {{std::static_pointer_cast<graph::MeshModel>(plate)->getModelMesh(),
                                   zrmesh::Matrix4::identity}},
                                 true, nullptr, nullptr);
    config().autoLayout = true;
    TaskWatch watch;
    MsgAnswers boxes;
    QVector<graph::ModelPtr> arrived;
    // Connected before the load starts. It keeps the first model of each arrival, and one entry in
    // the end means that the file came in as one arrival.
    QObject::connect(&gm(), &GraphMgr::modelLoaded, &gm(), [&](graph::ModelPtrs m) { arrived += m.front(); });
    ASSERT_TRUE(files().loadFile(path));
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_EQ(arrived.size(), 1);
    // Starting from 20 mm, this height is reached only if the plane found in the loaded mesh was
    // the large face.
    EXPECT_NEAR(height(arrived.front()), 2.0f, 1e-3);
    EXPECT_TRUE(gm().isModelListInPlatformOrCenter({arrived.front()}));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}
