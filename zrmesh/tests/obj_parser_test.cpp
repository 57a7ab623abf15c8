/*
 * Tests ObjParser by itself, reading short hand-written OBJ texts and comparing vertices, indices
 * and messages, then checking the writer's exact output and a full round trip. Each load or save
 * wrapper call makes a new parser, so no state passes from one case to the next. The failure tests
 * also look at what stays on disk, because a refused save must leave the earlier file as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MeshFileTests.h"
#include "StlFiles.h"
#include "TempDir.h"
#include "TestMeshes.h"
#include "zrmesh/ObjParser.h"
#include "zrmesh/ReadFailure.h"

using namespace zrmesh;
using zrtest::makeCube;
using zrtest::quietly;
using zrtest::readFile;
using zrtest::writeFile;

namespace {

int load(Mesh& mesh, const std::string& path, std::string* printed = nullptr, ProgressCallback cb = nullptr,
         void* user = nullptr)
{
    return quietly(printed, [&] { return ObjParser(user).loadMesh(path, mesh, cb); });
}

int save(const std::string& path, const PlacedMeshList& meshes, std::string* printed = nullptr,
         ProgressCallback cb = nullptr, void* user = nullptr)
{
    return quietly(printed, [&] { return ObjParser(user).saveMesh(path, meshes, cb); });
}

const std::string threeVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n";

bool sameBits(const std::vector<Vector3>& a, const std::vector<Vector3>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3)) == 0;
}

} // namespace

TEST(ObjParser, ReadsVertexAndFaceLines)
{
    zrtest::TempDir dir;
    std::string path = dir.file("part.obj");
    struct Case {
        const char* what;
        std::string text;
        size_t vertices;
        std::vector<uint32_t> indices;
    };
    const std::string ten = [] {
        std::string text;
        for (int i = 0; i < 10; ++i) {
            text += "v " + std::to_string(i) + " 0 0\n";
        }
        return text;
    }();
    // Indices come out counted from zero. A quad 1 2 3 4 is split from its first corner into 0 1 2
    // and 0 2 3, and a fifth corner is dropped. Negative numbers count from the vertices read so
    // far: after ten of them -3 is 10 - 3 = 7, while after five it is 2, even if ten more follow.
    const Case cases[] = {
        {"both letter cases", "v 1 2 3\nV 4 5 6\nv 7 8 9\nF 1 2 3\n", 3, {0, 1, 2}},
        {"other lines add nothing", threeVertices + "vn 0 0 1\nvt 0.5 0.5\n  v 9 9 9\n# v 1 1 1\ng x\nf 1 2 3\n", 5,
         {0, 1, 2}},
        {"numbers apart by tabs", "v 1\t2\t3\nv\t4 5 6\nv 7  \t 8 9 10\nf 1\t2\t3\n", 3, {0, 1, 2}},
        {"a quad is fanned", threeVertices + "f 1 2 3 4\n", 5, {0, 1, 2, 0, 2, 3}},
        {"slashed corners", threeVertices + "f 1/1/1 2/2/2 3/3/3\nf 3//1 4//1 5//1\n", 5, {0, 1, 2, 2, 3, 4}},
        {"two corners add nothing", threeVertices + "f 1 2\nf 1 2 3\n", 5, {0, 1, 2}},
        {"five corners keep four", threeVertices + "f 1 2 3 4 5\n", 5, {0, 1, 2, 0, 2, 3}},
        {"negative numbers count back from the face", ten + "f -3 -2 -1\n", 10, {7, 8, 9}},
        {"negative numbers before later vertices", threeVertices + "f -3 -2 -1\n" + ten, 15, {2, 3, 4}},
        {"indented lines count in neither pass", "  v 5 5 5\n\tf 1 2 3\n" + ten + "f -1 -2 -3\n", 10, {9, 8, 7}},
        {"Windows line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1// 2// 3// \r\nf -3 -2 -1\r\n", 3,
         {0, 1, 2, 0, 1, 2}},
        {"no line end at the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        writeFile(path, c.text);
        Mesh mesh;
        ASSERT_EQ(load(mesh, path), 0) << c.what;
        EXPECT_EQ(mesh.m_vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(mesh.m_indices, c.indices) << c.what;
        zrtest::expectWellFormed(mesh);
    }
    // Covers a sign, an exponent and a fourth number, which is ignored. The face may name a corner
    // twice; it is there because a file without a triangle would be refused.
    writeFile(path, "v 1.5 -2e3 +0.25\nv 1 2 3 4\nf 1 2 1\n");
    Mesh mesh;
    ASSERT_EQ(load(mesh, path), 0);
    EXPECT_EQ(mesh.m_vertices, (std::vector<Vector3>{{1.5f, -2000.0f, 0.25f}, {1, 2, 3}}));
}

TEST(ObjParser, FacesNamingNoVertexAreRefused)
{
    zrtest::TempDir dir;
    std::string path = dir.file("bad.obj");
    struct Case {
        std::string text;
        const char* message;
    };
    // Numbering starts at 1, so 0 names nothing; 6 and -6 are each one step beyond the five
    // vertices. The 99 sits in a fourth corner, which is checked like the first three, and the
    // twenty-digit number is too large for 64 bits.
    const Case cases[] = {
        {threeVertices + "f 0 1 2\n", "face in line 6"},
        {threeVertices + "f 1 2 6\n", "face in line 6"},
        {threeVertices + "f -6 1 2\n", "face in line 6"},
        {threeVertices + "f 1 2 3 99\n", "face in line 6"},
        {threeVertices + "f 1 2 x\n", "face in line 6"},
        {"f 1 2 99999999999999999999\n" + threeVertices, "face in line 1"},
        // Counted back from the vertices before the face, not the file's last.
        {"f -3 -2 -1\n" + threeVertices, "face in line 1"},
        {threeVertices + "f 1 2 3\nf 1 2 7\nv 9 9 9\n", "face in line 7"},
        // A vertex line without three numbers would shift every later face.
        {"v 0 0 0\nv 1 2\nv 1 0 0\nf 1 2 3\n", "vertex line 2 of file"},
        {"v 0 0 0\nv 1 0 0\nv 1\nf 1 2 3\n", "vertex line 3 of file"},
    };
    for (const Case& c : cases) {
        writeFile(path, c.text);
        Mesh mesh;
        std::string printed;
        EXPECT_EQ(load(mesh, path, &printed), -1) << c.text;
        // Only part of the message is compared, but it includes the line number, counted from 1.
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
}

// An empty file, text that is no OBJ, or vertices without a face make no
// model: refused with the reason.
TEST(ObjParser, FilesWithoutATriangleAreRefused)
{
    zrtest::TempDir dir;
    const std::string path = dir.file("none.obj");
    // The zero bytes need an explicit length, or the string would be empty and repeat the first
    // case. The last text has a face line, but two corners make no triangle.
    for (const std::string text : {std::string(), std::string("hello world\nthis is text, renamed\n"),
                                   std::string("\0\0\0\0", 4), threeVertices, threeVertices + "f 1 2\n"}) {
        writeFile(path, text);
        // The reason is kept outside the parser, so clearing it first ensures that the one taken
        // below belongs to this file.
        zrmesh::clearReadFailure();
        Mesh mesh;
        std::string printed;
        EXPECT_EQ(load(mesh, path, &printed), -1) << text;
        EXPECT_NE(printed.find("ObjParser: file (" + path + ") holds no triangle"), std::string::npos) << printed;
        EXPECT_EQ(zrmesh::takeReadFailure(), "The file holds no triangle.");
    }
}

TEST(ObjParser, WriterText)
{
    zrtest::TempDir dir;
    auto first = std::make_shared<Mesh>("first");
    // Picked for their printed form: 2000000 turns into 2e+06, and a third needs eight digits to
    // read back as the same float.
    first->m_vertices = {{0.1f, 2000000.0f, 1.0f / 3.0f}, {1, 0, 0}, {0, 1, 0}, {-1.5f, 0, 1e-7f}};
    first->m_indices = {0, 1, 2, 0, 2, 3};
    auto second = std::make_shared<Mesh>("second");
    second->m_vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    second->m_indices = {0, 1, 2};
    // Negates x, which turns triangles inside out, so the writer must swap two corners to make up
    // for it: 0 1 2 of the second mesh is written as 5 7 6. Its numbers start at 5 because the
    // first mesh used four, and the null entry between them takes none.
    Matrix4 mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    std::string path = dir.file("Two.OBJ");
    ASSERT_EQ(save(path, {{first, Matrix4::identity}, {nullptr, mirror}, {second, mirror}}), 0);
    EXPECT_EQ(readFile(path),
              "# solid Quillmarsh export OBJ\n"
              "\n"
              "# begin vertex\n"
              "v 0.1 2e+06 0.33333334\n"
              "v 1 0 0\n"
              "v 0 1 0\n"
              "v -1.5 0 1e-07\n"
              "v 0 0 0\n"
              "v -1 0 0\n"
              "v 0 1 0\n"
              "# end vertex\n"
              "# begin facet\n"
              "f 1// 2// 3// \n"
              "f 1// 3// 4// \n"
              "f 5// 7// 6// \n"
              "# end facet\n");
}

TEST(ObjParser, RoundTripKeepsEveryCoordinate)
{
    zrtest::TempDir dir;
    auto fine = zrtest::makeFineCube(12, 10.0f, Vector3(0.1f, -3.3f, 1e-5f));
    // Vertices that six digits would merge.
    fine->m_vertices[0] = Vector3(1.0000001f, 123.45679f, -0.33333334f);
    // To six digits, both x values would print as 1 and both y values as 123.457.
    fine->m_vertices[1] = Vector3(1.0000002f, 123.45678f, -0.33333331f);
    Matrix4 move(1, 0, 0, 0.3f, 0, 1, 0, 0, 0, 0, 1, -7.1f, 0, 0, 0, 1);
    std::string path = dir.file("fine.obj");
    zrtest::ProgressLog saving;
    ASSERT_EQ(save(path, {{fine, move}}, nullptr, zrtest::recordProgress, &saving), 0);
    zrtest::expectProgress(saving);

    Mesh back;
    zrtest::ProgressLog loading;
    ASSERT_EQ(load(back, path, nullptr, zrtest::recordProgress, &loading), 0);
    zrtest::expectProgress(loading);
    // Progress has to arrive in many small steps, not just at the start and the end.
    EXPECT_GE(loading.values.size(), 90u);
    std::vector<Vector3> placed;
    for (const Vector3& v : fine->m_vertices) {
        // The file holds placed coordinates, so the expected values go through the same matrix
        // before their bits are compared.
        placed.push_back(move * v);
    }
    EXPECT_TRUE(sameBits(back.m_vertices, placed));
    // Equal indices also show that the reader keeps vertices apart however close they lie, unlike
    // an STL load, which has to join corners.
    EXPECT_EQ(back.m_indices, fine->m_indices);
    zrtest::expectWellFormed(back);
}

TEST(ObjParser, RefusalsAndFailedSaves)
{
    zrtest::TempDir dir;
    auto cube = makeCube();
    std::string printed;
    Mesh mesh;
    // No such file exists, yet the message is about the type: the extension is checked before the
    // file is opened.
    EXPECT_EQ(load(mesh, dir.path() + "/noext", &printed), -1);
    EXPECT_EQ(printed, "ObjParser: Unsupport File Type!\n");
    EXPECT_EQ(save(dir.file("cube.Stl"), {{cube, Matrix4::identity}}, &printed), -1);
    EXPECT_EQ(printed, "ObjParser: Unsupport File Type (Stl)!\n");
    EXPECT_EQ(load(mesh, dir.file("missing.obj")), -1);
    EXPECT_EQ(save(dir.file("no/folder/cube.obj"), {{cube, Matrix4::identity}}), -1);

    std::string target = dir.file("model.obj");
    writeFile(target, "the earlier model");
    auto broken = makeCube();
    // The cube's vertices are 0 to 7, so 8 is the first index out of range.
    broken->m_indices[4] = 8;
    EXPECT_EQ(save(target, {{broken, Matrix4::identity}}, &printed), -1);
    EXPECT_NE(printed.find("names vertex 8 of 8"), std::string::npos) << printed;
    // Fine enough for its text to exceed 4096 bytes, so this save fails while writing, whereas the
    // broken cube is refused for its index.
    auto big = zrtest::makeFineCube(30, 10.0f, Vector3());
    {
        zrtest::FileSizeLimit limit(4096);
        EXPECT_EQ(save(target, {{big, Matrix4::identity}}), -1);
    }
    // Read after both failures, so neither may have touched the target; the folder listing then
    // shows that no partial file remains.
    EXPECT_EQ(readFile(target), "the earlier model");
    EXPECT_EQ(zrtest::listFolder(dir.path()), "model.obj\n");
}
