/*
 * Runs whole slices through ZREngine and SliceMgr and checks the result code, the output, the
 * reported progress and what stays in the temporary folder. The EngineSlice fixture gives each
 * test a directory of its own and a profile, which tests adjust before slicing. Several tests
 * replace the engine program with a shell script, /bin/true or a path that does not exist, to
 * force one behaviour. Temporary file names contain the id of the test process, so tests can
 * predict them, compare them with the engine's records, or put an obstacle in their place before
 * the slice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "EngineFixtures.h"
#include "engine/Caller.h"
#include "engine/SliceMgr.h"
#include "engine/ZRCaller.h"
#include "engine/ZREngine.h"
#include "graph/HoleStructure.h"
#include "graph/SupportRaft.h"

using engine::SliceProfile;
using engine::ZREngine;
using engine::ZRModels;
using enginetest::Progress;
using enginetest::readBytes;
using enginetest::tempEntries;
using enginetest::u32At;

namespace {

// The slice runs inside the test process, so its own id is the one found in the names of the
// temporary files.
QString pid()
{
    return QString::number(getpid());
}

QImage thumbnail(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A QImage built from a size alone has undefined pixels, so it is filled before use.
    image.fill(QColor(20, 120, 220));
    return image;
}

// Outputs go directly into m_dir and temporary files into its "temp" subfolder, so a test can list
// either place by itself. Tests edit m_profile before run(), which passes it to the engine as it
// stands.
class EngineSlice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ENGINE_NEEDS_GL();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on
        // the directory.
        ASSERT_TRUE(m_dir.isValid());
        m_temp = m_dir.filePath(QStringLiteral("temp"));
        m_profile = enginetest::engineProfile(m_temp);
    }
    QString out(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QString temp(const QString& name) const { return m_temp + QLatin1Char('/') + name; }

    // Runs one slice quietly; what it printed goes to printed.
    int run(ZREngine& engine, const QString& output, const graph::ModelPtrs& models,
            const QImage* small = nullptr, const QImage* normal = nullptr, Progress* progress = nullptr)
    {
        // Callback and user pointer are set on every run, null included, so an engine that is used
        // again keeps no pointer to an earlier Progress.
        engine.setCallBack(progress ? &Progress::record : nullptr);
        engine.setUserData(progress);
        testing::internal::CaptureStdout();
        const int result = engine.slice(output, models, m_profile, small, normal);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }
    // For tests that need just the code and the output: the engine is gone on return, so its
    // records and paths can no longer be asked for.
    int run(const QString& output, const graph::ModelPtrs& models)
    {
        ZREngine engine;
        return run(engine, output, models);
    }
    // The SVG inside an svgx file.
    static QByteArray svgOf(const QByteArray& svgx) { return svgx.mid(int(u32At(svgx, 24))); }

    // Deletes the directory with all its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_temp;
    SliceProfile m_profile;
    // A member rather than a return value, so that an assertion around run() can still add the
    // engine's output to its message.
    std::string printed;
};

TEST_F(EngineSlice, CubeToSvgxWithThumbnails)
{
    // The two sizes differ, so thumbnails packed in the wrong order would be noticed.
    const QImage small = thumbnail(44, 44);
    const QImage normal = thumbnail(200, 240);
    Progress progress;
    ZREngine engine;
    ASSERT_EQ(0, run(engine, out("cube.svgx"), {enginetest::cubeModel()}, &small, &normal, &progress)) << printed;

    const QByteArray file = readBytes(out("cube.svgx"));
    // The header takes 28 bytes: a 16-byte signature and three 32-bit offsets at 16, 20 and 24.
    ASSERT_GT(file.size(), 28);
    // The length is given because the signature contains zero bytes: 11 characters of text and 5
    // zeros. Without it the literal would end at the first zero.
    EXPECT_EQ(QByteArray("DLP-II 1.1\n\0\0\0\0\0", 16), file.left(16));
    // The offsets tell where the small thumbnail, the normal one and the SVG begin, so the sizes
    // are their differences. With BMPs of 100 and 300 bytes the fields would hold 28, 128 and 428,
    // giving s = 128 - 28 = 100 and t = 428 - 28 - 100 = 300.
    const quint32 s = u32At(file, 20) - 28;
    const quint32 t = u32At(file, 24) - 28 - s;
    EXPECT_EQ(28u, u32At(file, 16));
    EXPECT_EQ(QSize(44, 44), QImage::fromData(file.mid(28, int(s)), "BMP").size());
    EXPECT_EQ(QSize(200, 240), QImage::fromData(file.mid(int(28 + s), int(t)), "BMP").size());
    const QByteArray svg = svgOf(file);
    EXPECT_EQ(QStringLiteral("200"), enginetest::xmlAttribute(svg, "printparams", "layercount"));
    EXPECT_EQ(QStringLiteral("Test Resin"), enginetest::xmlAttribute(svg, "printparams", "materialname"));

    const std::vector<int>& p = progress.percents;
    // Guards front() and the end() - 4 below, which need that many reports to exist.
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(1, p.front());
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end())) << "progress never falls";
    // The repeats are part of the check, so a report added to or dropped from the end of a slice
    // shows up here.
    EXPECT_EQ((std::vector<int>{99, 99, 100, 100}), std::vector<int>(p.end() - 4, p.end()));
    EXPECT_EQ(QStringList(), tempEntries(m_temp)) << "every temporary file of the slice is gone";
    EXPECT_EQ(QStringList({"cube.svgx", "temp"}), enginetest::entries(m_dir.path()));
}

// Thumbnails still being drawn: an svgx slice starts its engine at once and
// asks for them only when it packs, so they are packed all the same; a wts
// output embeds them while the engine runs and asks first. A source that
// answers "stop" stops the slice without an output.
TEST_F(EngineSlice, ThumbnailSourceIsAskedWhereTheOutputNeedsIt)
{
    const struct {
        const char* output;
        bool engineBeforeAsked;
    } cases[] = {{"late.svgx", true}, {"late.wts", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Counts engine starts through the hook, so that the thumbnail source can note how many
        // there were when it was asked.
        std::atomic<int> engines{0};
        // The hook refers to the local counter and outlives this scope unless replaced, so the
        // previous one is put back right after the run. That is also why the run is checked with
        // EXPECT: an ASSERT would return with the hook still pointing at a dead variable.
        const engine::Caller::StartedHook previous = engine::Caller::setStartedHook([&](qint64) { ++engines; });
        // Stays -1 if the source is never asked, which matches neither expected value, 0 or 1.
        int enginesWhenAsked = -1;
        ZREngine engine;
        engine.setThumbnailSource([&](QImage& small, QImage& normal) {
            enginesWhenAsked = engines.load();
            small = thumbnail(44, 44);
            normal = thumbnail(200, 240);
            return true;
        });
        Progress progress;
        EXPECT_EQ(0, run(engine, out(c.output), {enginetest::cubeModel()}, nullptr, nullptr, &progress)) << printed;
        engine::Caller::setStartedHook(previous);
        EXPECT_EQ(c.engineBeforeAsked ? 1 : 0, enginesWhenAsked);
        const std::vector<int>& p = progress.percents;
        ASSERT_GE(p.size(), 4u);
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
        EXPECT_EQ(100, p.back());
        // The offsets read here belong to the svgx header; a wts output is not packed that way.
        if (QString(c.output).endsWith(".svgx")) {
            const QByteArray file = readBytes(out(c.output));
            const quint32 small = u32At(file, 20) - 28;
            EXPECT_EQ(QSize(44, 44), QImage::fromData(file.mid(28, int(small)), "BMP").size());
        }
    }

    ZREngine stopped;
    // Returning false ends the slice with code 1, the same as an abort, and not with one of the
    // failure codes.
    stopped.setThumbnailSource([](QImage&, QImage&) { return false; });
    EXPECT_EQ(1, run(stopped, out("stopped.svgx"), {enginetest::cubeModel()})) << printed;
    EXPECT_FALSE(QFileInfo::exists(out("stopped.svgx")));
}

TEST_F(EngineSlice, RaftNamesTakeTheLabelOutlines)
{
    m_profile.config.raft.enable = true;
    m_profile.config.layerHeight = 0.1f;
    QByteArray layers[2];
    // The two runs differ in nothing but raftName.enable, so any difference in the number of paths
    // comes from the label.
    for (int withNames = 0; withNames < 2; ++withNames) {
        m_profile.config.raftName.enable = withNames == 1;
        ZREngine engine;
        const QString output = out(withNames ? "named.svgx" : "plain.svgx");
        ASSERT_EQ(0, run(engine, output, {enginetest::cubeModel(10, 0, 0, "OK")})) << printed;
        // The raft adds no record of its own: the cube's is the only one, and it names an outline
        // file just when labels are on.
        ASSERT_EQ(1u, engine.tempModels().size());
        EXPECT_EQ(withNames == 1, !engine.tempModels()[0].name.isEmpty());
        const QByteArray svg = svgOf(readBytes(output));
        const int from = svg.indexOf("<g id=\"layer-0\"");
        // indexOf() gives -1 when the group is missing; stopping here keeps the count from
        // covering the wrong part of the SVG.
        ASSERT_GT(from, 0);
        layers[withNames] = svg.mid(from);
    }
    // The letters stand on the raft, in the layers just above it.
    EXPECT_GT(layers[1].count("<path"), layers[0].count("<path")) << "the name is embossed on the raft";
}

// One manager and one profile go through the failures in turn, so a step must not leave its
// obstacle to the next: it switches the option back, clears the folder or takes a fresh
// engineProfile(). The codes pinned are -1 for an engine that refuses its input, 2 for an engine
// that ends without output, 3 for a file that cannot be written, and 4 for an engine or parameter
// file that cannot be used.
TEST_F(EngineSlice, FailuresAndTheirCodes)
{
    const graph::ModelPtrs cube{enginetest::cubeModel()};
    SliceMgr manager;

    // A folder where a label outline file goes: the engine refuses it.
    m_profile.config.raftName.enable = true;
    // A directory under exactly the name of the outline file makes opening that file for writing
    // fail.
    ASSERT_TRUE(QDir().mkpath(temp("ZRTempNamePoly0_0_" + pid() + ".name")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, manager.slice(cube, m_profile, QImage(), QImage(), out("a.svgx"), nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(QStringLiteral("Unknown Fail"), manager.errorString());
    EXPECT_FALSE(QFileInfo::exists(out("a.svgx")));
    m_profile.config.raftName.enable = false;

    // No engine program: nothing of the slice stays.
    QDir(m_temp).removeRecursively();
    // The temporary folder was removed just above, together with the directory planted in it, so
    // the empty listing below speaks for this slice alone.
    m_profile.exePath = out("no-such-engine");
    testing::internal::CaptureStdout();
    EXPECT_EQ(4, manager.slice(cube, m_profile, thumbnail(4, 4), thumbnail(4, 4), out("b.svgx"), nullptr, nullptr));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(QStringLiteral("Process Operation Fail"), manager.errorString());
    EXPECT_NE(std::string::npos, printed.find("zrslicer Caller Start Fail!")) << printed;
    EXPECT_EQ(QStringList(), tempEntries(m_temp));

    // A temporary folder the parameter file cannot name.
    m_profile = enginetest::engineProfile(m_dir.filePath(QStringLiteral("say \"cheese\"")));
    // The parameter file puts its values between double quotes, so a quote inside the folder name
    // would end the value early. The slice is refused with code 4 and the folder is printed, so
    // that the user can see which path is meant.
    testing::internal::CaptureStdout();
    EXPECT_EQ(4, manager.slice(cube, m_profile, QImage(), QImage(), out("c.svgx"), nullptr, nullptr));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find(m_profile.tempDir.toStdString())) << printed;
    EXPECT_EQ(QStringList(), tempEntries(m_profile.tempDir));

    // A thumbnail that cannot be written.
    m_profile = enginetest::engineProfile(m_temp);
    // The same trick as with the outline file: a directory stands where the small thumbnail's BMP
    // has to be written.
    ASSERT_TRUE(QDir().mkpath(temp("ZRTempThumb0_" + pid() + ".bmp")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(3, manager.slice(cube, m_profile, thumbnail(4, 4), QImage(), out("t.svgx"), nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QFileInfo::exists(out("t.svgx")));
    // Cleared because the next step slices in the same temporary folder.
    QDir(temp("ZRTempThumb0_" + pid() + ".bmp")).removeRecursively();

    // An engine that ends well without writing: the output an earlier,
    // stopped slice left is not taken for this one's.
    enginetest::writeBytes(temp("ZRTemp_" + pid() + ".svg"), "<svg>stale</svg>");
    // /bin/true exits with 0 at once and writes nothing, so the stale SVG placed above would be
    // the one thing to pack. Code 2 shows that it is not picked up.
    m_profile.exePath = QStringLiteral("/bin/true");
    testing::internal::CaptureStdout();
    EXPECT_EQ(2, manager.slice(cube, m_profile, QImage(), QImage(), out("stale.svgx"), nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QFileInfo::exists(out("stale.svgx")));

    // No temporary folder at all.
    m_profile = enginetest::engineProfile(QString());
    testing::internal::CaptureStdout();
    EXPECT_EQ(3, manager.slice(cube, m_profile, QImage(), QImage(), out("d.svgx"), nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(QStringLiteral("File Operation Fail"), manager.errorString());
}

TEST_F(EngineSlice, EmptySceneStartsTheEngineWithoutModels)
{
    ZREngine engine;
    // A slice that ends with -1 leaves its parameter file behind, and the checks below read it.
    // After a successful slice the file would be gone.
    EXPECT_EQ(-1, run(engine, out("empty.svgx"), {}));
    EXPECT_TRUE(engine.tempModels().empty());
    const QByteArray line = readBytes(engine.parameterPath());
    EXPECT_TRUE(line.contains("--svg=")) << line.constData();
    EXPECT_FALSE(line.contains("--model")) << line.constData();
}

TEST_F(EngineSlice, FolderNamesAreTakenAsTheyAre)
{
    // The bytes C3 A9 are an accented e in UTF-8. The folder also has a space in its name, so the
    // path has to survive both the quoting and the text conversion on its way to the engine.
    m_profile = enginetest::engineProfile(m_dir.filePath(QString::fromUtf8("caf\xc3\xa9 temp")));
    const QString output = m_dir.filePath(QString::fromUtf8("r\xc3\xa9sultat.svgx"));
    m_profile.config.layerHeight = 0.5f;
    ZREngine engine;
    ASSERT_EQ(0, run(engine, output, {enginetest::cubeModel()})) << printed;
    EXPECT_TRUE(QFileInfo::exists(output));
}

TEST_F(EngineSlice, MaterialNamesCannotAddOptions)
{
    m_profile.config.layerHeight = 1.0f;
    // Would come into being if a material name managed to close its quotes and have the rest read
    // as an option; the last but one name below tries just that.
    const QString evil = m_dir.filePath(QStringLiteral("evil.svg"));
    const QString names[] = {QString(),
                             QStringLiteral("-V"),
                             QStringLiteral("--svg x"),
                             QStringLiteral("\""),
                             QStringLiteral("*"),
                             QString::fromUtf8("\xc3\xa9"),
                             QStringLiteral("<&>"),
                             QStringLiteral("x\" --die-info \"") + evil,
                             QStringLiteral("tab\there")};
    int n = 0;
    for (const QString& name : names) {
        m_profile.materialName = name;
        // Numbered from m0.svgx to m8.svgx, so each name is read back from a file of its own.
        const QString output = out("m") + QString::number(n++) + ".svgx";
        ASSERT_EQ(0, run(output, {enginetest::cubeModel()})) << name.toStdString() << printed;
        // The expected text is what quotable() makes of the name, so the test does not fix which
        // characters are replaced, just that the engine reads back exactly what was meant for it.
        EXPECT_EQ(engine::ZRCaller::quotable(name),
                  enginetest::xmlAttribute(svgOf(readBytes(output)), "printparams", "materialname"))
            << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(evil));
    // Lists the whole directory, since a stray option could also create a file under a name the
    // test does not foresee.
    for (const QString& entry : enginetest::entries(m_dir.path())) {
        EXPECT_TRUE(entry == "temp" || entry.endsWith(".svgx")) << entry.toStdString();
    }
}

TEST_F(EngineSlice, SupportFilesByKind)
{
    m_profile.config.layerHeight = 0.5f;
    // The models come from lambdas so that each case gets a fresh one, with no supports added by
    // another case.
    auto supported = [] {
        auto model = enginetest::cubeModel();
        model->addSupport(enginetest::supportOf({support::MESH_TOP_TIP, support::MESH_POST, support::MESH_BOTTOM_TIP}));
        return model;
    };
    auto bareRaft = [] {
        auto model = enginetest::cubeModel();
        model->setSupportRaft(std::make_shared<graph::SupportRaft>());
        return model;
    };
    auto bottomBalls = [] {
        auto model = enginetest::cubeModel();
        model->addSupport(enginetest::supportOf({support::MESH_POST, support::MESH_BOTTOM_BALL}));
        return model;
    };
    const QString p = "_" + pid() + ".zrm";
    struct Case {
        const char* what;
        graph::ModelPtr model;
        int supportExtruder;
        std::vector<std::pair<QString, engine::ZRModelType>> supports;
        // False where the records are not predicted; the case then checks no more than that the
        // slice succeeds.
        bool exact = true;
    };
    // supportExtruder decides on the files: 1 gives names with index 0, 3 gives names with index
    // 1, and 0 gives none, even though the model has supports. The records come in the order body,
    // tip, bottom.
    const Case cases[] = {
        {"three kinds", supported(), 1,
         {{"ZRTempSup0" + p, engine::ZR_MODEL_SUPPORT},
          {"ZRTempSupTip0" + p, engine::ZR_MODEL_SUPPORT_TIP},
          {"ZRTempSupBTip0" + p, engine::ZR_MODEL_SUPPORT_BOTTOM}}},
        {"index 1", supported(), 3,
         {{"ZRTempSup1" + p, engine::ZR_MODEL_SUPPORT},
          {"ZRTempSupTip1" + p, engine::ZR_MODEL_SUPPORT_TIP},
          {"ZRTempSupBTip1" + p, engine::ZR_MODEL_SUPPORT_BOTTOM}}},
        {"no support files", supported(), 0, {}},
        // A raft without a mesh counts as a part; whether its file holds
        // anything is the writer's business, the slice goes through.
        {"a mesh-less raft only", bareRaft(), 1, {}, false},
        // Bottom balls are counted with the bodies but written with the tips.
        {"bottom balls", bottomBalls(), 1,
         {{"ZRTempSup0" + p, engine::ZR_MODEL_SUPPORT}, {"ZRTempSupBTip0" + p, engine::ZR_MODEL_SUPPORT_BOTTOM}}},
    };
    for (const Case& c : cases) {
        m_profile.supportExtruder = c.supportExtruder;
        ZREngine engine;
        ASSERT_EQ(0, run(engine, out("s.svgx"), {c.model})) << c.what << printed;
        // Removed so that the next case cannot find an output it did not write.
        QFile::remove(out("s.svgx"));
        const ZRModels& records = engine.tempModels();
        if (!c.exact) {
            continue;
        }
        // The extra one is the record of the cube itself, which comes before its supports. The
        // size has to match before records are indexed below.
        ASSERT_EQ(1 + c.supports.size(), records.size()) << c.what;
        EXPECT_EQ(temp("ZRTemp0_0" + p), records[0].file);
        for (size_t i = 0; i < c.supports.size(); ++i) {
            EXPECT_EQ(temp(c.supports[i].first), records[i + 1].file) << c.what;
            EXPECT_EQ(c.supports[i].second, records[i + 1].type) << c.what;
            EXPECT_TRUE(records[i + 1].name.isEmpty());
            // The record counts extruders from 0, so the profile's 3 becomes 1 and its 1 becomes
            // 0.
            EXPECT_EQ(c.supportExtruder == 3 ? 1 : 0, records[i + 1].extruder);
        }
    }
}

TEST_F(EngineSlice, RecordsInOrderContoursMeshesHoles)
{
    m_profile.config.layerHeight = 0.5f;
    m_profile.config.raftName.enable = true;
    auto left = enginetest::contourModel();
    // EXTRUDER_FIRST appears in the records as extruder 1, and the models left at their default as
    // extruder 0.
    left->setExtruder(graph::EXTRUDER_FIRST);
    auto second = enginetest::cubeModel(5, 30, 30);
    second->setExtruder(graph::EXTRUDER_FIRST);
    auto drilled = enginetest::cubeModel();
    graph::HoleParam param;
    param.size = 2.0f;
    param.depth = 3.0f;
    drilled->addHole(std::make_shared<graph::HoleStructure>(zrmesh::Vector3(5, 5, 10), zrmesh::Vector3(0, 0, 1), param));
    // Contours and meshes are mixed, as are the extruders, so records that merely followed the
    // list would not match the expected order.
    const graph::ModelPtrs models{enginetest::contourModel(), second, left, drilled, enginetest::contourModel()};

    ZREngine engine;
    ASSERT_EQ(0, run(engine, out("all.svgx"), models)) << printed;
    const QString p = "_" + pid();
    // Contours come first, in list order, then the meshes by extruder, then the holes. The
    // contours at positions 0, 2 and 4 become R0, L0 and R1, because R (extruder 0) and L
    // (extruder 1) are numbered separately. The meshes at 1 and 3 change places: drilled is on
    // extruder 0 and so precedes second on extruder 1. The holes get a file of their own, without
    // a label outline.
    const struct {
        QString file;
        QString name;
        engine::ZRModelType type;
        int extruder;
    } expected[] = {
        {"ZRTempSlcR0" + p + ".slc", "ZRTempNamePolyR0" + p + ".name", engine::ZR_MODEL_SLC, 0},
        {"ZRTempSlcL0" + p + ".slc", "ZRTempNamePolyL0" + p + ".name", engine::ZR_MODEL_SLC, 1},
        {"ZRTempSlcR1" + p + ".slc", "ZRTempNamePolyR1" + p + ".name", engine::ZR_MODEL_SLC, 0},
        {"ZRTemp0_0" + p + ".zrm", "ZRTempNamePoly0_0" + p + ".name", engine::ZR_MODEL_GENERAL, 0},
        {"ZRTemp0_1" + p + ".zrm", "ZRTempNamePoly0_1" + p + ".name", engine::ZR_MODEL_GENERAL, 1},
        {"ZRTempHole" + p + ".zrm", QString(), engine::ZR_MODEL_HOLE, 0},
    };
    const ZRModels& records = engine.tempModels();
    // Fatal, because the loop uses the index of a record for expected as well.
    ASSERT_EQ(std::size(expected), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(temp(expected[i].file), records[i].file) << i;
        // An empty name is compared as it is, since temp() would turn it into the path of the
        // folder.
        EXPECT_EQ(expected[i].name.isEmpty() ? QString() : temp(expected[i].name), records[i].name) << i;
        EXPECT_EQ(expected[i].type, records[i].type) << i;
        EXPECT_EQ(expected[i].extruder, records[i].extruder) << i;
    }
}

TEST_F(EngineSlice, WtsGetsTheEnginesFileWithPngThumbnails)
{
    m_profile.config.layerHeight = 0.5f;
    const QImage small = thumbnail(44, 44);
    const QImage normal = thumbnail(200, 240);
    ZREngine engine;
    // The extension is in capitals on purpose: it must still select the wts format, while the
    // engine's own file gets a lower-case ending.
    ASSERT_EQ(0, run(engine, out("cube.WTS"), {enginetest::cubeModel()}, &small, &normal)) << printed;
    EXPECT_EQ(temp("ZRTemp_" + pid() + ".wts"), engine.engineOutputPath());
    const QByteArray line = readBytes(engine.parameterPath());
    // readBytes() gives nothing for a missing file, so an empty result stands for a deleted one.
    EXPECT_TRUE(line.isEmpty()) << "removed after the slice";
    const QByteArray wts = readBytes(out("cube.WTS"));
    // Without this an empty file would pass the two checks below, as it starts with neither text.
    ASSERT_FALSE(wts.isEmpty());
    EXPECT_FALSE(wts.startsWith("DLP-II")) << "not packed";
    EXPECT_FALSE(wts.startsWith("<?xml"));
    EXPECT_EQ(QStringList(), tempEntries(m_temp));
}

// A stand-in engine that writes, as its wts output, whether both
// thumbnails were on disk when it started.
TEST_F(EngineSlice, WtsThumbnailsAreWrittenBeforeTheEngineStarts)
{
    const QString script = out("engine.sh");
    // The script gets the parameter file as its first argument. opt prints what stands between the
    // quotes after the option it is given, so the script finds the paths the way they were written
    // for the real engine. test -s wants a file that exists and is not empty, so a thumbnail
    // merely created but not yet filled counts as missing.
    enginetest::writeBytes(script, "#!/bin/sh\n"
                                   "opt() { sed -n \"s/.*--$1=\\\"\\([^\\\"]*\\)\\\".*/\\1/p\" \"$2\"; }\n"
                                   "small=$(opt small-thumb \"$1\")\n"
                                   "normal=$(opt normal-thumb \"$1\")\n"
                                   "if test -s \"$small\" && test -s \"$normal\"; then seen=present; else seen=missing; fi\n"
                                   "echo \"thumbnails $seen\" > \"$(opt wts \"$1\")\"\n");
    // A freshly written file is not executable; without this the slice would fail at starting its
    // engine.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_profile.exePath = script;
    const QImage small = thumbnail(44, 44);
    const QImage normal = thumbnail(200, 240);
    ZREngine engine;
    // No models are needed, as the script never looks for any, and the thumbnails are what is
    // tested.
    ASSERT_EQ(0, run(engine, out("fast.wts"), {}, &small, &normal)) << printed;
    EXPECT_EQ(QByteArray("thumbnails present\n"), readBytes(out("fast.wts")));
}

