/*
 * Writes model files into a temporary directory, loads them and checks what comes back: the code,
 * the error flag, the models, the printed text and the remembered last file. Meshes go from a box
 * helper through a saver or package writer to disk, then through the manager into models whose
 * state, name and sequence are read. Loading in separate steps of read, check and apply is
 * compared with the single call. The scene singleton keeps file names between tests, so the
 * fixture clears them first.
 */
#include <unistd.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <zrmesh/MeshLoader.h>

#include "ManagerErrors.h"
#include "ModelManagerImpl.h"
#include "TestMeshes.h"
#include "ThreeMfPackages.h"
#include "graph/MeshCheck.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"

using graph::MeshModel;
using graph::ModelManagerImpl;
using graph::ModelPtrs;
using graph::PublicFunc;
using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

class ModelManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The scene is a singleton and outlives a test. Names recorded by an earlier test would
        // raise the sequence of a first load above the 0 expected here.
        graph::Singleton<graph::Scene>::instance()->clearFileNameChecker();
    }

    std::string path(const std::string& name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }

    // A failed save is recorded without stopping, since a fatal assertion cannot be used in a
    // function that returns a value. The path comes back either way.
    std::string writeStl(const std::string& name, const std::shared_ptr<Mesh>& mesh)
    {
        const std::string file = path(name);
        EXPECT_EQ(0, zrmesh::MeshLoader::saveMesh(file, {{mesh, Matrix4::identity}}, true, nullptr, nullptr));
        return file;
    }

    // Loads quietly and gives what was printed.
    int load(const std::string& file, ModelPtrs& models, bool& error, std::string* printed = nullptr)
    {
        // The capture wraps the one call, with no assertion in between that could return early and
        // leave stdout redirected.
        testing::internal::CaptureStdout();
        const int code = m_manager.loadModel(models, error, QString::fromStdString(file), nullptr, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) {
            *printed = out;
        }
        return code;
    }

    QTemporaryDir m_dir;
    ModelManagerImpl m_manager;
};

// A new mesh on each call, so a test may alter its own. Sides of 10 give the volume of 1000 that
// tests expect.
std::shared_ptr<Mesh> cube()
{
    return testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10));
}

std::shared_ptr<Mesh> openCube()
{
    auto m = cube();
    // Three indices make a triangle and two triangles a side, so six go. The hole is bounded by
    // four edges, the number openEdges reports later.
    m->m_indices.resize(m->m_indices.size() - 6); // one side missing
    testmesh::finish(*m);
    return m;
}

