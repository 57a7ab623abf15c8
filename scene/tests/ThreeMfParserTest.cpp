/*
 * Tests _3mfParser in both directions. For loading, a model text is zipped into the fixture's
 * temporary directory and the resulting models, matrices, return codes and messages are compared;
 * for saving, the written package is counted by lib3mf, loaded again or unpacked by outside tools.
 * In these expectations code 0 is success and 2 a file that could not be parsed, while 3 is a
 * failed or empty conversion when loading and a failed write when saving.
 */
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <Model/COM/NMR_DLLInterfaces.h>
#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "NMRAutoPtr.h"
#include "TestMeshes.h"
#include "ThreeMfCount.h"
#include "ThreeMfPackages.h"
#include "_3mfParser.h"

using graph::_3mfParser;
using graph::MeshModelPtr;
using graph::NMRAutoPtr;
using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// Each call makes a new mesh, so a test may spoil its copy. Corner 7 is (1, 1, 1), and the cube
// has 8 vertices and 12 triangles, numbers the tests below rely on.
std::shared_ptr<Mesh> unitCube()
{
    return testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1));
}

// The cube with its last face left out: open.
std::shared_ptr<Mesh> openCube()
{
    auto m = unitCube();
    // Removes {1, 7, 5}, so the edges 1-7, 7-5 and 5-1 belong to one triangle each and the surface
    // is no longer closed.
    m->m_indices.resize(m->m_indices.size() - 3);
    testmesh::finish(*m);
    return m;
}

// Points are columns multiplied from the right, so the translation sits in the last column.
Matrix4 translation(float x, float y, float z)
{
    Matrix4 m = Matrix4::identity;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// The 3MF text of a matrix: columns of the linear part, then the translation.
std::string transformText(const Matrix4& m)
{
    std::string s;
    // The outer loop runs over columns, and the bottom row is left out because 3MF does not store
    // it. translation(10, 0, 0) gives 1 0 0, 0 1 0, 0 0 1 and then 10 0 0, each number with six
    // decimals.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r) {
            s += std::to_string(m.m[r][c]) + " ";
        }
    }
    // Drops the space after the last number; the text always holds twelve, so it is not empty
    // here.
    s.pop_back();
    return s;
}

// Compares with a tolerance because the expected matrices pass through decimal text and
// multiplications on their way.
void expectMatrixNear(const Matrix4& expected, const Matrix4& actual, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], tolerance) << "at " << r << "," << c;
        }
    }
}

class ThreeMfParserTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return QDir(m_dir.path()).filePath(QString::fromStdString(name)).toStdString(); }

    // Writes to the same file name at each call, so the next load replaces the package. A new
    // parser is used each time, and models is handed on as it is.
    int load(const std::string& modelXml, std::vector<MeshModelPtr>& models)
    {
        const std::string file = path("package.3mf");
        test3mf::writeFile(file, test3mf::package(modelXml));
        return _3mfParser().loadModels(models, QString::fromStdString(file));
    }

    // Mesh objects and build items of a written package, read by lib3mf.
    void countPackage(const std::string& file, int& meshObjects, int& buildItems)
    {
        // A failing ASSERT leaves only this function, not the test that called it. The -1 then
        // stays behind and makes the caller's own count checks fail as well.
        meshObjects = buildItems = -1;
        NMRAutoPtr model;
        NMRAutoPtr reader;
        ASSERT_EQ(0, NMR::lib3mf_createmodel(model.out()));
        ASSERT_EQ(0, NMR::lib3mf_model_queryreader(model.get(), "3mf", reader.out()));
        ASSERT_EQ(0, NMR::lib3mf_reader_readfromfileutf8(reader.get(), file.c_str()));
        NMRAutoPtr objects;
        ASSERT_EQ(0, NMR::lib3mf_model_getmeshobjects(model.get(), objects.out()));
        BOOL next = 0;
        meshObjects = 0;
        // An error code ends the loop just as the last element does, so an iterator that breaks
        // off shows up as a count that is too low.
        while (NMR::lib3mf_resourceiterator_movenext(objects.get(), &next) == 0 && next) {
            ++meshObjects;
        }
        NMRAutoPtr items;
        ASSERT_EQ(0, NMR::lib3mf_model_getbuilditems(model.get(), items.out()));
        buildItems = 0;
        while (NMR::lib3mf_builditemiterator_movenext(items.get(), &next) == 0 && next) {
            ++buildItems;
        }
    }

    // Each test has a directory of its own, which Qt deletes with its contents when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
};