// The engine warns about a model reaching below the platform between its
// progress lines; the progress goes on as before.
TEST_F(EngineSlice, ModelBelowThePlatformSlicesWithSteadyProgress)
{
    m_profile.config.layerHeight = 0.5f;
    auto sunk = enginetest::cubeModel();
    sunk->setInitMatrix(enginetest::translation(0, 0, -2));
    Progress progress;
    ZREngine engine;
    ASSERT_EQ(0, run(engine, out("sunk.svgx"), {sunk}, nullptr, nullptr, &progress)) << printed;
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_EQ(100, progress.percents.back());
    // The cube is lowered by 2, and just the 8 units left above the platform are sliced: 8 / 0.5 =
    // 16 layers.
    EXPECT_EQ(QStringLiteral("16"),
              enginetest::xmlAttribute(svgOf(readBytes(out("sunk.svgx"))), "printparams", "layercount"));
}

// A stand-in engine: prints the fractions, then waits until the test has
// seen 99 percent before it writes its output and ends, so every line is
// read while it runs.
TEST_F(EngineSlice, FractionsMapOntoOneToNinetyNine)
{
    const QString fifo = out("go");
    // Opening a FIFO waits until the other end is opened too, which lets the script and the
    // callback meet without polling.
    ASSERT_EQ(0, mkfifo(QFile::encodeName(fifo).constData(), 0600));
    const QString script = out("engine.sh");
    // The fractions are printed first, then the script blocks on the FIFO, and the output is
    // written last. The inner sh receives the FIFO's path as $0, which keeps the path out of the
    // quoted command text.
    enginetest::writeBytes(script, "#!/bin/sh\n"
                                   "out=$(sed -n 's/.*--svg=\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
                                   "echo 'load start!'\n"
                                   "echo 'progress: 0'\n"
                                   "echo 'progress: 0.005'\n"
                                   "echo 'warning: something'\n"
                                   "echo 'progress: 0.5'\n"
                                   "echo 'progress: 1'\n"
                                   "echo 'export finished! 3ms'\n"
                                   // The time limit only bounds a hang.
                                   "timeout 120 sh -c 'read go < \"$0\"' \"" + QFile::encodeName(fifo) + "\"\n"
                                   "echo '<svg/>' > \"$out\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_profile.exePath = script;

    // Records like Progress and in addition lets the script go on. The callback is static and
    // takes no captures, so all it needs comes in through the user pointer.
    struct Watch {
        Progress progress;
        QString fifo;
        bool released = false;
        static void record(int percent, void* user)
        {
            auto* w = static_cast<Watch*>(user);
            w->progress.percents.push_back(percent);
            // 99 is reported more than once. A second open for writing would find no reader after
            // the script has moved on and would block the slice for good, so released lets it
            // happen a single time.
            if (percent == 99 && !w->released) {
                w->released = true;
                QFile go(w->fifo);
                // Waits until the script has reached its read, so the message cannot be sent too
                // early.
                if (go.open(QIODevice::WriteOnly)) {
                    go.write("go\n");
                }
            }
        }
    } watch;
    watch.fifo = fifo;
    ZREngine engine;
    // Set by hand because run() would install Progress::record, which knows nothing of the FIFO.
    engine.setCallBack(&Watch::record);
    engine.setUserData(&watch);
    testing::internal::CaptureStdout();
    const int result = engine.slice(out("fake.svgx"), {}, m_profile, nullptr, nullptr);
    printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, result) << printed;
    std::vector<int> p = watch.progress.percents;
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ((std::vector<int>{99, 99, 100, 100}), std::vector<int>(p.end() - 4, p.end()));
    // Drops neighbouring repeats, so the check below does not depend on how often a value is
    // reported.
    p.erase(std::unique(p.begin(), p.end()), p.end());
    // 0 and 0.005 do not show as 0 but as 1, 0.5 becomes 50, and 1 becomes 99. The warning adds no
    // value, and 100 is held back until after the engine's last fraction.
    EXPECT_EQ((std::vector<int>{1, 50, 99, 100}), p);
}

