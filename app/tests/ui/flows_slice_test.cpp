/*
 * Drives SliceDlgAid the way the printing dialog does and checks the slice profile, the temporary
 * slice file and the export names that come out. A ChoiceScope sets the stored choice,
 * getSliceProfile or getBaseProfile turns it into a profile, and slice() hands that to doSlice and
 * waits for the task to stop. Tests that go on to use the result then wait for the helper's signal
 * or a valid slice file, since the task's stop is not the last step. The singletons are shared
 * state, so the stored choice, the solutions map and the language are put back after use. A shell
 * script takes the engine's place where a slice must be caught in mid-run.
 */
#include "flows/LoadDlgMgr.h"
#include "flows/SliceDlgAid.h"

#include "FixtureLanguage.h"
#include "FlowTest.h"

#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/PathMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include "graph/MeshModel.h"

#include <zrslicer/config_parser.h>
#include <zrslicer/disk_file.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <signal.h>

using flowtest::gm;
using tasktest::TaskWatch;

namespace {

SliceDlgAid& aid() { return *Singleton<SliceDlgAid>::instance(); }
UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
// Read afresh on each call. The id is the key of both the stored slice choice and the stored
// solutions, so it must stay the same while a ChoiceScope lives.
int machineId() { return ui().machineId(); }

// The configuration as the engine reads it: its INI text.
QByteArray iniText(const zrslicer::slicer_config_t& config)
{
    // Removed with its file on return, after the bytes have been read into the result.
    QTemporaryDir dir;
    const QString path = dir.filePath("c.cfg");
    // Parser and file pointer are temporaries of this statement, so nothing here still holds the
    // file when it is read back.
    zrslicer::ConfigParser().save(std::make_shared<zrslicer::DiskFile>(QFile::encodeName(path).toStdString()), config);
    return flowtest::bytesOf(path);
}

zrslicer::slicer_config_t defaults()
{
    zrslicer::slicer_config_t c;
    zrslicer::ConfigParser().set_default(c);
    return c;
}

// A solution of 0.05 mm whose every value differs from the defaults.
SlicePrefDLP solution()
{
    SlicePrefDLP s;
    s.layerHeight = 0.05f;
    s.baseTime = 7.0f;
    s.attachTime = 9.0f;
    // Deliberately not a whole number: solved() expects 6 layers, so rounding to 7 would show.
    s.gradualTimeLayer = 6.7f;
    s.lightIntensity = 0.8f;
    s.xAdjust = 101.0f;
    s.yAdjust = 99.0f;
    s.innerOfs = 0.1f;
    s.outerOfs = 0.0f;
    s.fillDensity = 0.2f;
    s.shellThickness = 1.0f;
    s.fillThickness = 1.5f;
    s.hollowTouchPlat = true;
    s.raftThickness = 0.5f;
    s.raftMargin = 4.0f;
    s.supportSpace = 0.3f;
    s.baseInfillEnable = true;
    s.baseInfillDensity = 0.4f;
    s.baseInfillThickness = 1.2f;
    s.baseInfillHeight = 1.0f;
    return s;
}

// What that solution makes of the defaults at 0.05 mm with print mode 1.
zrslicer::slicer_config_t solved()
{
    // Starts from the defaults, so an option the solution should not touch has to keep its default
    // to compare equal.
    zrslicer::slicer_config_t c = defaults();
    c.precision = 0.02f;
    c.layerHeight = 0.05f;
    c.dimension = {true, 0.05f, 0.0f};
    c.dlpBaseParam.baseTime = 7.0f;
    c.dlpBaseParam.attachTime = 9.0f;
    // The added half layer keeps a float quotient just under a whole number from losing a layer:
    // 0.525 / 0.05 is 10.5, cut to 10. The 0.5 is the solution's raftThickness, although the raft
    // itself stays off.
    c.dlpBaseParam.attachLayerCnt = 10; // (0.025 + 0.5) / 0.05
    c.dlpBaseParam.gradualTimeLayerCnt = 6;
    c.dlpBaseParam.lightIntensityRatio = 0.8f;
    c.dlpBaseParam.printMode = 1;
    c.poly2img.adjustX = 101.0f;
    c.poly2img.adjustY = 99.0f;
    c.infill.enable = true;
    c.infill.density = 0.2f;
    c.infill.topSolidCnt = 20; // 1.0 / 0.05
    c.infill.bottomSolidCnt = 20;
    // Both thicknesses come from the solution's fillThickness of 1.5. Its shellThickness of 1.0
    // shows only in the two solid layer counts above.
    c.infill.shellThickness = 1.5f;
    c.infill.infillThickness = 1.5f;
    c.infill.hollowTouchPlat = true;
    // The outline precision and edge values are read from the old c.raft while the braces build a
    // new value, and only then is it assigned, so they keep their defaults.
    c.raft = {false, 4.0f, 0.5f, false, c.raft.outlineZPrecision, false, c.raft.edgeAngle, c.raft.edgeHeight,
              c.raft.edgeThickness};
    c.supportSpace.space = 0.3f;
    c.supportSpace.tipTopHeight = 0.0f; // no supports in the scene
    c.raftName.enable = false;
    // The 20 layers come from baseInfillHeight: 1.025 / 0.05 is 20.5, cut to 20. Thickness and
    // density are passed on as they are.
    c.bottomHoleInfill = {true, 20, 1.2f, 0.4f}; // (0.025 + 1.0) / 0.05
    return c;
}

// The stored slice choice of the printer model, for one scope.
class ChoiceScope {
public:
    // The previous choice is copied in the initializer list, before the body writes through the
    // reference to the live entry.
    ChoiceScope(int material, const QString& name, double height, int printMode)
        : m_previous(ConfigMgr::sliceCfg(machineId()))
    {
        CfgSlice& c = ConfigMgr::sliceCfg(machineId());
        c.material = material;
        c.materialName = name;
        c.customHeight = height;
        c.printSpeedMode = printMode;
    }
    // Looks the entry up again by machineId(), so a change of printer model inside the scope would
    // put the old choice into the wrong model's entry.
    ~ChoiceScope() { ConfigMgr::sliceCfg(machineId()) = m_previous; }
    // A copy would write the old choice back a second time, possibly over a newer one.
    ChoiceScope(const ChoiceScope&) = delete;
    ChoiceScope& operator=(const ChoiceScope&) = delete;

private:
    CfgSlice m_previous;
};

// The base profile the printing dialog slices with.
engine::SliceProfile baseProfile()
{
    engine::SliceProfile p;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
    // void. After a failure the profile is still returned and the test goes on.
    EXPECT_TRUE(aid().getBaseProfile(p));
    return p;
}

// A slice of the scene as the printing dialog starts it; true once it
// ended with the outcome.
::testing::AssertionResult slice(TaskWatch& watch, const engine::SliceProfile& profile, const QString& outcome)
{
    // Taken before the start, so the wait below is for this slice's own stop, whatever number of
    // tasks the watch has already counted.
    const int stops = watch.stops;
    if (!aid().doSlice(profile, {}, "job"))
        return ::testing::AssertionFailure() << "doSlice refused";
    const ::testing::AssertionResult ended = watch.awaitStops(stops + 1);
    if (!ended)
        return ended;
    // The actual outcome goes into the message, so a failed ASSERT_TRUE at the caller tells how
    // the slice ended.
    if (watch.outcome() != outcome)
        return ::testing::AssertionFailure() << "ended " << watch.outcome().toStdString();
    return ::testing::AssertionSuccess();
}

// An engine that reports once, writes its process id and waits to be
// stopped.
QString waitingEngine(const QString& dir)
{
    const QString path = dir + "/waiting-engine.sh";
    // The process id is written before the progress line, and exec lets sleep take over the
    // shell's process. The id in the file is therefore the one still running, and killing it
    // leaves no child behind.
    flowtest::writeBytes(path, QString("#!/bin/sh\necho $$ > %1/engine.pid\necho 'progress: 0.1'\nexec sleep 600\n")
                                   .arg(dir)
                                   .toUtf8());
    // The script is started by its path as exePath, so it needs the execute permission.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The slice profile from the stored choice: the user profile's solutions
// for material -1, the stored solutions otherwise; the values of the
// solution of the chosen height, or only the height, the raft switches and
// the print mode without one.
SCENE_TEST(SliceDlgAid, SliceProfileFromTheChoice)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const int id = machineId();
    // Differs from solution() in height and base time and stands first in the lists, so code that
    // simply took the first solution would give a different configuration.
    SlicePrefDLP coarse = solution();
    coarse.layerHeight = 0.1f;
    coarse.baseTime = 1.0f;
    ASSERT_TRUE(CustomSlnMgrDLP::saveNewSln(id, "Fast", DatDLPSln{-1, {coarse, solution()}}));
    // A reference into the live map: the cases below write their solutions where getSliceProfile
    // looks for them.
    std::map<int, QVector<SlicePrefDLP>>& stored = Singleton<ConfigMgr>::instance()->solutionDLPs[id];
    int resin = 0;
    // The map is ordered by key, so this finds the smallest positive id. Negative ids are the user
    // profile and the custom material.
    for (const auto& entry : stored)
        if (entry.first > 0 && resin == 0)
            resin = entry.first;
    ASSERT_GT(resin, 0) << "the printer model has resins";
    // A full copy to put back after the loop. The loop uses EXPECT checks only, since an ASSERT
    // would return before the map is restored.
    const std::map<int, QVector<SlicePrefDLP>> before = stored;
    SlicePrefDLP solid = solution();
    solid.fillDensity = 1.0f;

    // Only the height, the raft switches and the print mode.
    const auto only = [](float height) {
        zrslicer::slicer_config_t c = defaults();
        c.layerHeight = height;
        c.raft.enable = false;
        c.raft.bevelEdge = false;
        c.raft.squareOutline = false;
        c.dlpBaseParam.printMode = 1;
        return c;
    };
    // A fill density of 1 means a solid body: infill is switched off, while the solid layer counts
    // and thicknesses stay as solved.
    zrslicer::slicer_config_t solidSolved = solved();
    solidSolved.infill.enable = false;
    solidSolved.infill.density = 1.0f;
    const struct {
        const char* name;
        int material;
        QString materialName;
        QVector<SlicePrefDLP> storedList; // for the material, when not -1
        double height;
        zrslicer::slicer_config_t expected;
    } cases[] = {
        {"user profile", -1, "Fast", {}, 0.05, solved()},
        {"user profile, no solution of the height", -1, "Fast", {}, 0.075, only(0.075f)},
        {"unknown user profile", -1, "Missing", {}, 0.05, only(0.05f)},
        {"custom material", -2, "[Custom Material]", {solution()}, 0.05, solved()},
        {"resin", resin, "x", {coarse, solution()}, 0.05, solved()},
        {"resin, fill density 1", resin, "x", {solid}, 0.05, solidSolved},
        {"resin, no solution of the height", resin, "x", {coarse, solution()}, 0.123, only(0.123f)},
        {"resin within 0.0001 of the height", resin, "x", {solution()}, 0.05009, [] {
             // 0.05009 is 0.00009 from the solution's 0.05, so the solution matches, yet the layer
             // height is the one asked for. The counts stay at 20 and 10: plain truncation at this
             // height would give 19 for 1.0 / 0.05009 and 9 for 0.5 / 0.05009.
             zrslicer::slicer_config_t c = solved();
             c.layerHeight = 0.05009f;
             c.bottomHoleInfill.layerCnt = int((0.5 * 0.05009 + 1.0) / 0.05009);
             return c;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // User profiles bring their solutions from the saved file name, so the map is left alone
        // for -1. For other materials the whole list is replaced, and a case does not see the
        // solutions of the one before.
        if (c.material != -1)
            stored[c.material] = c.storedList;
        ChoiceScope choice(c.material, c.materialName, c.height, 1);
        zrslicer::slicer_config_t config = defaults();
        SliceDlgAid::getSliceProfile(config);
        // Comparing the INI text covers the options the engine is given in one check, and a
        // mismatch prints as readable lines.
        EXPECT_EQ(iniText(config), iniText(c.expected));
        EXPECT_EQ(config.dlpBaseParam.attachLayerCnt, c.expected.dlpBaseParam.attachLayerCnt);
    }
    stored = before;
}

// The base profile: the engine and its default configuration beside the
// program, the printer model's volume, holes and colour, the material name
// as stored for a user profile and translated otherwise.
SCENE_TEST(SliceDlgAid, BaseProfile)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    // In a language other than English a translated material name can be told from the stored one.
    useLanguage(fixtureLanguage);
    const PathMgr& paths = *Singleton<PathMgr>::instance();
    const DatMachine& machine = *ui().machine();
    {
        ChoiceScope choice(-2, "[Custom Material]", 0.05, 0);
        engine::SliceProfile p;
        // A hole already in the profile shows that the model's holes are added behind it. Calling
        // getBaseProfile twice on one profile would therefore list them twice.
        p.platHoles.push_back({1.0f, 2.0f, 3.0f});
        ASSERT_TRUE(aid().getBaseProfile(p));
        EXPECT_EQ(p.materialName, QString::fromUtf8("[Résine personnalisée]"));
        EXPECT_EQ(p.exePath, paths.appDir() + "/zrslicer-dlp");
        EXPECT_TRUE(QFileInfo(p.exePath).isExecutable());
        EXPECT_EQ(p.configPath, paths.appDir() + "/default-dlp.cfg");
        EXPECT_EQ(p.appDir, paths.appDir());
        EXPECT_EQ(p.tempDir, paths.tempDir());
        EXPECT_FALSE(p.tempDir.isEmpty());
        EXPECT_EQ(p.sizeX, machine.frameSize[0]);
        EXPECT_EQ(p.sizeY, machine.frameSize[1]);
        EXPECT_EQ(p.sizeZ, machine.frameSize[2]);
        ASSERT_EQ(p.platHoles.size(), machine.platHoles.size() + 1) << "appended";
        for (size_t i = 0; i < machine.platHoles.size(); ++i)
            EXPECT_EQ(p.platHoles[i + 1].x, machine.platHoles[i].x);
        EXPECT_EQ(p.supportExtruder, 1);
        EXPECT_EQ(p.config.dlpBaseParam.color, machine.color.toStdString());
        EXPECT_EQ(p.config.dlpBaseParam.printMode, 0);
        EXPECT_FALSE(p.config.raft.enable);
    }
    {
        // The same name as above with only the material id changed, so it is the id, not the text,
        // that decides about translating.
        ChoiceScope choice(-1, "[Custom Material]", 0.05, 0);
        engine::SliceProfile p;
        ASSERT_TRUE(aid().getBaseProfile(p));
        EXPECT_EQ(p.materialName, "[Custom Material]") << "a user profile's name as stored";
    }
    useLanguage("en_US");
}

// The temporary slice file of a real slice: in the private temporary folder,
// held for preview, export and sending; its own preview keeps it, an edit,
// a new slice and another print file's preview discard it.
SCENE_TEST(SliceDlgAid, TemporarySliceFile)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    // Called for its effect alone, so that LoadDlgMgr exists before the first task runs.
    Singleton<LoadDlgMgr>::instance();
    scenetest::addModels({scenetest::box(10, -5, -5, "box")});
    TaskWatch watch;
    MsgAnswers boxes;
    QSignalSpy finished(&aid(), &SliceDlgAid::sliceProcFinished);
    QSignalSpy removed(&aid(), &SliceDlgAid::tmpGcodeRemoved);
    // The process id in the name keeps two running programs from writing to the same slice file.
    const QString tmp = Singleton<PathMgr>::instance()->tempDir() +
                        QString("/slice_%1.svgx").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(SliceDlgAid::tmpSlicePath(), tmp);
    EXPECT_FALSE(aid().isTmpSliceFileValid());
    aid().removeTmpGcode();
    EXPECT_EQ(removed.count(), 0) << "nothing to discard, nothing said";

    const engine::SliceProfile profile = baseProfile();
    ASSERT_TRUE(slice(watch, profile, "finished"));
    // The signal can come after the task's stop, and the checks below need the helper to hold the
    // file already.
    ASSERT_TRUE(flowtest::waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(aid().tmpSliceFile(), tmp);
    EXPECT_TRUE(aid().canSendTmpSliceFile());
    EXPECT_TRUE(QFileInfo::exists(tmp));
    EXPECT_EQ(aid().taskName(), "job");
    EXPECT_TRUE(aid().sliceTask().models().empty()) << "the task let go of the models";

    // Its own preview keeps it.
    aid().loadTmpSliceFile("job.svgx");
    // Counted from the start of the watch: the slice was the first stop, this preview is the
    // second.
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(flowtest::waitFor([&] { return ui().uiMode() == UiModeSlicePreview; }));
    EXPECT_EQ(gm().getGcodeFileName(), tmp);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(tmp));
    ui().setUiMode(UiModeModels, nullptr);

    // An edit discards it.
    removed.clear();
    gm().pickAll();
    ASSERT_TRUE(gm().movePickedModel(1, 0, 0));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(aid().isTmpSliceFileValid());
    EXPECT_FALSE(QFileInfo::exists(tmp));

    // A new slice discards the one before.
    ASSERT_TRUE(slice(watch, profile, "finished"));
    const QString copy = dir.filePath("other.svgx");
    // Copied while the temporary file exists, which gives a real slice file under a path that is
    // not the helper's own.
    ASSERT_TRUE(QFile::copy(tmp, copy));
    removed.clear();
    ASSERT_TRUE(slice(watch, profile, "finished"));
    EXPECT_EQ(removed.count(), 1);
    // Discarded and written again under the same path, so only the signal tells the old file from
    // the new.
    EXPECT_TRUE(QFileInfo::exists(tmp));
    // One signal for each of the three slices so far; the preview adds none. Waiting here makes
    // sure the third is held before another file's preview has to discard it.
    ASSERT_TRUE(flowtest::waitFor([&] { return finished.count() == 3; }));

    // Another print file's preview discards it.
    removed.clear();
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(copy));
    ASSERT_TRUE(watch.awaitStops(watch.stops + 1));
    EXPECT_EQ(gm().getGcodeFileName(), copy);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(tmp));
    ui().setUiMode(UiModeModels, nullptr);

    // And the windows' clean-up.
    ASSERT_TRUE(slice(watch, profile, "finished"));
    ASSERT_TRUE(flowtest::waitFor([&] { return aid().isTmpSliceFileValid(); }));
    aid().cleanTmpSliceFile();
    EXPECT_FALSE(aid().isTmpSliceFileValid());
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// A user profile's name reaches the engine with its double quotes made
// single: the parameter file keeps one token per option.
SCENE_TEST(SliceDlgAid, ProfileNameWithQuotes)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, -5, -5, "box")});
    ASSERT_TRUE(CustomSlnMgrDLP::saveNewSln(machineId(), "Fast \"x\"", DatDLPSln{-1, {solution()}}));
    ChoiceScope choice(-1, "Fast \"x\"", 0.05, 0);
    TaskWatch watch;
    const engine::SliceProfile profile = baseProfile();
    EXPECT_EQ(profile.materialName, "Fast \"x\"");
    // The 20 layers of solution() show that the profile was found by its name with the double
    // quotes still in it.
    EXPECT_EQ(profile.config.infill.topSolidCnt, 20) << "the profile's solution";
    ASSERT_TRUE(slice(watch, profile, "finished"));
    ASSERT_TRUE(flowtest::waitFor([&] { return aid().isTmpSliceFileValid(); }));
    // The name the slice file carries, as its preview reads it.
    aid().loadTmpSliceFile("job");
    ASSERT_TRUE(watch.awaitStops(2));
    ASSERT_EQ(watch.outcome(), "finished");
    // Read back from the finished slice file, so the check covers the whole way through the
    // parameter file and the engine.
    EXPECT_EQ(gm().getGcodeMaterialName(), "Fast 'x'");
    EXPECT_TRUE(aid().isTmpSliceFileValid());
    ui().setUiMode(UiModeModels, nullptr);
}