// The minor number counts only within major 1: 1.7 is too old, 1.8 is the first one accepted, and
// 1.20 has to compare as a number, not as text. 2.8 and 0.60 show that a high enough minor does
// not make up for another major.
TEST(ThreeMfVersionTest, AcceptsMajorOneFromMinorEight)
{
    struct Case {
        uint32_t major, minor;
        bool accepted;
    };
    const Case cases[] = {{1, 8, true}, {1, 9, true}, {1, 20, true}, {1, 7, false},
                          {1, 0, false}, {2, 0, false}, {2, 8, false}, {0, 60, false}, {60, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.accepted, _3mfParser::isSupportedVersion(c.major, c.minor)) << c.major << "." << c.minor;
    }
    EXPECT_TRUE(_3mfParser().checkInterface());
}

TEST(ThreeMfMatrixTest, UnitScalesLinearPartOnly)
{
    // A quarter turn about z with z doubled, and a translation in the last column. The different
    // entries would reveal swapped rows and columns or a factor applied to the wrong part.
    const float rows[3][4] = {{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 2, 30}};
    const struct {
        uint32_t unit;
        // Units outside 0 to 5, here 6 and 99, count as millimetres. For unit 3 the entry -1
        // becomes -25.4 while the translation 10 remains 10.
        float factor;
    } cases[] = {{0, 0.001f}, {1, 1.0f}, {2, 10.0f}, {3, 25.4f}, {4, 304.8f}, {5, 1000.0f}, {6, 1.0f}, {99, 1.0f}};
    for (const auto& c : cases) {
        const Matrix4 m = _3mfParser::convertMatrix(rows, c.unit);
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 3; ++col) {
                EXPECT_FLOAT_EQ(rows[r][col] * c.factor, m.m[r][col]) << "unit " << c.unit;
            }
            EXPECT_FLOAT_EQ(rows[r][3], m.m[r][3]) << "unit " << c.unit;
            // With r from 0 to 2 this covers the bottom row up to its last entry, which is checked
            // to be 1 after the loop, so the result is a full affine matrix.
            EXPECT_EQ(0.0f, m.m[3][r]);
        }
        EXPECT_EQ(1.0f, m.m[3][3]);
    }
}

// The vertices keep the numbers of the file, so the cube still measures 1 along x, and the inch
// factor 25.4 goes into the diagonal of initMatrix. The move by 10 is not scaled.
TEST_F(ThreeMfParserTest, InchPackageKeepsRawCoordinatesAndScalesInMatrix)
{
    auto cube = unitCube();
    std::vector<MeshModelPtr> models;
    ASSERT_EQ(0, load(test3mf::modelXml("inch", test3mf::meshObject(1, *cube),
                                        test3mf::item(1, transformText(translation(10, 0, 0)))),
                      models));
    ASSERT_EQ(1u, models.size());
    Matrix4 expected = Matrix4::identity;
    expected.m[0][0] = expected.m[1][1] = expected.m[2][2] = 25.4f;
    expected.m[0][3] = 10.0f;
    expectMatrixNear(expected, models[0]->initMatrix());
    const auto& mesh = models[0]->getModelMesh();
    EXPECT_EQ(cube->m_vertices.size(), mesh->m_vertices.size());
    EXPECT_EQ(cube->m_indices, mesh->m_indices);
    EXPECT_FLOAT_EQ(1.0f, mesh->m_boundingBox.getSize().x);
    EXPECT_EQ(cube->m_normals.size(), mesh->m_normals.size());
    // State 2 is what a closed, consistently turned mesh gets; an open one gets 1.
    EXPECT_EQ(2, models[0]->meshCheckState());
}