// Stops the engine in its tracks at the first report, leaves what a killed
// engine leaves (its pending output) and asks for the abort.
struct AbortAtFirstReport {
    engine::Slicer* slicer = nullptr;
    SliceMgr* manager = nullptr;
    // Set by the test before the slice. The engine has this path on its command line, which is how
    // its process is found.
    QString paramPath;
    QString pendingOutput;
    // 0 also means that no engine has been caught yet; once it is set, later reports do nothing.
    int enginePid = 0;
    std::chrono::steady_clock::time_point asked;

    static void record(int, void* user)
    {
        auto* a = static_cast<AbortAtFirstReport*>(user);
        if (a->enginePid != 0) {
            return;
        }
        const std::vector<int> ids = enginetest::processesNaming(a->paramPath);
        // With no match there is no engine to stop, and with several it is unclear which one is
        // meant, so the next report tries again.
        if (ids.size() != 1) {
            return;
        }
        a->enginePid = ids[0];
        // A stopped process can neither finish nor tidy up by itself, so whatever is cleaned
        // afterwards is the work of the abort.
        kill(a->enginePid, SIGSTOP);
        // section() with -2 drops the file name and keeps the folder. For
        // /t/temp/ZRTempParam_7.cfg and engine process 9 the result is
        // /t/temp/ZRTemp_7.svg.9-0.part.
        a->pendingOutput = a->paramPath.section('/', 0, -2) + "/ZRTemp_" + pid() + ".svg." +
                           QString::number(a->enginePid) + "-0.part";
        enginetest::writeBytes(a->pendingOutput, "<svg>half");
        a->asked = std::chrono::steady_clock::now();
        // Comes last: the file and the time have to be in place before the abort can begin to
        // clean up.
        a->manager->abortSlice();
    }
};

