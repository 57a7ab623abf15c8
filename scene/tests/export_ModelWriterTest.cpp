/*
 * Saves models, supports, drain holes and slice data into a temporary folder and reads the files
 * back to check triangle counts, placement, orientation and result codes. Most saves go through a
 * fixture helper that captures stdout, since a failure shows both in the code and in the printed
 * text. Whether a 3MF file carries supports depends on shared state, the scene's render mode and
 * the parameters in the data cache, so the fixture puts both back after each test. The last test
 * runs its saves in child processes with a file size limit, then looks from the parent at what
 * they left on disk.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zrmesh/MeshLoader.h>

#include "ExportFixtures.h"
#include "GlContext.h"
#include "ModelManagerImpl.h"
#include "ModelWriter.h"
#include "SlcFixtures.h"
#include "_3mfParser.h"
#include "graph/DataCache.h"
#include "graph/RenderSlcData.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"

using graph::MeshModelPtr;
using graph::ModelManagerImpl;
using graph::ModelPtrs;
using graph::ModelWriter;
using support::SupportMeshType;
using testexport::cubeModel;
using testexport::readBytes;
using testexport::supportOf;
using testexport::translation;
using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// Each test gets its own fixture object, and with it an empty folder and a fresh manager. The
// scene and the cache are shared by the whole process and are not renewed that way.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // folder or a GL context.
        ASSERT_TRUE(m_dir.isValid());
        // Mesh models build their display lists when made.
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    }

    // Runs after a failed test too. A support type or render mode left behind would decide whether
    // the next test's 3MF files carry supports.
    void TearDown() override
    {
        // The support type in use comes from the scene's mode and the cache.
        graph::Singleton<graph::Scene>::instance()->setRenderMode(graph::RENDER_MODE_MODEL, true);
        graph::DataCache* cache = graph::Singleton<graph::DataCache>::instance();
        cache->setSupportParam(graph::SupportParam());
        cache->setSupportParam(graph::SupportParam());
        cache->setModeSupportParam(graph::SupportParam());
    }

    // The name may hold folders of its own. They are not created, which is how tests get a path
    // that cannot be written.
    std::string path(const std::string& name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    static bool exists(const std::string& file) { return QFileInfo::exists(q(file)); }

    // Runs a save quietly and gives its code and what it printed.
    int quietly(const std::function<int()>& save, std::string* printed = nullptr)
    {
        // GoogleTest allows one stdout capture at a time, so these calls must not nest. The save
        // must also return normally: an exception would skip the end of the capture, and the next
        // capture would abort the program.
        testing::internal::CaptureStdout();
        const int code = save();
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) {
            *printed = out;
        }
        return code;
    }

    // Reads a 3MF file back into its models.
    std::vector<MeshModelPtr> load3mf(const std::string& file)
    {
        // A failed load is recorded but does not stop the test, so callers check the size of the
        // result before they index it.
        std::vector<MeshModelPtr> models;
        EXPECT_EQ(0, graph::_3mfParser().loadModels(models, q(file)));
        return models;
    }

    // Sets the type used outside the support mode and the one used within it. For example, (1, 0)
    // puts type 1 in use in the model mode and type 0 in the support mode.
    static void setSupportType(int committed, int inMode)
    {
        graph::DataCache* cache = graph::Singleton<graph::DataCache>::instance();
        graph::SupportParam param;
        param.supportParam.type = static_cast<support::SupportType>(committed);
        cache->setSupportParam(param);
        cache->setSupportParam(param);
        param.supportParam.type = static_cast<support::SupportType>(inMode);
        cache->setModeSupportParam(param);
    }

    // The folder and all its files are deleted with the fixture, so no test finds another's
    // output.
    QTemporaryDir m_dir;
    ModelManagerImpl m_manager;
};

// Compares each component by itself, so a failure names the axis that is off.
void expectVectorNear(const Vector3& expected, const Vector3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

TEST_F(ExportTest, FormatChosenByExtension)
{
    const ModelPtrs models{cubeModel(translation(100, 0, 0))};
    // Supports stay out of these files, so every count below is the cube's own: 8 vertices and 12
    // triangles.
    auto save = [&](const std::string& name, bool binary) {
        return quietly([&] { return m_manager.saveMesh(q(path(name)), models, false, binary, nullptr, nullptr); });
    };

    // The upper-case extension also checks that the format is chosen without regard to case.
    ASSERT_EQ(0, save("model.STL", true));
    const std::string binary = readBytes(path("model.STL"));
    // A binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes for each triangle:
    // 84 + 50 * 12 = 684 bytes.
    EXPECT_EQ(84u + 50u * 12u, binary.size()) << "binary STL of 12 triangles";
    // A text STL begins with "solid", so a binary one that did the same could be taken for text by
    // a reader.
    EXPECT_NE("solid", binary.substr(0, 5));
    EXPECT_EQ(12u, testexport::engineStl(path("model.STL")).faces.size());

    ASSERT_EQ(0, save("ascii.stl", false));
    EXPECT_EQ("solid", readBytes(path("ascii.stl")).substr(0, 5));

    ASSERT_EQ(0, save("model.obj", true));
    auto obj = zrmesh::MeshLoader::loadMesh(path("model.obj"), nullptr, nullptr);
    ASSERT_TRUE(obj) << "the STL flag does not make an OBJ binary";
    EXPECT_EQ(12u, obj->faceCount());
    // OBJ has no place for a matrix, so the move by 100 must already be in the vertices.
    EXPECT_FLOAT_EQ(100.0f, obj->m_boundingBox.min.x);

    ASSERT_EQ(0, save("model.zrm", true));
    const zrslicer::TriMesh zrm = testexport::engineZrm(path("model.zrm"));
    EXPECT_EQ(12u, zrm.faces.size());
    EXPECT_EQ(8u, zrm.vertices.size());
    // A positive signed volume means that the triangles face outward.
    EXPECT_GT(testexport::engineSignedVolume(zrm), 0.0);
    // ZRM coordinates are whole numbers, 1000 to one model unit. The cube is 10 wide and moved by
    // 100, so its corners lie at 100 and 110, which become 100000 and 110000.
    for (const auto& v : zrm.vertices) {
        EXPECT_TRUE(v.x == 100000 || v.x == 110000) << v.x;
    }

    ASSERT_EQ(0, save("model.3mf", true));
    std::vector<MeshModelPtr> back = load3mf(path("model.3mf"));
    ASSERT_EQ(1u, back.size());
    // 3MF keeps the placement as a matrix beside the mesh. Row 0, column 3 is its shift in x.
    EXPECT_FLOAT_EQ(100.0f, back[0]->fullTransformedMatrix().m[0][3]);

    std::string printed;
    // An unknown extension has its own code, 4, and is refused before any file appears.
    EXPECT_EQ(4, quietly([&] { return m_manager.saveMesh(q(path("model.ply")), models, false, true, nullptr, nullptr); },
                         &printed));
    EXPECT_NE(std::string::npos, printed.find("Unsupport File Type(ply)!\n")) << printed;
    EXPECT_FALSE(exists(path("model.ply")));
}

TEST_F(ExportTest, SupportsAndRaftFollowTheModelsWhenAsked)
{
    auto model = cubeModel();
    model->addSupport(supportOf({support::MESH_TOP_TIP, support::MESH_POST, support::MESH_BASE}));
    model->setSupportRaft(testexport::raftUnder());
    auto slc = std::make_shared<graph::SlcModel>();
    slc->addSupport(supportOf({support::MESH_POST}));
    // The null entry must be passed over. The SLC model has no mesh to give, but its support still
    // counts.
    const ModelPtrs models{model, nullptr, slc};

    // With supports: 12 triangles of the cube, 3 * 12 for its pieces, 12 for the raft and 12 for
    // the SLC model's post, 72 in all. Without them the raft stays out too and the cube's 12 are
    // left.
    const struct {
        const char* name;
        bool supports;
        size_t faces;
    } cases[] = {{"with.zrm", true, 12 + 3 * 12 + 12 + 12}, {"without.zrm", false, 12}};
    for (const auto& c : cases) {
        ASSERT_EQ(0, quietly([&] {
            return m_manager.saveMesh(q(path(c.name)), models, c.supports, true, nullptr, nullptr);
        })) << c.name;
        EXPECT_EQ(c.faces, testexport::engineZrm(path(c.name)).faces.size()) << c.name;
    }

    // A raft without a mesh is passed over in 3MF too, as by the other
    // writers.
    auto bare = cubeModel();
    bare->addSupport(supportOf({support::MESH_POST}));
    bare->setSupportRaft(std::make_shared<graph::SupportRaft>());
    for (const char* name : {"bare.3mf", "bare.zrm"}) {
        ASSERT_EQ(0, quietly([&] {
            return m_manager.saveSupport(q(path(name)), {bare}, true, nullptr, nullptr);
        })) << name;
    }
    // The post is all that either file holds: saveSupport leaves out the model's own mesh, and the
    // empty raft adds nothing.
    EXPECT_EQ(1u, load3mf(path("bare.3mf")).size());
    EXPECT_EQ(12u, testexport::engineZrm(path("bare.zrm")).faces.size());

    // An SLC model alone gives no mesh at all: nothing is written.
    EXPECT_EQ(0, quietly([&] {
        // The code is still 0, so a caller cannot take success as proof that a file exists.
        return m_manager.saveMesh(q(path("slc.stl")), {std::make_shared<graph::SlcModel>()}, true, true, nullptr,
                                  nullptr);
    }));
    EXPECT_FALSE(exists(path("slc.stl")));
}

TEST_F(ExportTest, ThreeMfMergesEachModelWithItsSupports)
{
    auto supported = cubeModel(translation(20, 0, 0));
    supported->addSupport(supportOf({support::MESH_POST}));
    auto plain = cubeModel(translation(50, 0, 0));
    const ModelPtrs models{supported, plain};
    const std::string file = path("scene.3mf");
    // Each call overwrites the same file and reads it again, so every result shows the support
    // type in use at that moment. The check inside is not a fatal one, because GoogleTest's ASSERT
    // macros need a function that returns void.
    auto exportWithSupports = [&] {
        EXPECT_EQ(0, quietly([&] { return m_manager.saveMesh(q(file), models, true, true, nullptr, nullptr); }));
        return load3mf(file);
    };

    std::vector<MeshModelPtr> back = exportWithSupports();
    ASSERT_EQ(2u, back.size());
    // This refers into a mesh owned through the loaded models, so it is read only before they are
    // replaced further down.
    const Mesh& merged = *back[0]->getModelMesh();
    ASSERT_EQ(16u, merged.m_vertices.size()) << "the cube's 8 vertices, then the piece's";
    EXPECT_EQ(24u, merged.faceCount());
    // The merged vertices already stand in their final place. With any matrix but identity the
    // move by 20 would be applied a second time.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(Matrix4::identity.m[r][c], back[0]->fullTransformedMatrix().m[r][c]);
        }
    }
    const Mesh& own = *supported->getModelMesh();
    // The model's own vertices come first and in their old order, so index i means the same corner
    // in both meshes once the matrix is applied.
    for (size_t i = 0; i < 8; ++i) {
        expectVectorNear(supported->fullTransformedMatrix() * own.m_vertices[i], merged.m_vertices[i]);
    }
    EXPECT_EQ(8u, back[1]->getModelMesh()->m_vertices.size());
    EXPECT_FLOAT_EQ(50.0f, back[1]->fullTransformedMatrix().m[0][3]) << "kept its own mesh and matrix";

    // Support type 1 in use: the models leave without their supports.
    setSupportType(1, 0);
    // With nothing to merge, the cube keeps its own mesh and its matrix, so the shift of 20 is
    // back in the matrix instead of in the vertices.
    back = exportWithSupports();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(8u, back[0]->getModelMesh()->m_vertices.size());
    EXPECT_FLOAT_EQ(20.0f, back[0]->fullTransformedMatrix().m[0][3]);

    // In the support mode its own parameters are the ones in use.
    graph::Singleton<graph::Scene>::instance()->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    // The cache still holds the pair (1, 0). Changing the mode alone switches from type 1 to type
    // 0, and the supports come back.
    EXPECT_EQ(0, ModelWriter::currentSupportType());
    back = exportWithSupports();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(16u, back[0]->getModelMesh()->m_vertices.size());
    // The pair is turned round: the committed type now allows supports, yet they stay out, because
    // the support mode's own type is the one that counts.
    setSupportType(0, 1);
    back = exportWithSupports();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(8u, back[0]->getModelMesh()->m_vertices.size());
}

TEST_F(ExportTest, ModelsSharingAMeshShareOneObject)
{
    auto first = cubeModel(translation(0, 0, 0));
    // Built on the first model's mesh pointer, not on a copy. That shared pointer is what the
    // writer can recognise.
    auto second = std::make_shared<graph::MeshModel>(first->getModelMesh());
    second->setInitMatrix(translation(30, 0, 0));
    const std::string file = path("shared.3mf");
    ASSERT_EQ(0, quietly([&] { return m_manager.saveMesh(q(file), {first, second}, false, true, nullptr, nullptr); }));
    std::vector<MeshModelPtr> back = load3mf(file);
    ASSERT_EQ(2u, back.size());
    // This compares the pointers, not the contents: two equal copies of the cube would fail here.
    EXPECT_EQ(back[0]->getModelMesh(), back[1]->getModelMesh()) << "one mesh object, two build items";
    EXPECT_FLOAT_EQ(30.0f, back[1]->fullTransformedMatrix().m[0][3]);
}

TEST(MergeMeshesTest, AppendsPlacedMeshesInOrder)
{
    // The tetrahedron gives 4 vertices and 4 faces, the triangle 3 vertices and 1 face, so the
    // merged mesh must have 7 and 5.
    auto tetra = std::make_shared<Mesh>();
    tetra->m_vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra->m_indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto triangle = std::make_shared<Mesh>();
    triangle->m_vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle->m_indices = {0, 1, 2};

    auto merged = ModelWriter::mergeMeshes({{tetra, Matrix4::identity}, {triangle, translation(5, 0, 0)}});
    ASSERT_TRUE(merged);
    ASSERT_EQ(7u, merged->m_vertices.size());
    ASSERT_EQ(5u, merged->faceCount());
    // Indices of a later mesh are raised by the number of vertices before it: 0, 1, 2 become 4, 5,
    // 6 after the tetrahedron's four.
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6}), std::vector<uint32_t>(merged->m_indices.end() - 3, merged->m_indices.end()));
    expectVectorNear(Vector3(5, 0, 0), merged->m_vertices[4]);
    expectVectorNear(Vector3(5, 1, 0), merged->m_vertices[6]);
    // There is one normal for each face, not for each vertex. Number 4 is the triangle's, and a
    // plain shift does not turn it.
    EXPECT_EQ(5u, merged->m_normals.size());
    expectVectorNear(Vector3(0, 0, 1), merged->m_normals[4]);

    // A mirroring pair keeps its faces outward: two corners swap.
    auto mirrored = ModelWriter::mergeMeshes({{triangle, testexport::mirrorX()}});
    ASSERT_TRUE(mirrored);
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1}), mirrored->m_indices);
    expectVectorNear(Vector3(-1, 0, 0), mirrored->m_vertices[1]);
    expectVectorNear(Vector3(0, 0, 1), mirrored->m_normals[0]);

    // A triangle naming a vertex beyond its own mesh would name one of the
    // next mesh's vertices: it is left out.
    auto stray = std::make_shared<Mesh>(*triangle);
    // The mesh has vertices 0 to 2, so index 3 is the first one out of range. The stray triangle
    // alone is dropped: the good one stays, and the next mesh's indices still start at 3.
    stray->m_indices.insert(stray->m_indices.end(), {0, 1, 3});
    auto kept = ModelWriter::mergeMeshes({{stray, Matrix4::identity}, {triangle, Matrix4::identity}});
    ASSERT_TRUE(kept);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), kept->m_indices);

    // With no usable mesh the result is null rather than an empty mesh, so callers must test it.
    EXPECT_FALSE(ModelWriter::mergeMeshes({}));
    EXPECT_FALSE(ModelWriter::mergeMeshes({{nullptr, Matrix4::identity}}));
}

TEST_F(ExportTest, MirroredModelWithSupportsStaysOutwardInThreeMf)
{
    // Supports make the writer merge the meshes, so the mirroring goes into the vertices and
    // cannot be left to the matrix.
    auto model = cubeModel(testexport::mirrorX());
    model->addSupport(supportOf({support::MESH_POST}));
    const std::string file = path("mirrored.3mf");
    ASSERT_EQ(0, quietly([&] { return m_manager.saveMesh(q(file), {model}, true, true, nullptr, nullptr); }));
    std::vector<MeshModelPtr> back = load3mf(file);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(2, back[0]->meshCheckState()) << "closed and consistently oriented";
    // The cube gives 10 * 10 * 10 = 1000 and the post 1. If the post alone were inside out, the
    // sum would be 999.
    EXPECT_NEAR(1001.0f, back[0]->getModelMesh()->calcVolume(), 0.01f) << "outward, not inside out";
}

TEST_F(ExportTest, SupportPartsSortedIntoThreeFiles)
{
    auto all = cubeModel();
    // One piece of each of the nine kinds, 12 triangles apiece, so a count in a file tells how
    // many kinds were sorted into it.
    all->addSupport(supportOf({support::MESH_TOP_TIP, support::MESH_POST, support::MESH_BASE, support::MESH_BOTTOM_TIP,
                               support::MESH_SPHERE, support::MESH_TOP_BALL, support::MESH_BOTTOM_BALL,
                               support::MESH_HALF_SPHERE, support::MESH_CUBOID}));
    all->setSupportRaft(testexport::raftUnder());
    // Has a raft but no supports: the raft must reach the body file all the same.
    auto raftOnly = cubeModel();
    raftOnly->setSupportRaft(testexport::raftUnder());
    const std::string body = path("body.zrm");
    const std::string tip = path("tip.zrm");
    const std::string bottom = path("bottom.zrm");
    ASSERT_EQ(0, quietly([&] {
        // The paths are given in the order body, tip, bottom tip, and the files are written in
        // that order too.
        return m_manager.saveSupport(q(body), q(tip), q(bottom), {all, nullptr, raftOnly}, true, nullptr, nullptr);
    }));
    EXPECT_EQ((5 + 2) * 12u, testexport::engineZrm(body).faces.size()) << "kinds 1, 2, 4, 7, 8 and both rafts";
    EXPECT_EQ(2 * 12u, testexport::engineZrm(tip).faces.size()) << "kinds 0, 5";
    EXPECT_EQ(2 * 12u, testexport::engineZrm(bottom).faces.size()) << "kinds 3, 6";

    // Posts and bases alone write the body file only.
    auto posts = cubeModel();
    // No tips of either sort, so two of the three parts are empty. An empty part is passed over
    // without a file and without an error.
    posts->addSupport(supportOf({support::MESH_POST, support::MESH_BASE}));
    const std::string body2 = path("body2.zrm");
    ASSERT_EQ(0, quietly([&] {
        return m_manager.saveSupport(q(body2), q(path("tip2.zrm")), q(path("bottom2.zrm")), {posts}, true, nullptr,
                                     nullptr);
    }));
    EXPECT_EQ(24u, testexport::engineZrm(body2).faces.size());
    EXPECT_FALSE(exists(path("tip2.zrm")));
    EXPECT_FALSE(exists(path("bottom2.zrm")));

    // A raft without a mesh is no piece: no file without triangles, which
    // the engine would refuse.
    auto bareRaft = cubeModel();
    // The raft object exists but has no mesh, which must count the same as having no raft.
    bareRaft->setSupportRaft(std::make_shared<graph::SupportRaft>());
    ASSERT_EQ(0, quietly([&] {
        return m_manager.saveSupport(q(path("body3.zrm")), q(path("tip3.zrm")), q(path("bottom3.zrm")), {bareRaft},
                                     true, nullptr, nullptr);
    }));
    EXPECT_FALSE(exists(path("body3.zrm")));

    // Everything in one file.
    const std::string one = path("supports.stl");
    ASSERT_EQ(0, quietly([&] { return m_manager.saveSupport(q(one), {all, nullptr}, true, nullptr, nullptr); }));
    // Nothing is sorted here: all nine pieces and the one raft go together, 10 * 12 = 120
    // triangles.
    EXPECT_EQ((9 + 1) * 12u, testexport::engineStl(one).faces.size());
}

TEST_F(ExportTest, SupportWriterStopsAtTheFirstFailingFile)
{
    auto model = cubeModel();
    // One piece for each of the three files, so that none is passed over as empty and each write
    // is really tried.
    model->addSupport(supportOf({support::MESH_TOP_TIP, support::MESH_POST, support::MESH_BOTTOM_TIP}));
    const std::string missing = path("no/such/folder/part.zrm");
    // Each case puts the unwritable path in a different place. The names differ from case to case,
    // so a file left by an earlier one cannot satisfy a later check.
    const struct {
        std::string body, tip, bottom;
        const char* printed;
        bool bodyWritten;
    } cases[] = {
        {missing, path("t1.zrm"), path("b1.zrm"), "save support not tip part fail, -1\n", false},
        {path("body2.zrm"), missing, path("b2.zrm"), "save support tip part fail, -1\n", true},
        {path("body3.zrm"), path("t3.zrm"), missing, "save support bottom tip part fail, -1\n", true},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(-1, quietly([&] {
            return m_manager.saveSupport(q(c.body), q(c.tip), q(c.bottom), {model}, true, nullptr, nullptr);
        }, &printed));
        EXPECT_NE(std::string::npos, printed.find(c.printed)) << printed;
        EXPECT_EQ(c.bodyWritten, exists(c.body));
        // In the first two cases the writer never gets as far as the bottom file; in the third its
        // folder does not exist.
        EXPECT_FALSE(exists(c.bottom));
    }
    EXPECT_TRUE(exists(path("t3.zrm"))) << "what was written before the failure stays";
}

TEST_F(ExportTest, DrainHolesInOneFile)
{
    // Two holes here and one in the other model, with 12 triangles each, make the 36 expected
    // below. The null between the models must do no harm.
    auto holed = cubeModel();
    for (float x : {2.0f, 6.0f}) {
        auto hole = std::make_shared<testpart::FakeHole>();
        hole->mesh = testexport::pieceMesh();
        hole->matrix = translation(x, 5, 8);
        holed->addHole(hole);
    }
    auto other = cubeModel();
    auto hole = std::make_shared<testpart::FakeHole>();
    hole->mesh = testexport::pieceMesh();
    hole->matrix = translation(3, 3, 3);
    other->addHole(hole);

    const std::string file = path("holes.zrm");
    ASSERT_EQ(0, quietly([&] { return m_manager.saveHole(q(file), {holed, nullptr, other}, true, nullptr, nullptr); }));
    const zrslicer::TriMesh holes = testexport::engineZrm(file);
    EXPECT_EQ(36u, holes.faces.size());
    // The leftmost hole sits at x = 2 and its mesh reaches 0.5 to the left of its origin: 2 - 0.5
    // = 1.5, which is 1500 in the file's units.
    int minX = INT32_MAX;
    for (const auto& v : holes.vertices) {
        minX = std::min(minX, v.x);
    }
    EXPECT_EQ(1500, minX) << "placed by the hole's matrix";

    const std::string none = path("none.zrm");
    // Without holes there is nothing to write, which counts as success, not as an error.
    EXPECT_EQ(0, quietly([&] { return m_manager.saveHole(q(none), {cubeModel()}, true, nullptr, nullptr); }));
    EXPECT_FALSE(exists(none));
}

// Makes a model of equal round layers: the first lies at height 0.1 and each is 0.1 thick. The
// circle has radius 5 about the origin, so its first point is at x = 5.
std::shared_ptr<graph::SlcModel> slcModel(int layers)
{
    auto model = std::make_shared<graph::SlcModel>();
    model->setData(std::make_shared<graph::RenderSlcData>(
        testslc::stack({testslc::circle(0, 0, 5, 64)}, layers, 0.1f, 0.1f)));
    return model;
}

TEST_F(ExportTest, SlcWriterTakesSlcModelsOnly)
{
    const std::string meshPath = path("mesh.slc");
    // A mesh model is passed over with code 0, and no file is made.
    EXPECT_EQ(0, quietly([&] { return m_manager.saveSlc(q(meshPath), cubeModel(), nullptr, nullptr); }));
    EXPECT_FALSE(exists(meshPath));

    auto model = slcModel(20);
    // The shift must show in both directions: the first height becomes 0.1 + 2 = 2.1, and the
    // circle's first point moves from x = 5 to x = 35. The thickness stays as it was.
    model->setInitMatrix(translation(30, 0, 2));
    const std::string file = path("model.slc");
    ASSERT_EQ(0, quietly([&] { return m_manager.saveSlc(q(file), model, nullptr, nullptr); }));
    const zrslicer::SlcData back = testexport::engineSlc(file);
    ASSERT_EQ(20u, back.layers.size());
    EXPECT_NEAR(2.1f, back.firstZ, 1e-4f);
    EXPECT_NEAR(0.1f, back.thickness, 1e-5f);
    ASSERT_FALSE(back.layers[0].empty());
    EXPECT_NEAR(35.0f, back.layers[0][0][0].x, 1e-4f) << "put through the model's transform";

    std::string printed;
    // A wrong extension gives -1 here, where saveMesh gives 4.
    EXPECT_EQ(-1, quietly([&] { return m_manager.saveSlc(q(path("model.txt")), model, nullptr, nullptr); }, &printed));
    EXPECT_NE(std::string::npos, printed.find("Unsupport slc file ext (txt)\n")) << printed;
    EXPECT_FALSE(exists(path("model.txt")));
}

// A support whose pieces cannot be had.
class ThrowingSupport : public graph::Support {
public:
    // The function given is called whenever the pieces are asked for, so each test picks what is
    // thrown.
    explicit ThrowingSupport(std::function<void()> thrower) : m_thrower(std::move(thrower)) {}
    std::vector<support::MeshTypeInfo> getNestMeshList() const override
    {
        // The return below is there for the function's type: it is not reached when the call
        // throws.
        m_thrower();
        return {};
    }

private:
    std::function<void()> m_thrower;
};

TEST_F(ExportTest, WhatIsThrownWhileWritingBecomesACode)
{
    // The order of the handlers shows here. A logic_error is a std::exception but not a
    // runtime_error, so it gets the same code 3 with a different text. The int belongs to no
    // exception class and falls to the last handler. For bad_alloc the prefix alone is checked, as
    // the text after it depends on the standard library.
    const struct {
        const char* what;
        std::function<void()> thrower;
        int code;
        const char* printed;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, 2, "Bad Alloc: "},
        {"runtime error", [] { throw std::runtime_error("no pieces"); }, 3, "Runtime Error: no pieces\n"},
        {"other exception", [] { throw std::logic_error("no pieces"); }, 3, "Exception: no pieces\n"},
        {"anything else", [] { throw 7; }, 1, "Unknown Error!"},
    };
    for (const auto& c : cases) {
        auto model = cubeModel();
        model->addSupport(std::make_shared<ThrowingSupport>(c.thrower));
        // STL and 3MF gather their pieces in different ways, so both are tried.
        for (const char* name : {"thrown.stl", "thrown.3mf"}) {
            std::string printed;
            EXPECT_EQ(c.code, quietly([&] {
                return m_manager.saveMesh(q(path(name)), {model}, true, true, nullptr, nullptr);
            }, &printed)) << c.what << " " << name;
            EXPECT_NE(std::string::npos, printed.find(c.printed)) << printed;
            EXPECT_FALSE(exists(path(name)));
        }
    }
    // The support writers' gathering lets it pass to the caller.
    auto model = cubeModel();
    model->addSupport(std::make_shared<ThrowingSupport>([] { throw std::runtime_error("no pieces"); }));
    // Unlike saveMesh, neither form of saveSupport turns the exception into a code, so its callers
    // must be ready to catch. These calls do without the capturing helper, which needs a save that
    // returns.
    EXPECT_THROW(m_manager.saveSupport(q(path("s.stl")), {model}, true, nullptr, nullptr), std::runtime_error);
    EXPECT_THROW(m_manager.saveSupport(q(path("b.zrm")), q(path("t.zrm")), q(path("d.zrm")), {model}, true, nullptr,
                                       nullptr),
                 std::runtime_error);
}

// Accepts a normal exit with a code other than 0. A child killed by a signal does not pass, so a
// crash is not mistaken for a reported failure.
bool failed(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// Runs in the death test's child: every write past 4 KiB fails, as on a
// full disk; the save's code becomes the exit code.
[[noreturn]] void underSizeLimit(const std::function<int()>& save)
{
    ::dup2(2, 1);
    // By default this signal kills the process at the first write beyond the limit. When it is
    // ignored, the write returns an error instead, which the writer can then handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft and the hard limit are the same, in bytes.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Stdout now goes to stderr, because the pattern given to EXPECT_EXIT is matched against
    // stderr alone.
    const int code = save();
    // _Exit does not flush the C streams, so without this a buffered message could be lost.
    std::fflush(nullptr);
    // Every failure becomes 1. An exit status keeps just the low eight bits, so a code such as 256
    // would otherwise look like success.
    std::_Exit(code == 0 ? 0 : 1);
}

TEST_F(ExportTest, FailedSavesLeaveTheEarlierFile)
{
    // Each file far beyond the limit.
    auto model = std::make_shared<graph::MeshModel>(testmesh::arch());
    // The post is as big a mesh as the model, so the support file passes the limit as well.
    auto post = std::make_shared<testpart::FakeSupport>();
    post->pieces.push_back({support::MESH_POST, testmesh::arch(), translation(0, 0, -20)});
    model->addSupport(post);
    auto slc = slcModel(100);
    const ModelPtrs models{model};
    const std::string missing = path("no/such/folder");

    // Each entry hides its own save call behind one signature, path in and code out, so the loop
    // can treat all formats alike. The functions refer to the locals above, which must outlive the
    // loop.
    const struct {
        const char* name;
        std::function<int(const std::string&)> save;
    } cases[] = {
        {"model.stl", [&](const std::string& f) { return m_manager.saveMesh(q(f), models, true, true, nullptr, nullptr); }},
        {"model.obj", [&](const std::string& f) { return m_manager.saveMesh(q(f), models, true, true, nullptr, nullptr); }},
        {"model.zrm", [&](const std::string& f) { return m_manager.saveMesh(q(f), models, false, true, nullptr, nullptr); }},
        {"model.3mf", [&](const std::string& f) { return m_manager.saveMesh(q(f), models, true, true, nullptr, nullptr); }},
        {"model.slc", [&](const std::string& f) { return m_manager.saveSlc(q(f), slc, nullptr, nullptr); }},
        {"support.zrm", [&](const std::string& f) { return m_manager.saveSupport(q(f), models, true, nullptr, nullptr); }},
        {"holes.zrm", [&](const std::string& f) {
             auto holed = std::make_shared<graph::MeshModel>(testmesh::arch());
             auto hole = std::make_shared<testpart::FakeHole>();
             hole->mesh = testmesh::arch();
             holed->addHole(hole);
             return m_manager.saveHole(q(f), {holed}, true, nullptr, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        // A known text stands in the target first, so a save that truncated or replaced it before
        // failing would show.
        testexport::writeBytes(file, "earlier contents");
        // The limit holds in the child alone, so the parent can go on writing. Both see the same
        // folder, and the parent can check what the child left.
        EXPECT_EXIT(underSizeLimit([&] { return c.save(file); }), failed, "");
        EXPECT_EQ("earlier contents", readBytes(file));

        // A second way to fail, in this process and without a limit: the target folder does not
        // exist.
        EXPECT_NE(0, quietly([&] { return c.save(missing + "/" + c.name); }));
    }
    // One file for each case and nothing more. Hidden files are counted too, and the count must
    // come before body.zrm is added below.
    EXPECT_EQ(static_cast<int>(std::size(cases)), QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size())
        << "no temporary left";

    // The three-file writer's body file, written first.
    const std::string body = path("body.zrm");
    testexport::writeBytes(body, "earlier contents");
    // The pattern makes sure that the body file is the one that failed, not a later part.
    EXPECT_EXIT(underSizeLimit([&] {
                    return m_manager.saveSupport(q(body), q(path("tip.zrm")), q(path("bottom.zrm")), models, true,
                                                 nullptr, nullptr);
                }),
                failed, "save support not tip part fail");
    EXPECT_EQ("earlier contents", readBytes(body));
}

} // namespace