// Object 3 holds object 2, which holds the mesh twice. The item for object 2 and the item for
// object 3 therefore give two models each, four in all, in the order of the build items and then
// of the components.
TEST_F(ThreeMfParserTest, ComponentsShareMeshAndAccumulateTransforms)
{
    auto cube = unitCube();
    const Matrix4 item = translation(1, 2, 3);
    const Matrix4 c1 = translation(5, 0, 0);
    Matrix4 c2 = Matrix4::identity; // a quarter turn about z, then a move
    // A turn makes the order of the products visible, since moves alone can be swapped freely.
    // item * c2 moves by (1, 2, 10), while c2 * item would move by (-2, 1, 10).
    c2.m[0][0] = 0;
    c2.m[0][1] = -1;
    c2.m[1][0] = 1;
    c2.m[1][1] = 0;
    c2.m[2][3] = 7;
    const Matrix4 outer = translation(0, 100, 0);
    const std::string resources =
        test3mf::meshObject(1, *cube) +
        test3mf::componentsObject(2, {{1, transformText(c1)}, {1, transformText(c2)}}) +
        test3mf::componentsObject(3, {{2, transformText(outer)}});
    std::vector<MeshModelPtr> models;
    ASSERT_EQ(0, load(test3mf::modelXml("millimeter", resources,
                                        test3mf::item(2, transformText(item)) + test3mf::item(3)),
                      models));
    ASSERT_EQ(4u, models.size());
    for (const auto& m : models) {
        // Compares the pointers, not the contents: equal copies of the mesh would fail here.
        EXPECT_EQ(models[0]->getModelMesh(), m->getModelMesh()) << "one mesh object, one mesh";
    }
    expectMatrixNear(item * c1, models[0]->initMatrix());
    expectMatrixNear(item * c2, models[1]->initMatrix());
    // Nested: the build item (identity) times the outer component times the inner.
    expectMatrixNear(outer * c1, models[2]->initMatrix());
    expectMatrixNear(outer * c2, models[3]->initMatrix());
}

// Looks at the verdict twice: as the state of loaded models, and through a direct call that
// returns 0 for both meshes and puts the answer into result.
TEST_F(ThreeMfParserTest, ManifoldVerdictGivesErrorState)
{
    auto cube = unitCube();
    auto open = openCube();
    std::vector<MeshModelPtr> models;
    ASSERT_EQ(0, load(test3mf::modelXml("millimeter", test3mf::meshObject(1, *cube) + test3mf::meshObject(2, *open),
                                        test3mf::item(1) + test3mf::item(2)),
                      models));
    ASSERT_EQ(2u, models.size());
    EXPECT_EQ(2, models[0]->meshCheckState());
    EXPECT_EQ(1, models[1]->meshCheckState());

    // result starts as the opposite of the first answer, and the second call finds it true, so
    // both answers must really be written by the call.
    bool result = false;
    _3mfParser parser;
    EXPECT_EQ(0, parser.isManifoldAndOriented(cube, result));
    EXPECT_TRUE(result);
    EXPECT_EQ(0, parser.isManifoldAndOriented(open, result));
    EXPECT_FALSE(result);
}