// The extension is the text after the last dot of the whole path, in lower case. The name is what
// follows the last slash or backslash, with its case kept, so a.3MF gives 3mf but stays a.3MF.
TEST(ModelManagerNamesTest, ExtensionAndFileName)
{
    const struct {
        const char* path;
        const char* ext;
        const char* name;
    } cases[] = {
        {"/cases/Tooth.STL", "stl", "Tooth.STL"}, {"C:\\scans\\a.3MF", "3mf", "a.3MF"},
        {"jaw.upper.Obj", "obj", "jaw.upper.Obj"}, {"/cases/noext", "", "noext"},
        {"bare", "", "bare"}, {"/cases.d/noext", "d/noext", "noext"}, {"/cases/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ext, ModelManagerImpl::fileExtension(c.path)) << c.path;
        EXPECT_EQ(c.name, ModelManagerImpl::fileName(c.path)) << c.path;
    }
}

TEST_F(ModelManagerTest, NewManagerHasNoLastFile)
{
    EXPECT_TRUE(ModelManagerImpl().getLastModelFile().isEmpty());
}

// None of these files exists, so code 4 comes from the name alone. For archive.3mf.zip the last
// suffix counts and the 3mf before it does not help.
TEST_F(ModelManagerTest, UnsupportedExtensionsGiveFour)
{
    const struct {
        const char* name;
        const char* printed;
    } cases[] = {{"part.step", "Unsupport File Type(step)!\n"},
                 {"model.zrm", "Unsupport File Type(zrm)!\n"},
                 {"noextension", "Unsupport File Type()!\n"},
                 {"archive.3mf.zip", "Unsupport File Type(zip)!\n"}};
    for (const auto& c : cases) {
        ModelPtrs models;
        bool error = true;
        std::string out;
        EXPECT_EQ(4, load(path(c.name), models, error, &out)) << c.name;
        EXPECT_NE(std::string::npos, out.find(c.printed)) << out;
        EXPECT_FALSE(error);
        EXPECT_TRUE(models.empty());
    }
    EXPECT_TRUE(m_manager.getLastModelFile().isEmpty());
}

// An open mesh is not a failed load: the code is 0 and a model is added, while the error flag and
// state 1 carry the finding. The closed cube ends in state 2.
TEST_F(ModelManagerTest, ClosedAndOpenStl)
{
    const struct {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        bool error;
        int state;
    } cases[] = {{"Tooth.STL", cube(), false, 2}, {"holed.stl", openCube(), true, 1}};
    for (const auto& c : cases) {
        const std::string file = writeStl(c.name, c.mesh);
        ModelPtrs models;
        // Set to the opposite of the expected value, so a flag left unwritten fails the case.
        bool error = !c.error;
        std::string out;
        ASSERT_EQ(0, load(file, models, error, &out)) << c.name;
        ASSERT_EQ(1u, models.size());
        EXPECT_EQ(c.error, error) << c.name;
        auto model = PublicFunc::modelToMeshModel(models[0]);
        ASSERT_TRUE(model);
        EXPECT_EQ(c.state, model->meshCheckState());
        EXPECT_EQ(c.name, model->pureName());
        EXPECT_EQ(0, model->sequence());
        EXPECT_EQ(QString::fromStdString(file), m_manager.getLastModelFile());
        EXPECT_NE(std::string::npos, out.find("End check error"));
        if (!c.error) {
            EXPECT_NEAR(1000.0f, model->volume(), 0.01f);
        }
    }
}

// The first load of a name has sequence 0 and shows the bare name. The next has 1 and shows that
// number in brackets.
TEST_F(ModelManagerTest, SameFileTwiceCountsUp)
{
    const std::string file = writeStl("a.stl", cube());
    ModelPtrs models{std::make_shared<graph::SlcModel>()};
    bool error = false;
    ASSERT_EQ(0, load(file, models, error));
    ASSERT_EQ(0, load(file, models, error));
    ASSERT_EQ(3u, models.size()) << "appended after what was there";
    EXPECT_EQ("a.stl", models[1]->name());
    EXPECT_EQ(0, models[1]->sequence());
    EXPECT_EQ("a.stl(1)", models[2]->name());
    EXPECT_EQ(1, models[2]->sequence());
    EXPECT_NE(PublicFunc::modelToMeshModel(models[1])->getModelMesh(),
              PublicFunc::modelToMeshModel(models[2])->getModelMesh())
        << "each load reads anew";
}

// The plane of the largest face is stored when the model would have to be turned to lie on it. The
// flat plate's 20 x 20 bottom already faces down, so its normal stays zero.
TEST_F(ModelManagerTest, LevelPlaneStoredOnlyWhenNotFacingDown)
{
    // A flat plate lies on its bottom already.
    auto plate = testmesh::box(Vector3(0, 0, 0), Vector3(20, 20, 2));
    // The same plate stood on edge and tilted: its largest face is not down.
    auto tilted = testmesh::box(Vector3(0, 0, 0), Vector3(20, 20, 2));
    const float a = 0.5f;
    for (Vector3& v : tilted->m_vertices) {
        // Both results are computed before either is stored, because z needs the old y.
        const float y = v.y * std::cos(a) - v.z * std::sin(a);
        const float z = v.y * std::sin(a) + v.z * std::cos(a);
        v.y = y;
        v.z = z;
    }
    testmesh::finish(*tilted);
    ModelPtrs models;
    bool error = false;
    ASSERT_EQ(0, load(writeStl("plate.stl", plate), models, error));
    ASSERT_EQ(0, load(writeStl("tilted.stl", tilted), models, error));
    const auto& flat = PublicFunc::modelToMeshModel(models[0])->getModelMesh()->m_maxPlane;
    EXPECT_EQ(0.0f, flat.normal.x);
    EXPECT_EQ(0.0f, flat.normal.y);
    EXPECT_EQ(0.0f, flat.normal.z);
    const auto& stored = PublicFunc::modelToMeshModel(models[1])->getModelMesh()->m_maxPlane;
    // A normal pointing straight down has z = -1, which would make the sum 0. Turned by 0.5
    // radians, the bottom normal has z near -0.878 and the sum is about 0.122.
    EXPECT_GT(std::fabs(stored.normal.z + 1.0f), 0.00001f);
    EXPECT_NEAR(1.0f, std::sqrt(stored.normal.x * stored.normal.x + stored.normal.y * stored.normal.y +
                                stored.normal.z * stored.normal.z),
                1e-4f);
}

// The load in two steps: the models come untested (nothing of the test
// on them, not even the level plane), the test reads only, and its verdict
// given to the model is the one loadModel gives at once; a model that holds
// another mesh by then takes none of it.
TEST_F(ModelManagerTest, ReadThenCheckGivesWhatLoadGives)
{
    // The missing side gives faults to report and the tilt gives a level plane to store, so both
    // parts of the verdict can be compared.
    auto tilted = openCube();
    for (Vector3& v : tilted->m_vertices) {
        const float y = v.y * std::cos(0.5f) - v.z * std::sin(0.5f);
        v.z = v.y * std::sin(0.5f) + v.z * std::cos(0.5f);
        v.y = y;
    }
    testmesh::finish(*tilted);
    const std::string file = writeStl("tilted-open.stl", tilted);

    ModelPtrs whole;
    bool error = false;
    ASSERT_EQ(0, load(file, whole, error));
    const auto loaded = PublicFunc::modelToMeshModel(whole[0]);

    ModelPtrs read;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, m_manager.readModel(read, QString::fromStdString(file), nullptr, nullptr));
    // The check prints this line when it ends, so its absence shows that readModel did not run it.
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("End check error"));
    ASSERT_EQ(1u, read.size());
    const auto model = PublicFunc::modelToMeshModel(read[0]);
    // State 0 together with pending means not tested yet, as opposed to 1 for faulty and 2 for
    // closed.
    EXPECT_EQ(0, model->meshCheckState());
    EXPECT_TRUE(model->meshCheckPending());
    EXPECT_EQ(nullptr, model->meshFaults());
    EXPECT_EQ(0.0f, model->getModelMesh()->m_maxPlane.normal.z) << "no plane before the test";
    // While a check is pending the answer is false and nothing is started, so false here does not
    // mean that the mesh is whole.
    EXPECT_FALSE(m_manager.isMeshError(read[0])) << "no second test while the load's runs";
    EXPECT_EQ(0, model->meshCheckState());
    EXPECT_NEAR(loaded->volume(), model->volume(), 1e-4f) << "the volume comes with the model";

    graph::MeshCheck check;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, m_manager.checkModel(read[0], check));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("End check error"));
    // The result records which mesh was tested, and applyModelCheck needs that to tell whether the
    // verdict still fits.
    EXPECT_EQ(check.mesh, model->getModelMesh());
    EXPECT_TRUE(check.error);
    EXPECT_EQ(0, model->meshCheckState()) << "the test changes nothing";

    // Another mesh by then: the verdict is not its own.
    const auto other = std::make_shared<MeshModel>(*model);
    // The geometry is the same but the mesh object is new. That is enough for the verdict to be
    // refused and the copy to stay pending.
    other->setModelMesh(std::make_shared<Mesh>(*model->getModelMesh()));
    m_manager.applyModelCheck(other, check);
    EXPECT_EQ(0, other->meshCheckState());
    EXPECT_TRUE(other->meshCheckPending());

    m_manager.applyModelCheck(read[0], check);
    EXPECT_EQ(loaded->meshCheckState(), model->meshCheckState());
    EXPECT_EQ(1, model->meshCheckState());
    EXPECT_FALSE(model->meshCheckPending());
    ASSERT_NE(nullptr, model->meshFaults());
    ASSERT_NE(nullptr, loaded->meshFaults());
    EXPECT_EQ(loaded->meshFaults()->openEdges, model->meshFaults()->openEdges);
    // One square side is gone, which leaves four edges with a single triangle.
    EXPECT_EQ(4, model->meshFaults()->openEdges);
    const auto& plane = model->getModelMesh()->m_maxPlane;
    const auto& expected = loaded->getModelMesh()->m_maxPlane;
    EXPECT_EQ(expected.normal.x, plane.normal.x);
    EXPECT_EQ(expected.normal.y, plane.normal.y);
    EXPECT_EQ(expected.normal.z, plane.normal.z);
    EXPECT_EQ(expected.d, plane.d);
    EXPECT_NE(0.0f, plane.normal.z);

    // Nothing pending: no test, no verdict.
    graph::MeshCheck again;
    // The code is 0 here too, so a caller has to look at the null mesh to learn that no test took
    // place.
    EXPECT_EQ(0, m_manager.checkModel(read[0], again));
    EXPECT_EQ(nullptr, again.mesh);
}