// A slice whose engine dies fails with "Slicing error.", an aborted one
// ends quietly; either leaves the scene, its history and its unsaved state
// as they were and no temporary slice file, and the next slice works.
SCENE_TEST(SliceDlgAid, FailedAndAbortedSlices)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    scenetest::addModels({scenetest::box(10, -5, -5, "a"), scenetest::box(8, 20, 20, "b")});
    gm().pickAll();
    // The move gives the scene an undo step, so there is history for a failed slice to lose.
    ASSERT_TRUE(gm().movePickedModel(1, 2, 0));
    TaskWatch watch;
    MsgAnswers boxes;
    const engine::SliceProfile good = baseProfile();
    // Leaves a valid slice file behind, so the first case below also shows that a failing slice
    // discards the one before.
    ASSERT_TRUE(slice(watch, good, "finished"));
    ASSERT_TRUE(flowtest::waitFor([&] { return aid().isTmpSliceFileValid(); }));

    graph::ModelPtrs models;
    gm().getModelList(models);
    std::vector<zrmesh::Matrix4> matrices;
    for (const graph::ModelPtr& m : models)
        matrices.push_back(m->fullTransformedMatrix());
    const bool dirty = gm().isDirty();
    ASSERT_TRUE(gm().canUndoEdit());
    const bool redo = gm().canRedoEdit();

    engine::SliceProfile waiting = good;
    waiting.exePath = waitingEngine(dir.path());
    const QString pidFile = dir.filePath("engine.pid");
    const struct {
        const char* name;
        std::function<void()> stop;
        QString outcome;
    } cases[] = {
        {"killed",
         [&] {
             const pid_t pid = flowtest::bytesOf(pidFile).trimmed().toInt();
             // Guards the kill: toInt gives 0 for text that is no number, and signalling process 0
             // would hit the test's own process group.
             ASSERT_GT(pid, 0);
             ASSERT_EQ(::kill(pid, SIGKILL), 0);
         },
         "errored 8 Slicing error."},
        {"aborted", [] { Singleton<TaskMgr>::instance()->abortTask(); }, "aborted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait below would find the id from the case before and stop a slice
        // whose engine has not started yet.
        QFile::remove(pidFile);
        const int stops = watch.stops;
        // Not slice(), which would wait for an end that comes only when the case stops the engine.
        ASSERT_TRUE(aid().doSlice(waiting, {}, "job"));
        ASSERT_TRUE(flowtest::waitFor([&] { return !flowtest::bytesOf(pidFile).trimmed().isEmpty(); }));
        c.stop();
        ASSERT_TRUE(watch.awaitStops(stops + 1));
        EXPECT_EQ(watch.outcome(), c.outcome);
        EXPECT_FALSE(aid().isTmpSliceFileValid());
        EXPECT_FALSE(QFileInfo::exists(SliceDlgAid::tmpSlicePath()));
        graph::ModelPtrs now;
        gm().getModelList(now);
        // Compares the model pointers, so the same objects must be there in the same order. It is
        // fatal because the loop below indexes the matrices by position.
        ASSERT_EQ(now, models);
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i]->fullTransformedMatrix(), matrices[i]) << i;
        EXPECT_EQ(gm().isDirty(), dirty);
        EXPECT_TRUE(gm().canUndoEdit());
        EXPECT_EQ(gm().canRedoEdit(), redo);

        // Also leaves a valid file again for the next case to discard.
        ASSERT_TRUE(slice(watch, good, "finished")) << "the next slice";
        ASSERT_TRUE(flowtest::waitFor([&] { return aid().isTmpSliceFileValid(); }));
        EXPECT_TRUE(QFileInfo::exists(SliceDlgAid::tmpSlicePath()));
    }
    EXPECT_TRUE(boxes.boxes().isEmpty()) << "the slice's error is the windows' to show";
}