// Separates files that cannot be parsed, code 2, from a package that is read but places nothing,
// code 3. In each case the list of models stays empty.
TEST_F(ThreeMfParserTest, RefusedPackages)
{
    auto cube = unitCube();
    auto repeated = unitCube();
    // The first triangle changes from {0, 2, 3} to {0, 0, 3}, which uses one vertex twice.
    repeated->m_indices[1] = repeated->m_indices[0];
    auto outOfRange = unitCube();
    // The cube's vertices are numbered 0 to 7, so 8 is the first index past the end.
    outOfRange->m_indices[2] = 8;
    // Also serves as the source of the truncated case: half of it lacks the zip directory, which
    // stands at the end of the archive.
    const std::string good = test3mf::package(test3mf::modelXml("millimeter", test3mf::meshObject(1, *cube), test3mf::item(1)));
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"no build item", test3mf::package(test3mf::modelXml("millimeter", test3mf::meshObject(1, *cube), "")), 3},
        {"repeated index",
         test3mf::package(test3mf::modelXml("millimeter", test3mf::meshObject(1, *repeated), test3mf::item(1))), 2},
        {"index out of range",
         test3mf::package(test3mf::modelXml("millimeter", test3mf::meshObject(1, *outOfRange), test3mf::item(1))), 2},
        {"truncated", good.substr(0, good.size() / 2), 2},
        {"garbage", std::string(4096, '\x5a'), 2},
        {"empty", std::string(), 2},
        {"broken xml", test3mf::package("<model unit=\"millimeter\"><resources><object"), 2},
    };
    for (const auto& c : cases) {
        const std::string file = path("refused.3mf");
        test3mf::writeFile(file, c.bytes);
        std::vector<MeshModelPtr> models;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.code, _3mfParser().loadModels(models, QString::fromStdString(file))) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(models.empty()) << c.what;
        // The message about parsing is required for code 2 only; the package without a build item
        // is merely checked for its code and its empty list.
        if (c.code == 2) {
            EXPECT_NE(std::string::npos, out.find("could not parse file: ")) << c.what;
        }
    }
    // A path with no file behind it counts as a file that cannot be parsed. The output is captured
    // to keep it out of the test log, and fetching it also ends the capture.
    std::vector<MeshModelPtr> models;
    testing::internal::CaptureStdout();
    EXPECT_EQ(2, _3mfParser().loadModels(models, QString::fromStdString(path("missing.3mf"))));
    testing::internal::GetCapturedStdout();
}

// Packages that would keep lib3mf or the conversion busy without end: too
// many build items, objects or components are refused before lib3mf reads
// them; components fanning out into more models than a platform holds, or
// nested too deeply, fail the conversion.
TEST_F(ThreeMfParserTest, PackagesBeyondAPlatformAreRefused)
{
    auto cube = unitCube();
    auto repeated = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += text;
        }
        return out;
    };
    std::string objects;
    // One object more than the 4096 that are read. The ids differ because each object in a model
    // needs its own.
    for (int id = 1; id <= 4097; ++id) {
        objects += test3mf::meshObject(id, *cube);
    }
    std::string chain = test3mf::meshObject(1, *cube);
    // Object n lies n - 1 component levels above the mesh, so one chain serves two cases: an item
    // for object 65 goes 64 levels deep and loads, and one for object 70 goes 69 deep and fails.
    for (int id = 2; id <= 70; ++id) {
        chain += test3mf::componentsObject(id, {{id - 1, ""}});
    }
    // Object 3 holds width copies of object 2, which holds width copies of the mesh, so one item
    // gives width * width models. 64 gives 4096, which still fits, and 65 gives 4225. The package
    // itself has just 128 or 130 components, so the check made before reading lets it pass and the
    // limit has to work during conversion.
    auto fan = [&](int width) {
        std::vector<std::pair<int, std::string>> toMesh(width, {1, ""});
        std::vector<std::pair<int, std::string>> toMiddle(width, {2, ""});
        return test3mf::meshObject(1, *cube) + test3mf::componentsObject(2, toMesh) +
               test3mf::componentsObject(3, toMiddle);
    };
    const struct {
        const char* what;
        std::string model;
        int code;
        // Checked after failures too: the 65 x 65 case returns 3 and still leaves the first 4096
        // models in the list, whereas the chain that is too deep leaves none.
        size_t models;
        const char* printed;
    } cases[] = {
        {"20000 build items", test3mf::modelXml("millimeter", test3mf::meshObject(1, *cube),
                                                repeated(test3mf::item(1), 20000)),
         2, 0, "holds 20000 build items, 1 objects and 0 components; at most 4096 of each are read"},
        {"4097 objects", test3mf::modelXml("millimeter", objects, test3mf::item(1)), 2, 0, "4097 objects"},
        {"4097 components",
         test3mf::modelXml("millimeter",
                           test3mf::meshObject(1, *cube) +
                               test3mf::componentsObject(2, std::vector<std::pair<int, std::string>>(4097, {1, ""})),
                           test3mf::item(2)),
         2, 0, "4097 components"},
        {"components fanning out to 64 x 64 models", test3mf::modelXml("millimeter", fan(64), test3mf::item(3)), 0,
         4096, ""},
        {"components fanning out to 65 x 65 models", test3mf::modelXml("millimeter", fan(65), test3mf::item(3)), 3,
         4096, "places more than 4096 models"},
        {"components nested 69 deep", test3mf::modelXml("millimeter", chain, test3mf::item(70)), 3, 0, ""},
        {"components nested 64 deep", test3mf::modelXml("millimeter", chain, test3mf::item(65)), 0, 1, ""},
    };
    for (const auto& c : cases) {
        std::vector<MeshModelPtr> models;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.code, load(c.model, models)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.models, models.size()) << c.what;
        EXPECT_NE(std::string::npos, out.find(c.printed)) << c.what << "\n" << out;
    }
}