TEST_F(EngineSlice, AbortKillsTheEngineAndKeepsTheTemporaryFiles)
{
    SliceMgr manager;
    AbortAtFirstReport abort;
    abort.manager = &manager;
    abort.paramPath = temp("ZRTempParam_" + pid() + ".cfg");
    int result = 0;
    // The engine is caught running at its first report unless this thread
    // lost the processor for the whole slice; then the slice is run again.
    for (int attempt = 0; attempt < 5 && abort.enginePid == 0; ++attempt) {
        QFile::remove(out("cube.svgx"));
        const enginetest::KillGuard guard(abort.paramPath, 120);
        testing::internal::CaptureStdout();
        result = manager.slice({enginetest::cubeModel()}, m_profile, QImage(), QImage(), out("cube.svgx"),
                               &AbortAtFirstReport::record, &abort);
        printed = testing::internal::GetCapturedStdout();
    }
    // Has a meaning only if an engine was caught, as asked is not set before that; the next line
    // makes sure of it.
    const auto took = std::chrono::steady_clock::now() - abort.asked;
    ASSERT_NE(0, abort.enginePid) << "the engine was seen running";
    EXPECT_EQ(1, result) << printed;
    EXPECT_EQ(QString(), manager.errorString());
    EXPECT_NE(std::string::npos, printed.find("monitorslice fail")) << printed;
    // A poll waits at most a second for a line; this only bounds a hang.
    EXPECT_LT(took, std::chrono::seconds(30));
    // Signal 0 sends nothing and just asks whether the process exists. One that has ended but was
    // not yet waited for still counts as existing, so this also shows that the engine was reaped.
    EXPECT_EQ(-1, kill(abort.enginePid, 0));
    EXPECT_EQ(ESRCH, errno) << "the engine is gone";
    EXPECT_FALSE(QFileInfo::exists(abort.pendingOutput)) << "a killed engine's pending output goes";
    EXPECT_FALSE(QFileInfo::exists(out("cube.svgx")));
    // Unlike a successful slice, an aborted one leaves its parameter, configuration and model
    // files, so the folder is not expected to be empty here.
    for (const char* kept : {"ZRTempParam_", "ZRTempConf_", "ZRTemp0_0_"}) {
        EXPECT_FALSE(QDir(m_temp).entryList({QString::fromLatin1(kept) + "*"}).isEmpty()) << kept;
    }

    // The next slice of the same process rewrites the same names and succeeds.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, manager.slice({enginetest::cubeModel()}, m_profile, QImage(), QImage(), out("cube.svgx"), nullptr,
                               nullptr));
    testing::internal::GetCapturedStdout();
    // The names are the same as in the aborted slice, so this success also clears what that one
    // left behind.
    EXPECT_EQ(QStringList(), tempEntries(m_temp));
}