// Export names: shortened to 36 UTF-8 bytes, the extension kept, never
// half a character.
SCENE_TEST(SliceDlgAid, ShortNames)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const QString ascii46 = QString(46, 'a');
    const QString han = QString::fromUtf8("\xe6\xbc\xa2"); // 3 bytes
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, two UTF-16 units
    // The limit includes the 5 bytes of ".svgx", which leaves 31 for the rest. Ten han characters
    // take 30, an eleventh would make 38 in all; seven smiles take 28, an eighth would make 37. In
    // "arch.v2." the earlier dots belong to the name, so its 8 bytes leave room for 23 letters.
    const struct {
        QString name;
        QString shortName;
    } cases[] = {
        {ascii46 + ".svgx", QString(31, 'a') + ".svgx"},
        {QString(31, 'b') + ".svgx", QString(31, 'b') + ".svgx"},
        {han.repeated(20) + ".svgx", han.repeated(10) + ".svgx"},
        {"a" + han.repeated(20) + ".svgx", "a" + han.repeated(10) + ".svgx"},
        {smile.repeated(10) + ".svgx", smile.repeated(7) + ".svgx"},
        {"x" + smile.repeated(10) + ".svgx", "x" + smile.repeated(7) + ".svgx"},
        {"arch.v2." + ascii46 + ".svgx", "arch.v2." + QString(23, 'a') + ".svgx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString got = SliceDlgAid::getShortName(QFileInfo("/d/" + c.name), 36);
        EXPECT_EQ(got, c.shortName);
        EXPECT_LE(got.toUtf8().size(), 36);
        // Half a surrogate pair would come back from UTF-8 as a replacement character and compare
        // unequal.
        EXPECT_EQ(QString::fromUtf8(got.toUtf8()), got) << "whole characters";
    }
}