TEST(ThreeMfTagCounterTest, CountsStartTagsAcrossPieces)
{
    // Holds near misses next to the real tags. The components and items elements begin like a
    // counted name but must not count, nor may end tags, while the prefix in m:component and the
    // line break after item must not hide a tag. That makes one object, one component and three
    // items, the one in the comment included.
    const std::string xml = "<model><resources><object id=\"1\"><components><m:component objectid=\"2\"/>"
                            "</components></object><!-- <item objectid=\"1\"/> --></resources>"
                            "<build><item objectid=\"1\"/><item\nobjectid=\"1\"/><items/></build></model>";
    // Fed whole and one character at a time, the counts are the same; a
    // comment counts too, which errs only on the side of refusing.
    for (size_t piece : {xml.size(), size_t(1), size_t(7)}) {
        graph::ThreeMfCount count;
        graph::ThreeMfTagCounter counter(count);
        for (size_t i = 0; i < xml.size(); i += piece) {
            // The last piece is cut to what remains; otherwise feed would read past the end of the
            // text.
            counter.feed(xml.data() + i, std::min(piece, xml.size() - i));
        }
        EXPECT_EQ(count.items, 3u) << piece;
        EXPECT_EQ(count.objects, 1u) << piece;
        EXPECT_EQ(count.components, 1u) << piece;
    }
}

// Three placements of two meshes must give two objects and three items. The second cube is moved,
// which shows that the position goes to the item and does not make a new object.
TEST_F(ThreeMfParserTest, SharedMeshIsWrittenOnce)
{
    auto cube = unitCube();
    auto other = testmesh::box(Vector3(0, 0, 0), Vector3(2, 3, 4));
    const std::string file = path("shared.3mf");
    const zrmesh::PlacedMeshList list = {
        {cube, translation(0, 0, 0)}, {cube, translation(20, 0, 0)}, {other, translation(0, 20, 0)}};
    ASSERT_EQ(0, _3mfParser().saveModels(list, QString::fromStdString(file)));
    int objects = 0;
    int items = 0;
    countPackage(file, objects, items);
    EXPECT_EQ(2, objects);
    EXPECT_EQ(3, items);
}

// The loaded list must match the saved one entry by entry, so the order of placements has to
// survive as well.
TEST_F(ThreeMfParserTest, SaveThenLoadKeepsVerticesAndMatrices)
{
    auto arch = testmesh::arch();
    auto cube = unitCube();
    Matrix4 turned = translation(3, -4, 5);
    // A quarter turn about z that also doubles x and y, so the matrix is neither symmetric nor a
    // pure rotation, and writing it transposed would show.
    turned.m[0][0] = 0;
    turned.m[0][1] = -2;
    turned.m[1][0] = 2;
    turned.m[1][1] = 0;
    // The arch comes first and last with the cube in between, so sharing its mesh must also work
    // when its uses do not follow each other.
    const zrmesh::PlacedMeshList list = {{arch, turned}, {cube, translation(-30, 0, 0)}, {arch, translation(0, 40, 0)}};
    const std::string file = path("round.3mf");
    ASSERT_EQ(0, _3mfParser().saveModels(list, QString::fromStdString(file)));
    std::vector<MeshModelPtr> models;
    ASSERT_EQ(0, _3mfParser().loadModels(models, QString::fromStdString(file)));
    ASSERT_EQ(3u, models.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& mesh = models[i]->getModelMesh();
        EXPECT_EQ(list[i].first->m_vertices.size(), mesh->m_vertices.size());
        EXPECT_EQ(list[i].first->m_indices, mesh->m_indices);
        for (size_t v = 0; v < mesh->m_vertices.size(); ++v) {
            // ASSERT stops at the first wrong vertex; the arch has 786 of them, and each could
            // otherwise print a failure.
            ASSERT_NEAR(list[i].first->m_vertices[v].x, mesh->m_vertices[v].x, 1e-4f);
            ASSERT_NEAR(list[i].first->m_vertices[v].y, mesh->m_vertices[v].y, 1e-4f);
            ASSERT_NEAR(list[i].first->m_vertices[v].z, mesh->m_vertices[v].z, 1e-4f);
        }
        expectMatrixNear(list[i].second, models[i]->initMatrix());
        EXPECT_EQ(2, models[i]->meshCheckState());
    }
    // The two arches come back as one mesh object, which is why the pointers are equal.
    EXPECT_EQ(models[0]->getModelMesh(), models[2]->getModelMesh());
}