TEST_F(EngineSlice, RepeatedAbortsLeaveNoPendingOutput)
{
    struct AbortAt {
        SliceMgr* manager;
        int at;
        static void record(int percent, void* user)
        {
            auto* a = static_cast<AbortAt*>(user);
            // Compares with >= because the reports may jump over the exact value. Later reports
            // then ask again, so abortSlice() also has to put up with repeated calls during one
            // slice.
            if (percent >= a->at) {
                a->manager->abortSlice();
            }
        }
    };
    SliceMgr manager;
    for (int k = 0; k < 10; ++k) {
        // The thresholds run from 1 to 91 in steps of 10, which spreads the stops from the start
        // of the slice to nearly its end.
        AbortAt abort{&manager, 1 + k * 10};
        testing::internal::CaptureStdout();
        const int result = manager.slice({enginetest::cubeModel()}, m_profile, QImage(), QImage(), out("x.svgx"),
                                         &AbortAt::record, &abort);
        testing::internal::GetCapturedStdout();
        // A late stop may come when the engine is already done, and the slice then counts as
        // finished with 0. Whichever way it ends, no .part file may be left.
        EXPECT_TRUE(result == 1 || result == 0) << result;
        QFile::remove(out("x.svgx"));
        EXPECT_TRUE(QDir(m_temp).entryList({"*.part"}).isEmpty()) << k;
    }
}

} // namespace