// The export name: 36 bytes pass, 37 ask to shorten; Yes takes the short
// name, asking before it overwrites a file; No to either asks for another
// name, and the file there is left alone.
SCENE_TEST(SliceDlgAid, ExportNames)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString long46 = QString(46, 'a');
    const QString short31 = QString(31, 'a');
    const QString ask = "File name is too long, shorten to %1?";
    // The name that 40 times "e" is shortened to, so only those cases meet the overwrite question.
    ASSERT_TRUE(flowtest::writeBytes(d + "/" + QString(31, 'e') + ".svgx", "earlier"));
    const struct {
        const char* name;
        QStringList typed;     // the names typed in turn
        QVector<int> answers;  // to the boxes, in turn
        QStringList asked;     // the boxes' texts
        QString path;          // "" for false
        int dialogs;           // the save dialogs shown
    } cases[] = {
        {"36 bytes", {QString(31, 'b') + ".svgx"}, {}, {}, d + "/" + QString(31, 'b') + ".svgx", 1},
        {"37 bytes, Yes", {QString(32, 'b') + ".svgx"}, {0}, {ask.arg(QString(31, 'b') + ".svgx")},
         d + "/" + QString(31, 'b') + ".svgx", 1},
        {"46 typed without the suffix, Yes", {long46}, {0}, {ask.arg(short31 + ".svgx")}, d + "/" + short31 + ".svgx", 1},
        {"No, then a short name", {long46, "fine.svgx"}, {1}, {ask.arg(short31 + ".svgx")}, d + "/fine.svgx", 2},
        {"No, then cancelled", {long46}, {1}, {ask.arg(short31 + ".svgx")}, "", 2},
        {"Yes onto a file, overwrite Yes", {QString(40, 'e') + ".svgx"}, {0, 0},
         {ask.arg(QString(31, 'e') + ".svgx"),
          "The file " + d + "/" + QString(31, 'e') + ".svgx already exists. Do you want to overwrite it?"},
         d + "/" + QString(31, 'e') + ".svgx", 1},
        {"Yes onto a file, overwrite No, then another name", {QString(40, 'e') + ".svgx", "other.svgx"}, {0, 1},
         {ask.arg(QString(31, 'e') + ".svgx"),
          "The file " + d + "/" + QString(31, 'e') + ".svgx already exists. Do you want to overwrite it?"},
         d + "/other.svgx", 2},
        {"Yes onto a file, overwrite No, then cancelled", {QString(40, 'e') + ".svgx"}, {0, 1},
         {ask.arg(QString(31, 'e') + ".svgx"),
          "The file " + d + "/" + QString(31, 'e') + ".svgx already exists. Do you want to overwrite it?"},
         "", 2},
        {"cancelled", {}, {}, {}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileAnswers dialogs;
        for (const QString& t : c.typed)
            dialogs.save(d + "/" + t);
        // Answers a case does not give are filled with 2, which no case uses; a box that was not
        // expected shows up in the comparison of the texts.
        MsgAnswers boxes({c.answers.value(0, 2), c.answers.value(1, 2)});
        QString path = "unchanged";
        EXPECT_EQ(aid().getSaveName(path, "job", nullptr), !c.path.isEmpty());
        // The path is checked only on success; nothing is asserted about it after a cancel.
        if (!c.path.isEmpty()) {
            EXPECT_EQ(path, c.path);
        }
        EXPECT_EQ(flowtest::boxTexts(boxes), c.asked);
        ASSERT_EQ(dialogs.saveRequests().size(), c.dialogs);
        EXPECT_TRUE(dialogs.saveRequests()[0].directory.endsWith("/job")) << "the default name first";
        EXPECT_EQ(dialogs.saveRequests()[0].filters, QStringList{"*.svgx"});
        // Holds even after Yes to overwriting: getSaveName only settles the name, and the file
        // there is still untouched when it returns.
        EXPECT_EQ(flowtest::bytesOf(d + "/" + QString(31, 'e') + ".svgx"), "earlier") << "never deleted";
    }
}