// A vertex that cannot be written becomes (0, 0, 0) instead of being removed, because removal
// would shift the indices of those after it. The triangles that use it are dropped, and so is the
// degenerate one.
TEST_F(ThreeMfParserTest, CleaningDropsUnusableVerticesAndTriangles)
{
    struct Case {
        const char* what;
        float bad;
    };
    const Case cases[] = {{"beyond 1e9", 2e9f},
                          {"negative beyond 1e9", -2e9f},
                          {"NaN", std::numeric_limits<float>::quiet_NaN()},
                          {"infinite", std::numeric_limits<float>::infinity()}};
    for (const Case& c : cases) {
        auto mesh = unitCube();
        mesh->m_vertices[7].x = c.bad; // vertex 7 is used by six triangles
        mesh->m_indices.insert(mesh->m_indices.end(), {0, 0, 1}); // degenerate
        size_t uses = 0;
        // Counts the triangles, not the mentions, of vertex 7 among the cube's own 12; the
        // degenerate one added above lies outside this range. uses ends at 6, so (12 - 6) * 3 = 18
        // indices are expected after loading.
        for (size_t t = 0; t < 12; ++t) {
            for (int k = 0; k < 3; ++k) {
                if (mesh->m_indices[3 * t + k] == 7) {
                    ++uses;
                    break;
                }
            }
        }
        // Copied before the save, to show afterwards that cleaning works on data of its own and
        // not on the caller's mesh.
        const auto original = mesh->m_indices;
        const std::string file = path("clean.3mf");
        ASSERT_EQ(0, _3mfParser().saveModels({{mesh, Matrix4::identity}}, QString::fromStdString(file))) << c.what;
        std::vector<MeshModelPtr> models;
        ASSERT_EQ(0, _3mfParser().loadModels(models, QString::fromStdString(file))) << c.what;
        ASSERT_EQ(1u, models.size());
        const auto& read = models[0]->getModelMesh();
        ASSERT_EQ(8u, read->m_vertices.size()) << c.what;
        // The whole vertex is reset, not just the bad x: y and z were 1 before.
        EXPECT_EQ(0.0f, read->m_vertices[7].x);
        EXPECT_EQ(0.0f, read->m_vertices[7].y);
        EXPECT_EQ(0.0f, read->m_vertices[7].z);
        EXPECT_EQ((12 - uses) * 3, read->m_indices.size()) << c.what;
        for (uint32_t index : read->m_indices) {
            EXPECT_NE(7u, index);
        }
        EXPECT_EQ(original, mesh->m_indices) << "the source mesh is not touched";
        // NaN is unequal even to itself, so the comparison can be made for the other values only.
        EXPECT_TRUE(std::isnan(c.bad) || mesh->m_vertices[7].x == c.bad);
    }
}

// Saving nothing succeeds and gives a package that lib3mf can read. Loading it returns 3, the same
// as for any package without a build item.
TEST_F(ThreeMfParserTest, EmptyListWritesPackageWithoutObjects)
{
    const std::string file = path("empty.3mf");
    ASSERT_EQ(0, _3mfParser().saveModels({}, QString::fromStdString(file)));
    int objects = -1;
    int items = -1;
    countPackage(file, objects, items);
    EXPECT_EQ(0, objects);
    EXPECT_EQ(0, items);
    std::vector<MeshModelPtr> models;
    EXPECT_EQ(3, _3mfParser().loadModels(models, QString::fromStdString(file)));
}

