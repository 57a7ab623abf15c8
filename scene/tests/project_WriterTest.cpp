/*
 * Saves scenes through ProjectWriter and ProjectManagerImpl and checks the results from outside.
 * The files are read by a separate Python script, run by walk(), so a layout mistake cannot be
 * hidden by a reader that shares it. The fixture gives each test a temporary folder and empties
 * the one Scene that the tests share, before and after. Progress records the writer's reports and
 * can also throw from the callback, which makes a save fail at a chosen point. After a failure the
 * tests compare the earlier file's bytes and list the folder, where a leftover temporary would
 * show.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Affine.h"
#include "GlContext.h"
#include "ProjectManagerImpl.h"
#include "SlcFixtures.h"
#include "TestMeshes.h"
#include "ProjectSupports.h"
#include "TestModels.h"
#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/RenderSlcData.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"
#include "project/ProjectFormat.h"
#include "project/ProjectWriter.h"

using graph::MeshModel;
using graph::ModelPtrs;
using graph::ProjectWriter;
using graph::SupportPtr;
using testproject::join;
using testproject::makeSupport;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Returns the raw bytes, or an empty string if the file cannot be opened, so a missing file looks
// the same as an empty one.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without printing a whole project when it fails.
testing::AssertionResult holds(const std::string& path, const std::string& want)
{
    const std::string got = readFile(path);
    if (got == want) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << path << " holds " << got.size() << " bytes, not the " << want.size()
                                       << " of \"" << want << "\"";
}

// Replaces whatever the file held. The unnamed stream is destroyed at the end of the statement, so
// the bytes are flushed and the file is closed before the caller goes on.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

Matrix4 translation(float x, float y, float z)
{
    return graph::translationMatrix(Vector3(x, y, z));
}

// Independent walker of the file layout, in Python.
struct Walked {
    // Stays -1 unless the script ran to a normal exit; otherwise its exit code, where the tests
    // expect 0 for a file it accepts and 1 for one it refuses.
    int status = -1;
    std::string error;
    // Empty when the script printed no valid JSON. Lookups in an empty object give zeros and empty
    // strings instead of failing, so check status before relying on these values.
    QJsonObject found;
};

// Runs the script in a shell, with its JSON and its error text sent to two files beside the
// project, and waits for it to end.
Walked walk(const std::string& file)
{
    // Takes the system interpreter if it is there and executable, and otherwise whatever python3
    // the PATH finds.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string script = SV_TEST_DATA_DIR "/../project_walk.py";
    const std::string out = file + ".json";
    const std::string err = file + ".err";
    const std::string command =
        std::string(python) + " '" + script + "' '" + file + "' >'" + out + "' 2>'" + err + "'";
    Walked w;
    const int rc = std::system(command.c_str());
    // The value from std::system is a wait status, not an exit code. A script killed by a signal,
    // or a shell that could not be started, gives -1.
    w.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    w.error = readFile(err);
    w.found = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(out))).object();
    // Both helper files lie in the project's own folder, so they must be gone before a test lists
    // that folder with filesInFolder().
    std::remove(out.c_str());
    std::remove(err.c_str());
    return w;
}

// Makes a mesh with exact counts, for tests where its size matters and its shape does not: the
// vertices lie on one line.
std::shared_ptr<zrmesh::Mesh> meshOf(size_t vertices, size_t indices, const std::string& name)
{
    auto m = std::make_shared<zrmesh::Mesh>(name);
    for (size_t i = 0; i < vertices; ++i) {
        m->m_vertices.emplace_back(float(i), 0.0f, 1.0f);
    }
    for (size_t i = 0; i < indices; ++i) {
        // Indices wrap round to stay within the vertices: with 1001 vertices, index number 1001 is
        // 0 again. Without vertices the divisor is 1, which avoids a division by zero and makes
        // each index 0.
        m->m_indices.push_back(static_cast<uint32_t>(i % (vertices ? vertices : 1)));
    }
    return m;
}

// A plain image of the side length the format asks for, at four bytes a pixel, for tests that need
// a preview but not a rendered one.
QImage thumbnail()
{
    const int side = graph::projectfile::kThumbnailSide;
    QImage image(side, side, QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    return image;
}

struct Progress {
    std::vector<int> percents;
    // Number of the report that throws, counted from 1. The default of -1 never matches, so the
    // object then just records.
    int throwAt = -1;
    // Chooses the type thrown: 0 out of memory, 1 a runtime error, 2 another standard exception,
    // and any other value an int, which is no std::exception at all.
    int kind = 0;

    // Static, so that it can be passed as a plain function pointer; the Progress object itself
    // comes back through the user argument.
    static void record(int percent, void* user)
    {
        auto* p = static_cast<Progress*>(user);
        // The percentage is stored before the test below, so the size is already the number of
        // this call and the throwing call is recorded too.
        p->percents.push_back(percent);
        if (static_cast<int>(p->percents.size()) == p->throwAt) {
            switch (p->kind) {
            case 0:
                throw std::bad_alloc();
            case 1:
                throw std::runtime_error("disk gone");
            case 2:
                throw std::logic_error("odd");
            default:
                throw 7;
            }
        }
    }
};

class ProjectWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // The capture swallows anything printed when the Scene is first created.
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
        scene->clearModel();
        // Comes last, so that a change made by the calls above does not leave the test starting
        // with a dirty scene.
        scene->setDirty(false);
    }
    // The Scene and the PickContainer are singletons that outlive the test, so its models and
    // picks would otherwise be carried into the next one.
    void TearDown() override
    {
        scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
        scene->clearModel();
        graph::Singleton<graph::PickContainer>::instance()->reset();
    }

    std::string path(const std::string& name) const { return (m_dir.path() + "/" + name.c_str()).toStdString(); }
    // Hidden files are listed as well, so a temporary whose name begins with a dot is also found.
    QStringList filesInFolder() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Runs a write whose stdout is swallowed; returns its result.
    static int quietWrite(const std::string& file, const ModelPtrs& models, const QImage& preview,
                          Progress* progress = nullptr)
    {
        testing::internal::CaptureStdout();
        // Without a Progress object both the callback and its user pointer are null, so record()
        // is never called with a null pointer.
        const int result = ProjectWriter().write(file, models, preview, QImage(),
                                                 progress ? &Progress::record : nullptr, progress);
        testing::internal::GetCapturedStdout();
        return result;
    }

    // The folder and what is in it are removed when the fixture is destroyed, after each test.
    QTemporaryDir m_dir;
    graph::Scene* scene = nullptr;
};

// Every field of a scene with shared meshes, an SLC model, a raft, supports
// linked within and across models and holes, as the walker reads it back.
TEST_F(ProjectWriterTest, WalkerReadsTheWholeScene)
{
    auto jawMesh = testmesh::box(Vector3(0, 0, 0), Vector3(10, 8, 6));
    jawMesh->m_name = "jaw";
    auto jaw = std::make_shared<MeshModel>(jawMesh);
    jaw->setMeshCheckState(2);
    jaw->translate(Vector3(5, 0, 0));
    auto crown = std::make_shared<graph::SlcModel>();
    auto contours = testslc::stack({testslc::square(0, 0, 4, 4), testslc::square(1, 1, 2, 2, true)}, 3, 0.2f, 0.05f);
    contours->filePath = "crown.slc";
    crown->setData(std::make_shared<graph::RenderSlcData>(contours));
    crown->setExtruder(graph::EXTRUDER_FIRST);
    // The duplicate shares the mesh; the repaired copy has a mesh of its own.
    auto twin = std::make_shared<MeshModel>(jawMesh);
    twin->setSequence(1);
    twin->setExtruder(graph::EXTRUDER_SECOND);
    twin->translate(Vector3(-20, 3, 0));
    // Copies the mesh into a new object with equal contents. The file must still get a separate
    // block for it, because sharing goes by the mesh object and not by equal geometry.
    auto repaired = std::make_shared<MeshModel>(std::make_shared<zrmesh::Mesh>(*jawMesh));
    repaired->setSequence(2);

    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setMesh(testmesh::box(Vector3(-1, -1, 0), Vector3(11, 9, 0.5f)));
    raft->setRaftType(graph::RAFT_RECTANGLE);
    raft->setHeight(0.5f);
    raft->setOffset(1.5f);
    raft->setTransformMatrix(translation(5, 0, 0));
    raft->setModel(jaw);
    jaw->setSupportRaft(raft);
    // A raft of no shape has no mesh: stored with an empty one.
    auto flat = std::make_shared<graph::SupportRaft>();
    flat->setModel(repaired);
    repaired->setSupportRaft(flat);

    const SupportPtr ballPost = makeSupport(1, 0.8f, support::STRUCTURE_POST, 3, translation(1, 2, 3));
    const SupportPtr plainPost = makeSupport(2, 0.7f, support::STRUCTURE_POST, 2, Matrix4());
    const SupportPtr brace = makeSupport(1, 0.0f, support::STRUCTURE_LINK, 2, Matrix4());
    const SupportPtr twinPost = makeSupport(1, 0.6f, support::STRUCTURE_POST, 4, Matrix4());
    join(brace, ballPost);
    join(brace, twinPost); // across models: not stored
    join(brace, plainPost);
    // The order of adding fixes the positions that stored links refer to: ballPost 0, plainPost 1,
    // brace 2.
    for (const SupportPtr& s : {ballPost, plainPost, brace}) {
        s->setParentModel(jaw);
        jaw->addSupport(s);
    }
    twinPost->setParentModel(twin);
    twin->addSupport(twinPost);

    graph::HoleParam cube;
    cube.shape = graph::HoleParam::CUBE;
    cube.size = 2.0f;
    cube.depth = 3.0f;
    cube.direction = 1;
    graph::HoleParam frustum;
    frustum.shape = graph::HoleParam::FRUSTUM;
    frustum.size = 1.5f;
    frustum.bottomSize = 0.75f;
    auto hole1 = std::make_shared<graph::HoleStructure>(Vector3(1, 2, 6), Vector3(0, 0, 1), cube);
    auto hole2 = std::make_shared<graph::HoleStructure>(Vector3(3, 2, 6), Vector3(0, 1, 0), frustum);
    // Moves this hole after it was made, so its stored matrix must carry the shift of 2 along z;
    // hole1 stays unmoved.
    hole2->transform(translation(0, 0, 2));
    twin->addHole(hole1);
    twin->addHole(hole2);

    // The models are stored in this order, and the expected arrays below rely on it.
    for (const graph::ModelPtr& m : ModelPtrs{jaw, crown, twin, repaired}) {
        scene->addModel(m);
    }
    const QImage preview = scene->getModelImage(256, 256, true, true, 1.0f, true);
    // 256 x 256 pixels at 4 bytes each make 262144 bytes.
    ASSERT_EQ(preview.sizeInBytes(), 262144);

    graph::ProjectManagerImpl manager;
    const std::string file = path("scene.wtp");
    Progress progress;
    testing::internal::CaptureStdout();
    const int saved =
        manager.saveProject(QString::fromStdString(file), preview, QImage(), &Progress::record, &progress);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(saved, 0) << out;
    EXPECT_EQ(manager.getProjectName().toStdString(), file);
    EXPECT_FALSE(manager.isNeverSaved());
    EXPECT_FALSE(manager.isDirty());
    EXPECT_EQ(filesInFolder(), QStringList{"scene.wtp"}) << "no temporary left";
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 100);
    // Percentages may repeat but must not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));

    const Walked w = walk(file);
    ASSERT_EQ(w.status, 0) << w.error;
    const QJsonObject& f = w.found;
    EXPECT_TRUE(f["header"].toString().startsWith("#Ostravanelle16 Project File: "));
    // A bitmap of 262144 pixel bytes plus 54 bytes of headers gives 262198. The second image
    // passed was null, so its size is 0.
    EXPECT_EQ(f["previewSizes"].toArray(), (QJsonArray{262198, 0}));
    const QJsonObject bmp = f["previews"].toArray()[0].toObject();
    EXPECT_EQ(bmp["width"].toInt(), 256);
    EXPECT_EQ(bmp["height"].toInt(), 256);
    EXPECT_EQ(bmp["bits"].toInt(), preview.bitPlaneCount());

    // One block per distinct geometry, in order of first use.
    const QJsonArray blocks = f["blocks"].toArray();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].toObject()["name"].toString(), "jaw");
    EXPECT_EQ(blocks[0].toObject()["vertices"].toInt(), 8);
    EXPECT_EQ(blocks[0].toObject()["indices"].toInt(), 36);
    // The state of 2 was set on jaw, the first model to use this mesh. The repaired copy had none
    // set, so its block holds 0 below.
    EXPECT_EQ(blocks[0].toObject()["state"].toInt(), 2);
    EXPECT_EQ(blocks[1].toObject()["kind"].toInt(), 1);
    EXPECT_EQ(blocks[1].toObject()["name"].toString(), "crown.slc");
    EXPECT_FLOAT_EQ(float(blocks[1].toObject()["thickness"].toDouble()), 0.05f);
    EXPECT_FLOAT_EQ(float(blocks[1].toObject()["first"].toDouble()), 0.2f);
    // Three layers of two contours, the outer square and the one inside it, with five points
    // stored for each contour.
    EXPECT_EQ(blocks[1].toObject()["layers"].toArray(), (QJsonArray{QJsonArray{5, 5}, QJsonArray{5, 5},
                                                                    QJsonArray{5, 5}}));
    EXPECT_EQ(blocks[2].toObject()["state"].toInt(), 0);

    const QJsonArray models = f["models"].toArray();
    ASSERT_EQ(models.size(), 4);
    // Index of the block each model uses: jaw and twin share block 0, crown has 1 and the repaired
    // copy 2.
    const int wantData[] = {0, 1, 0, 2};
    const int wantKind[] = {0, 1, 0, 0};
    const int wantSequence[] = {0, 0, 1, 2};
    // A model whose extruder was not set is stored as 0, the first extruder as 1 and the second as
    // 2.
    const int wantSlot[] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject m = models[i].toObject();
        EXPECT_EQ(m["data"].toInt(), wantData[i]) << i;
        EXPECT_EQ(m["kind"].toInt(), wantKind[i]) << i;
        EXPECT_EQ(m["sequence"].toInt(), wantSequence[i]) << i;
        EXPECT_EQ(m["extruder"].toInt(), wantSlot[i]) << i;
        const Matrix4 full = scene->getModel()[size_t(i)]->fullTransformedMatrix();
        const QJsonArray matrix = m["matrix"].toArray();
        for (int k = 0; k < 16; ++k) {
            // The 16 numbers are stored row by row, so k = 7 is row 1, column 3. They are compared
            // exactly, since a float survives the trip through JSON as a double unchanged.
            EXPECT_EQ(float(matrix[k].toDouble()), full.m[k / 4][k % 4]) << i << " " << k;
        }
    }
    // Element 3 is row 0, column 3, the shift along x. Checking it against the literal 5 from
    // translate() does not depend on fullTransformedMatrix() being right.
    EXPECT_FLOAT_EQ(float(models[0].toObject()["matrix"].toArray()[3].toDouble()), 5.0f);

    const QJsonObject r = models[0].toObject()["raft"].toObject();
    EXPECT_EQ(r["type"].toInt(), 1);
    EXPECT_FLOAT_EQ(float(r["height"].toDouble()), 0.5f);
    EXPECT_FLOAT_EQ(float(r["offset"].toDouble()), 1.5f);
    EXPECT_FLOAT_EQ(float(r["matrix"].toArray()[3].toDouble()), 5.0f);
    EXPECT_EQ(r["mesh"].toObject()["vertices"].toInt(), 8);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(models[i].toObject()["raft"].isNull()) << i;
    }
    const QJsonObject flatRecord = models[3].toObject()["raft"].toObject();
    EXPECT_EQ(flatRecord["type"].toInt(), 0);
    EXPECT_EQ(flatRecord["mesh"].toObject()["vertices"].toInt(), 0);
    EXPECT_EQ(flatRecord["mesh"].toObject()["name"].toString(), "");

    const QJsonArray supports = models[0].toObject()["supports"].toArray();
    ASSERT_EQ(supports.size(), 3);
    struct Want {
        float ball;
        int structure;
        int points;
        // The second number of each pair is the position of the linked support in the same model's
        // list. Both posts therefore name 2, the brace, and the brace names 0 and 1.
        std::vector<std::pair<int, int>> links;
    };
    // The brace's link to the twin's post is dropped; flags as the supports keep them.
    const Want want[] = {{0.8f, 0, 3, {{0, 2}}}, {-0.7f, 0, 2, {{0, 2}}}, {0.0f, 1, 2, {{1, 0}, {1, 1}}}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject s = supports[i].toObject();
        // plainPost was made with kind 2 and a size of 0.7, and the stored value is negative;
        // ballPost, of kind 1, keeps its positive 0.8.
        EXPECT_FLOAT_EQ(float(s["ball"].toDouble()), want[i].ball) << i;
        EXPECT_EQ(s["structure"].toInt(), want[i].structure) << i;
        EXPECT_EQ(s["points"].toArray().size(), want[i].points) << i;
        QJsonArray links;
        for (const auto& link : want[i].links) {
            links.append(QJsonArray{link.first, link.second});
        }
        EXPECT_EQ(s["links"].toArray(), links) << i;
        EXPECT_FLOAT_EQ(float(s["post"].toDouble()), 1.25f) << i;
        EXPECT_EQ(s["flags"].toArray(), (QJsonArray{1, want[i].structure == 0 ? 1 : 0, 0})) << i;
    }
    // Element 7 is the y shift of translation(1, 2, 3).
    EXPECT_FLOAT_EQ(float(supports[0].toObject()["matrix"].toArray()[7].toDouble()), 2.0f);
    EXPECT_FLOAT_EQ(float(supports[0].toObject()["points"].toArray()[2].toArray()[2].toDouble()), 6.0f);
    const QJsonArray twinSupports = models[2].toObject()["supports"].toArray();
    ASSERT_EQ(twinSupports.size(), 1);
    // This post's single link went to the brace of another model, so nothing is left to store. The
    // link is dropped at both ends.
    EXPECT_TRUE(twinSupports[0].toObject()["links"].toArray().isEmpty());

    const QJsonArray holes = models[2].toObject()["holes"].toArray();
    ASSERT_EQ(holes.size(), 2);
    EXPECT_EQ(holes[0].toObject()["shape"].toInt(), 1);
    EXPECT_FLOAT_EQ(float(holes[0].toObject()["size"].toDouble()), 2.0f);
    EXPECT_FLOAT_EQ(float(holes[0].toObject()["depth"].toDouble()), 3.0f);
    EXPECT_EQ(holes[0].toObject()["direction"].toInt(), 1);
    EXPECT_EQ(holes[1].toObject()["shape"].toInt(), 2);
    EXPECT_FLOAT_EQ(float(holes[1].toObject()["bottom"].toDouble()), 0.75f);
    EXPECT_FLOAT_EQ(float(holes[1].toObject()["normal"].toArray()[1].toDouble()), 1.0f);
    // Element 11 is row 2, column 3: the z shift of 2 given to hole2 by transform().
    EXPECT_FLOAT_EQ(float(holes[1].toObject()["matrix"].toArray()[11].toDouble()), 2.0f);

    // The walker has teeth: a byte short or a byte over is refused.
    const std::string bytes = readFile(file);
    // Adding the character '\0' appends one real zero byte; adding the string literal "\0" would
    // append nothing, and the file would still be valid.
    for (const std::string& broken : {bytes.substr(0, bytes.size() - 1), bytes + '\0'}) {
        writeFile(path("broken.wtp"), broken);
        EXPECT_EQ(walk(path("broken.wtp")).status, 1);
    }
}

// An empty scene is the header, the preview and two zero counts; without
// a preview the counts follow the header at offset 72.
TEST_F(ProjectWriterTest, EmptySceneIsHeaderPreviewAndCounts)
{
    for (bool withPreview : {true, false}) {
        const std::string file = path(withPreview ? "with.wtp" : "without.wtp");
        ASSERT_EQ(quietWrite(file, {}, withPreview ? thumbnail() : QImage()), 0);
        const Walked w = walk(file);
        ASSERT_EQ(w.status, 0) << w.error;
        // With a preview this comes to 72 + 262198 + 8 = 262278 bytes, without one to 72 + 8 = 80.
        EXPECT_EQ(w.found["size"].toInt(), withPreview ? 72 + 262198 + 8 : 80);
        const std::string bytes = readFile(file);
        EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
    }
}

// Vertices and indices go out in runs of 500 with a report after each run,
// the last run possibly empty; an empty name is a zero length.
TEST_F(ProjectWriterTest, MeshRunsReportProgress)
{
    struct Case {
        size_t vertices;
        size_t indices;
        int reports; // after the counts, per run, and the final 100
    };
    // Each list takes its count / 500, rounded down, plus 1 runs, and two reports come on top. For
    // 1001 vertices and 1500 indices that is 3 + 4 + 2 = 9; for 500 and 3 it is 2 + 1 + 2 = 5,
    // where the second vertex run is empty.
    const Case cases[] = {{0, 0, 4}, {499, 3, 4}, {500, 3, 5}, {1000, 0, 6}, {1001, 1500, 9}};
    for (const Case& c : cases) {
        const std::string file = path("runs.wtp");
        auto model = std::make_shared<MeshModel>(meshOf(c.vertices, c.indices, ""));
        Progress progress;
        ASSERT_EQ(quietWrite(file, {model}, QImage(), &progress), 0);
        EXPECT_EQ(int(progress.percents.size()), c.reports) << c.vertices;
        EXPECT_EQ(progress.percents.back(), 100);
        const Walked w = walk(file);
        ASSERT_EQ(w.status, 0) << w.error;
        const QJsonObject block = w.found["blocks"].toArray()[0].toObject();
        EXPECT_EQ(block["name"].toString(), "");
        EXPECT_EQ(size_t(block["vertices"].toInt()), c.vertices);
        // A vertex takes 12 bytes and an index 4; the remaining 20 + 89 bytes are what one unnamed
        // mesh and its model add to the 80 of an empty scene. For 499 vertices and 3 indices: 80 +
        // 20 + 5988 + 12 + 89 = 6189.
        EXPECT_EQ(w.found["size"].toInt(), int(80 + 20 + 12 * c.vertices + 4 * c.indices + 89));
    }
}

// A failed save reports its code, leaves the earlier file byte-identical,
// leaves no temporary behind and keeps the project's state.
TEST_F(ProjectWriterTest, FailuresKeepTheEarlierFile)
{
    // Large enough for many runs, 5 of vertices and 7 of indices, so the second and third reports
    // come well before the end of the save.
    scene->addModel(std::make_shared<MeshModel>(meshOf(2000, 3000, "arch")));
    graph::ProjectManagerImpl manager;
    const std::string file = path("kept.wtp");
    const std::string earlier = "an earlier project";
    writeFile(file, earlier);
    // Gives the manager a current project name, so the checks below can tell that a failed save
    // changed neither the name nor the dirty flag.
    manager.projectOpened(QString::fromStdString(file), "wtp");
    scene->setDirty(true);

    struct Case {
        const char* what;
        int throwAt; // progress call that throws, -1 none
        int kind;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"out of memory half-way", 3, 0, 2, "Bad Alloc: std::bad_alloc"},
        {"runtime error", 2, 1, 3, "Runtime Error: disk gone"},
        {"other standard exception", 2, 2, 3, "Exception: odd"},
        {"unknown exception", 2, 3, 1, "Unknown Error!"},
    };
    // The same manager and scene serve all the cases, so each failed save must also leave them fit
    // for the next attempt.
    for (const Case& c : cases) {
        Progress progress;
        progress.throwAt = c.throwAt;
        progress.kind = c.kind;
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager.saveProject(QString::fromStdString(file), thumbnail(), QImage(), &Progress::record,
                                      &progress),
                  c.result)
            << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_TRUE(holds(file, earlier)) << c.what;
        EXPECT_EQ(filesInFolder(), QStringList{"kept.wtp"}) << c.what;
        EXPECT_TRUE(manager.isDirty()) << c.what;
        EXPECT_FALSE(manager.isNeverSaved()) << c.what;
    }

    // Refusals: a previewed sliced file, no name, a missing folder.
    struct Refusal {
        const char* what;
        std::string target;
        graph::RenderMode mode;
        const char* message;
    };
    const Refusal refusals[] = {
        {"sliced-file preview", path("new.wtp"), graph::RENDER_MODE_PREVIEW, "Not Support To Save Gcode Model!"},
        {"empty path", "", graph::RENDER_MODE_MODEL, "None FileName"},
        {"missing folder", path("no/such/folder/x.wtp"), graph::RENDER_MODE_MODEL, "Fail To Open File ("},
    };
    for (const Refusal& r : refusals) {
        // The mode is put back to RENDER_MODE_MODEL after the call, so one refusal does not cause
        // the next.
        scene->setRenderMode(r.mode, true);
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager.saveProject(QString::fromStdString(r.target), thumbnail(), QImage(), nullptr, nullptr), 1)
            << r.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
        scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
        EXPECT_EQ(filesInFolder(), QStringList{"kept.wtp"}) << r.what;
        // Two of the targets name another file and one is empty; a refused save must not make any
        // of them the current project.
        EXPECT_EQ(manager.getProjectName().toStdString(), file) << r.what;
        EXPECT_TRUE(manager.isDirty()) << r.what;
    }

    // A model that is neither a mesh nor contour layers cannot be stored.
    scene->addModel(std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.saveProject(QString::fromStdString(file), thumbnail(), QImage(), nullptr, nullptr), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(holds(file, earlier));
    EXPECT_EQ(filesInFolder(), QStringList{"kept.wtp"});
}

// The short form has nothing to do while the scene is unchanged: the file
// on disk is not touched and no progress is told.
TEST_F(ProjectWriterTest, UnchangedSceneIsNotWrittenAgain)
{
    scene->addModel(std::make_shared<MeshModel>(meshOf(3, 3, "tooth")));
    graph::ProjectManagerImpl manager;
    const std::string file = path("tooth.wtp");
    testing::internal::CaptureStdout();
    // The form with a path writes the file and makes it the current project, which the short form
    // below then saves to.
    const int saved = manager.saveProject(QString::fromStdString(file), QImage(), QImage(), nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(saved, 0) << out;
    // Puts in bytes that no save would produce, so that a rewrite, even with the same project,
    // would be noticed.
    writeFile(file, "edited elsewhere");
    Progress progress;
    EXPECT_EQ(manager.saveProject(QImage(), QImage(), &Progress::record, &progress), 0);
    EXPECT_TRUE(holds(file, "edited elsewhere"));
    EXPECT_TRUE(progress.percents.empty());

    scene->setDirty(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.saveProject(QImage(), QImage(), &Progress::record, &progress), 0);
    testing::internal::GetCapturedStdout();
    // The walker accepts the file again, which shows that the dirty scene was written over the
    // edited text.
    EXPECT_EQ(walk(file).status, 0);
}

// Runs in the death test's child: the save's messages go to stderr, its
// result becomes the exit code.
[[noreturn]] void saveUnderSizeLimit(const ModelPtrs& models, const QImage& preview, const std::string& file)
{
    ::dup2(2, 1);
    // By default this signal kills a process that writes past its file size limit. Ignored, it
    // lets the write fail with an error, which the writer can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 4096 bytes. They hold for the whole process, which is
    // why this function must run in a child and not in the test program itself.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int code = ProjectWriter().write(file, models, preview, QImage(), nullptr, nullptr);
    // std::_Exit neither flushes the C streams nor runs exit handlers, so the messages must be
    // flushed here or the parent may find no text to match.
    std::fflush(nullptr);
    std::_Exit(code);
}

// A full disk: every write past the limit fails, as on a full volume.
TEST_F(ProjectWriterTest, FullDiskKeepsTheEarlierFile)
{
    const ModelPtrs models{std::make_shared<MeshModel>(meshOf(1000, 3000, "arch"))};
    // The preview alone is far larger than the 4096 bytes allowed, so the save is bound to hit the
    // limit.
    const QImage preview = thumbnail();
    const std::string file = path("full.wtp");
    writeFile(file, "earlier project");
    // The child must exit with 1 and its stderr must match the pattern, in which the backslashes
    // make the bracket a literal one. The file checks that follow run in the parent, which has no
    // limit set.
    EXPECT_EXIT(saveUnderSizeLimit(models, preview, file), testing::ExitedWithCode(1), "Fail To Write File \\(");
    EXPECT_TRUE(holds(file, "earlier project"));
    EXPECT_EQ(filesInFolder(), QStringList{"full.wtp"}) << "no temporary left";
}

} // namespace