// A good file is loaded first. Its model and its path must survive the failures that follow, which
// share the same list and manager.
TEST_F(ModelManagerTest, BrokenMeshFilesGiveOne)
{
    test3mf::writeFile(path("garbage.stl"), "solid x\nfacet normal 0 0 1\n  outer loop\n vertex 1 2");
    test3mf::writeFile(path("bad.slc"), "not an slc file at all");
    const std::string good = writeStl("good.stl", cube());
    ModelPtrs models;
    bool error = false;
    ASSERT_EQ(0, load(good, models, error));
    const struct {
        std::string file;
        const char* printed;
    } cases[] = {{path("missing.stl"), "Fail To Load Model From File("},
                 {path("garbage.stl"), "Fail To Load Model From File("},
                 {path("missing.obj"), "Fail To Load Model From File("},
                 {path("bad.slc"), ""},
                 {path("missing.slc"), ""}};
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(1, load(c.file, models, error, &out)) << c.file;
        EXPECT_NE(std::string::npos, out.find(c.printed)) << out;
        EXPECT_EQ(1u, models.size()) << c.file;
        EXPECT_EQ(QString::fromStdString(good), m_manager.getLastModelFile()) << c.file;
    }
}

TEST_F(ModelManagerTest, SlcFileBecomesNamedSlcModel)
{
    auto data = std::make_shared<zrmesh::slc_data_t>();
    data->firstZ = 0.0f;
    data->layerThickness = 0.1f;
    for (int i = 0; i < 3; ++i) {
        data->layers.push_back({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    }
    const std::string file = path("Crown.SLC");
    testing::internal::CaptureStdout();
    const int saved = zrmesh::MeshLoader::saveSlcModel(data, file, Matrix4::identity, nullptr, nullptr);
    // The text is dropped. The result is asserted after this, so a failed save cannot leave the
    // capture open.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, saved);
    ModelPtrs models;
    bool error = true;
    ASSERT_EQ(0, load(file, models, error));
    EXPECT_FALSE(error);
    ASSERT_EQ(1u, models.size());
    const auto slc = PublicFunc::modelToSlcModel(models[0]);
    ASSERT_TRUE(slc);
    // The contours travel with the model: three 10 x 10 layers, 0.1 mm thick.
    ASSERT_TRUE(slc->data());
    EXPECT_EQ(3u, slc->data()->data()->layers.size());
    // An area of 100 times 0.1 for three layers makes 30.
    EXPECT_NEAR(30.0f, slc->volume(), 0.5f);
    EXPECT_EQ("Crown.SLC", models[0]->pureName());
    EXPECT_EQ(0, models[0]->sequence());
    EXPECT_EQ(QString::fromStdString(file), m_manager.getLastModelFile());
}

// One package can yield several models. They take sequences 0, 1 and 2 in item order, and one open
// mesh among them is enough to set the shared error flag.
TEST_F(ModelManagerTest, ThreeMfObjectsGetConsecutiveSequences)
{
    auto closed = cube();
    auto open = openCube();
    const std::string xml = test3mf::modelXml(
        "millimeter",
        test3mf::meshObject(1, *closed) + test3mf::meshObject(2, *open) + test3mf::meshObject(3, *closed),
        test3mf::item(1) + test3mf::item(2) + test3mf::item(3));
    const std::string file = path("case.3MF");
    test3mf::writeFile(file, test3mf::package(xml));
    ModelPtrs models;
    bool error = false;
    ASSERT_EQ(0, load(file, models, error));
    ASSERT_EQ(3u, models.size());
    EXPECT_TRUE(error);
    const int states[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("case.3MF", models[i]->pureName());
        EXPECT_EQ(i, models[i]->sequence());
        EXPECT_EQ(states[i], PublicFunc::modelToMeshModel(models[i])->meshCheckState());
    }
    EXPECT_NEAR(1000.0f, models[0]->volume(), 0.01f);
    EXPECT_EQ(QString::fromStdString(file), m_manager.getLastModelFile());

    // A package that converts to no model.
    const std::string empty = path("empty.3mf");
    // The object is defined but no build item refers to it, so there is nothing to place.
    test3mf::writeFile(empty, test3mf::package(test3mf::modelXml("millimeter", test3mf::meshObject(1, *closed), "")));
    std::string out;
    // A failed load clears the flag: it speaks of loaded meshes, while the code speaks of the
    // load.
    error = true;
    EXPECT_EQ(1, load(empty, models, error, &out));
    EXPECT_FALSE(error);
    EXPECT_NE(std::string::npos, out.find("Fail To Load Models From File(" + empty + ")!\n")) << out;
    EXPECT_EQ(3u, models.size());
    EXPECT_EQ(QString::fromStdString(file), m_manager.getLastModelFile());
}

// A name without a directory is found through the working directory and remembered as given, not
// turned into a full path.
TEST_F(ModelManagerTest, BareFileNameIsTheWholePath)
{
    const std::string file = writeStl("bare.stl", cube());
    char previous[4096];
    ASSERT_TRUE(::getcwd(previous, sizeof previous));
    ASSERT_EQ(0, ::chdir(m_dir.path().toLocal8Bit().constData()));
    ModelPtrs models;
    bool error = false;
    const int code = load("bare.stl", models, error);
    // Goes back before the load's code is asserted, because a fatal failure there would leave
    // later tests in a directory about to be deleted.
    ASSERT_EQ(0, ::chdir(previous));
    ASSERT_EQ(0, code);
    EXPECT_EQ("bare.stl", models[0]->pureName());
    EXPECT_EQ(QString("bare.stl"), m_manager.getLastModelFile());
}

// runCatching turns an exception into a return code and a printed line. Running out of memory
// gives 2, the other standard exceptions here give 3 and a thrown int gives 1.
TEST(ManagerErrorsTest, ExceptionsBecomeCodes)
{
    // std::range_error derives from std::runtime_error and gets the same message. std::logic_error
    // does not, so its text goes through the caller's format.
    const struct {
        const char* what;
        void (*thrower)();
        int code;
        const char* printed;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, 2, "Bad Alloc: std::bad_alloc\n"},
        {"runtime", [] { throw std::runtime_error("disk"); }, 3, "Runtime Error: disk\n"},
        {"range", [] { throw std::range_error("big"); }, 3, "Runtime Error: big\n"},
        {"logic", [] { throw std::logic_error("odd"); }, 3, "Unknown Error: odd\n"},
        {"other", [] { throw 42; }, 1, "Unknown Error!"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const int code = graph::runCatching("test", "Unknown Error: %s\n", [&]() -> int {
            c.thrower();
            return 0;
        });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.code, code) << c.what;
        EXPECT_NE(std::string::npos, out.find(c.printed)) << out;
    }
    // Without an exception the callable's own result comes back.
    EXPECT_EQ(7, graph::runCatching("test", "%s", [] { return 7; }));
}

} // namespace