// The package as other tools see it: a sound zip whose model part is
// well-formed XML with one object per distinct mesh.
TEST_F(ThreeMfParserTest, WrittenPackagePassesUnzipAndXmllint)
{
    // The shell returns 0 only if both tools are found. Without them the test is skipped, since
    // the checks below would fail for a reason unrelated to the package.
    if (std::system("command -v unzip >/dev/null 2>&1 && command -v xmllint >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "unzip or xmllint missing";
    }
    auto cube = unitCube();
    const std::string file = path("tools.3mf");
    ASSERT_EQ(0, _3mfParser().saveModels({{cube, Matrix4::identity}, {cube, translation(5, 0, 0)}},
                                         QString::fromStdString(file)));
    EXPECT_EQ(0, std::system(("unzip -tq '" + file + "' >/dev/null").c_str()));
    const std::string xml = path("3dmodel.model");
    // ASSERT, because the steps after it read the extracted part.
    ASSERT_EQ(0, std::system(("unzip -p '" + file + "' 3D/3dmodel.model > '" + xml + "'").c_str()));
    EXPECT_EQ(0, std::system(("xmllint --noout '" + xml + "'").c_str()));
    QXmlStreamReader reader(QByteArray::fromStdString(test3mf::readFile(xml)));
    int objects = 0;
    int items = 0;
    QString unit;
    // The reader also stops at malformed XML, so the end of the loop proves nothing by itself;
    // hasError below tells the two apart.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (reader.name() == QLatin1String("model")) {
                unit = reader.attributes().value("unit").toString();
            }
            // A comparison adds 1 or 0. name() leaves out any namespace prefix, so the counts do
            // not depend on how the writer declares its namespaces.
            objects += reader.name() == QLatin1String("object");
            items += reader.name() == QLatin1String("item");
        }
    }
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(1, objects);
    EXPECT_EQ(2, items);
    // Millimetre is the format's default, so a missing unit attribute means the same as a written
    // one.
    EXPECT_TRUE(unit.isEmpty() || unit == "millimeter") << unit.toStdString();
}

// Runs in the death test's child: the save's message goes to stderr, its
// code becomes the exit code.
[[noreturn]] void saveUnderSizeLimit(const std::shared_ptr<Mesh>& mesh, const std::string& file)
{
    ::dup2(2, 1);
    // By default this signal would kill the process at the first write past the limit. When it is
    // ignored, the write returns an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit in bytes. Both hold for the calling process, which is why this runs in
    // the child and the parent can go on writing files.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int code = _3mfParser().saveModels({{mesh, Matrix4::identity}}, QString::fromStdString(file));
    // _Exit does not flush the C streams, so without this the message could be lost before the
    // parent matches it.
    std::fflush(nullptr);
    // Ends the child at once, without running exit handlers or destructors that belong to the
    // parent's state.
    std::_Exit(code);
}

// A save that fails returns 3 and must leave an existing target as it was, whether the data cannot
// be written in full or the directory does not exist.
TEST_F(ThreeMfParserTest, WriteFailuresLeaveTargetUnchanged)
{
    auto arch = testmesh::arch();
    const std::string file = path("kept.3mf");
    // Written by the parent before the child sets its limit, so the save finds a file that it
    // would have to replace.
    test3mf::writeFile(file, "earlier contents");
    // A file-size limit makes every write past 4 KiB fail, as a full disk does.
    EXPECT_EXIT(saveUnderSizeLimit(arch, file),
        ::testing::ExitedWithCode(3), "could not write file: 200e");
    EXPECT_EQ("earlier contents", test3mf::readFile(file));
    // Hidden files are listed too, so a leftover temporary whose name starts with a dot would
    // raise the count above 1.
    EXPECT_EQ(1u, QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size()) << "no temporary left";

    // Here the save runs in the test's own process, so its message is caught on stdout instead of
    // through the child's stderr.
    testing::internal::CaptureStdout();
    EXPECT_EQ(3, _3mfParser().saveModels({{arch, Matrix4::identity}}, QString::fromStdString(path("no/such/dir/x.3mf"))));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("could not write file: "));
}

} // namespace
