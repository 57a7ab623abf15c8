/*
 * Takes MeshLoader through whole files on disk: meshes and slice data are saved in a temporary
 * folder, loaded again and compared, while misnamed or damaged files must give a null pointer or
 * -1. The load and save wrappers run the call inside quietly, which hands back what was printed,
 * so tests can compare messages word for word. makeTerrain builds meshes of a chosen size, already
 * numbered as a reader would number them, and expectSameMesh then compares coordinates bit for bit
 * and indices one by one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MeshFileTests.h"
#include "ProcessThreads.h"
#include "SlcFiles.h"
#include "StlFiles.h"
#include "TempDir.h"
#include "TestMeshes.h"
#include "zrmesh/MeshLoader.h"

using namespace zrmesh;
using zrtest::makeCube;
using zrtest::quietly;
using zrtest::readFile;
using zrtest::writeFile;

namespace {

std::shared_ptr<Mesh> load(const std::string& path, std::string* printed = nullptr)
{
    return quietly(printed, [&] { return MeshLoader::loadMesh(path, nullptr, nullptr); });
}

int save(const std::string& path, const PlacedMeshList& meshes, bool binary = true, std::string* printed = nullptr)
{
    return quietly(printed, [&] { return MeshLoader::saveMesh(path, meshes, binary, nullptr, nullptr); });
}

std::shared_ptr<slc_data_t> loadSlc(const std::string& path, std::string* printed = nullptr)
{
    return quietly(printed, [&] { return MeshLoader::loadSlcModel(path, nullptr, nullptr); });
}

int saveSlc(const std::shared_ptr<slc_data_t>& data, const std::string& path, std::string* printed = nullptr)
{
    return quietly(printed, [&] { return MeshLoader::saveSlcModel(data, path, Matrix4::identity, nullptr, nullptr); });
}

bool sameBits(const std::vector<Vector3>& a, const std::vector<Vector3>& b)
{
    // The size test comes first so that memcmp stays within both arrays; comparing bytes also
    // tells 0 from -0, which == on floats would not.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3)) == 0;
}

// A closed box-shaped surface whose top is an n x n height field: shared
// vertices, about 4 n^2 triangles, numbered in the order the corners first
// appear (as the STL reader numbers them).
std::shared_ptr<Mesh> makeTerrain(int n)
{
    auto mesh = std::make_shared<Mesh>("terrain");
    // Row-major numbering with n + 1 points to a row: for n = 3, at(1, 2) is 1 * 4 + 2 = 6.
    auto at = [n](int i, int j) { return static_cast<uint32_t>(i * (n + 1) + j); };
    for (int layer = 0; layer < 2; ++layer) {
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                // Layer 0 is flat at -1. Layer 1 varies between 0 and 0.37 by a fixed formula, so
                // every run gets the same mesh: i = 1, j = 0 gives 919 / 999 of 0.37, about 0.34.
                float h = layer == 0 ? -1.0f : 0.37f * static_cast<float>((i * 7919 + j * 104729) % 1000) / 999.0f;
                mesh->m_vertices.emplace_back(0.013f * i, 0.017f * j, h);
            }
        }
    }
    // Added to an index of layer 0, this gives the point above it in layer 1: 16 for n = 3.
    const uint32_t bottom = static_cast<uint32_t>((n + 1) * (n + 1));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            mesh->m_indices.insert(mesh->m_indices.end(), {a, b, c, a, c, d});
            mesh->m_indices.insert(mesh->m_indices.end(),
                                   {a + bottom, c + bottom, b + bottom, a + bottom, d + bottom, c + bottom});
        }
    }
    // UINT32_MAX marks a vertex no face has named yet. For n = 3 the first faces 0 4 5 and 0 5 1
    // become 0 1 2 and 0 2 3. Without this renumbering, a mesh read back from STL would hold the
    // same triangles under other indices and the direct comparison would fail.
    std::vector<uint32_t> number(mesh->m_vertices.size(), UINT32_MAX);
    std::vector<Vector3> ordered;
    for (uint32_t& index : mesh->m_indices) {
        if (number[index] == UINT32_MAX) {
            number[index] = static_cast<uint32_t>(ordered.size());
            ordered.push_back(mesh->m_vertices[index]);
        }
        index = number[index];
    }
    // Only after the loop, which still looks up coordinates by the old numbers.
    mesh->m_vertices.swap(ordered);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

void expectSameMesh(const std::shared_ptr<Mesh>& actual, const Mesh& expected, const char* what)
{
    // A failed ASSERT leaves this helper only, not the calling test; it keeps the lines below from
    // using a null pointer.
    ASSERT_TRUE(actual) << what;
    EXPECT_TRUE(sameBits(actual->m_vertices, expected.m_vertices)) << what;
    EXPECT_EQ(actual->m_indices, expected.m_indices) << what;
    EXPECT_EQ(actual->m_normals.size(), expected.faceCount()) << what;
}

} // namespace

TEST(MeshLoader, ChoosesTheFormatByExtension)
{
    zrtest::TempDir dir;
    auto cube = makeCube(2.0f, Vector3(1, 2, 3));
    for (std::string name : {"cube.STL", "cube.stl", "cube.Obj", "cube.ZRM"}) {
        // The flag matters to STL alone: further down, OBJ asked for as binary still starts with
        // its text header, and ZRM asked for as text with its own mark.
        for (bool binary : {true, false}) {
            std::string path = dir.file(name);
            ASSERT_EQ(save(path, {{cube, Matrix4::identity}}, binary), 0) << name;
            auto mesh = load(path);
            ASSERT_TRUE(mesh) << name;
            EXPECT_EQ(mesh->m_name, path);
            // STL stores three corners for each of the 12 triangles, 36 in all, so eight vertices
            // show that equal corners were joined.
            EXPECT_EQ(mesh->m_vertices.size(), 8u);
            EXPECT_EQ(mesh->faceCount(), 12u);
            zrtest::expectWellFormed(*mesh);
            EXPECT_EQ(mesh->m_boundingBox.min, Vector3(1, 2, 3));
            EXPECT_EQ(mesh->m_boundingBox.max, Vector3(3, 4, 5));
        }
    }
    // Which writer ran shows in the bytes.
    save(dir.file("a.stl"), {{cube, Matrix4::identity}}, false);
    EXPECT_EQ(readFile(dir.file("a.stl")).substr(0, 28), "solid Quillmarsh_EXPORT_STL\n");
    save(dir.file("a.obj"), {{cube, Matrix4::identity}}, true);
    EXPECT_EQ(readFile(dir.file("a.obj")).substr(0, 30), "# solid Quillmarsh export OBJ\n");
    save(dir.file("a.zrm"), {{cube, Matrix4::identity}}, false);
    EXPECT_EQ(readFile(dir.file("a.zrm")).substr(0, 14), "#Brantwicke100");
}

TEST(MeshLoader, OtherNamesAndFailedLoads)
{
    zrtest::TempDir dir;
    auto cube = makeCube();
    // The last name has no dot, so the bare word must not pass for an extension. Loading such
    // names fails without a message, while saving to one prints its refusal.
    for (std::string name : {"noext", "cube.3mf", "cube.ply", "stl"}) {
        std::string printed;
        writeFile(dir.file(name), "solid x\nfacet\nvertex 0 0 0\n");
        EXPECT_FALSE(load(dir.file(name), &printed)) << name;
        EXPECT_EQ(printed, "") << name;
    }
    std::string printed;
    EXPECT_EQ(save(dir.file("cube.ply"), {{cube, Matrix4::identity}}, true, &printed), -1);
    EXPECT_EQ(printed, "File(" + dir.file("cube.ply") + ") Is Not STL/OBJ File!");
    // Nothing to save and nowhere to save it both count as success, not as errors.
    EXPECT_EQ(save(dir.file("empty.stl"), {}), 0);
    EXPECT_EQ(save("", {{cube, Matrix4::identity}}), 0);

    // Broken files of every kind give no mesh at all.
    writeFile(dir.file("bad.zrm"), std::string("#Brantwicke100\0\0\x08\0\0\0\x24\0\0\0", 24));
    writeFile(dir.file("bad.obj"), "v 0 0 0\nf 1 2 3\n");
    writeFile(dir.file("bad.stl"), "solid x\nfacet normal 0 0 1\nendfacet\n");
    // The OBJ face names vertices 2 and 3 where only one exists, and the STL facet has no corners;
    // the missing files take the same path to a null result.
    for (std::string name : {"bad.zrm", "bad.obj", "bad.stl", "missing.stl", "missing.obj", "missing.zrm"}) {
        EXPECT_FALSE(load(dir.file(name))) << name;
    }
    EXPECT_EQ(save(dir.file("no/folder/x.zrm"), {{cube, Matrix4::identity}}), -1);
    EXPECT_EQ(save(dir.file("no/folder/x.obj"), {{cube, Matrix4::identity}}), -1);
    EXPECT_EQ(save(dir.file("no/folder/x.stl"), {{cube, Matrix4::identity}}), -1);
}

TEST(MeshLoader, SlcModels)
{
    zrtest::TempDir dir;
    auto data = std::make_shared<slc_data_t>();
    data->firstZ = 0.2f;
    data->layerThickness = 0.05f;
    data->layers = zrtest::twoLayers();
    std::string path = dir.file("Part.SLC");
    ASSERT_EQ(saveSlc(data, path), 0);
    auto back = loadSlc(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->layers, data->layers);
    EXPECT_EQ(back->filePath, path);

    std::string printed;
    EXPECT_FALSE(loadSlc(dir.file("part.txt"), &printed));
    // The message shows the extension without its dot, and each call replaces the text in printed
    // rather than adding to it.
    EXPECT_EQ(printed, "Unsupport slc file ext (txt)\n");
    EXPECT_EQ(saveSlc(data, dir.file("part.txt"), &printed), -1);
    EXPECT_EQ(printed, "Unsupport slc file ext (txt)\n");
    EXPECT_EQ(saveSlc(nullptr, path), -1);

    // Refusals keep their codes; a short file is a failed load, not an
    // exception.
    writeFile(path, zrtest::SlcBytes().table(0, 1, 2).end().str());
    EXPECT_FALSE(loadSlc(path, &printed));
    EXPECT_EQ(printed, "load slc model fail!\n");
    std::string good = zrtest::SlcBytes().table(0, 1).layer(0, data->layers[0]).end().str();
    // Cutting three bytes off a good file leaves its start intact, so the reader fails only on
    // reaching the end. Its own message comes before the general one.
    writeFile(path, good.substr(0, good.size() - 3));
    EXPECT_FALSE(loadSlc(path, &printed));
    EXPECT_EQ(printed, "File(" + path + ") ends before its data\nload slc model fail!\n");

    // A refused write is -1, and the earlier file stays.
    writeFile(path, good);
    // The extra 300 layers push the output past the 4096 bytes allowed below, so the write fails
    // partway.
    for (int i = 0; i < 300; ++i) {
        data->layers.push_back(data->layers[0]);
    }
    {
        // The limit lasts for this block only.
        zrtest::FileSizeLimit limit(4096);
        EXPECT_EQ(saveSlc(data, path, &printed), -1);
    }
    EXPECT_EQ(printed, "File(" + path + ") cannot be written\n");
    EXPECT_EQ(readFile(path), good);
    // One name in the folder means the failed write left no partial file beside the target, and
    // the refused part.txt was not created.
    EXPECT_EQ(zrtest::listFolder(dir.path()), "Part.SLC\n");
}

TEST(MeshLoader, MillionTrianglesSurviveEveryFormat)
{
    zrtest::TempDir dir;
    auto terrain = makeTerrain(500);
    // Four triangles per grid cell: 4 * 500 * 500 is exactly 1000000.
    ASSERT_GE(terrain->faceCount(), 1000000u);
    const PlacedMeshList placed = {{terrain, Matrix4::identity}};
    ASSERT_EQ(save(dir.file("a.stl"), placed), 0);
    auto fromStl = load(dir.file("a.stl"));
    expectSameMesh(fromStl, *terrain, "stl");

    // Each save starts from the mesh just loaded, not from the terrain, so a loss in any step
    // would carry through to the last comparison.
    ASSERT_EQ(save(dir.file("b.zrm"), {{fromStl, Matrix4::identity}}), 0);
    auto fromZrm = load(dir.file("b.zrm"));
    expectSameMesh(fromZrm, *terrain, "stl, zrm");
    ASSERT_EQ(save(dir.file("c.stl"), {{fromZrm, Matrix4::identity}}), 0);
    expectSameMesh(load(dir.file("c.stl")), *terrain, "stl, zrm, stl");

    // OBJ is text, so equal bits here mean that the writer prints enough digits for each float.
    ASSERT_EQ(save(dir.file("d.obj"), placed), 0);
    expectSameMesh(load(dir.file("d.obj")), *terrain, "obj");
}

TEST(MeshLoader, SmallMeshesLoadAndSaveOnTheCaller)
{
    // Below and around the size from which reading and writing split: the
    // same mesh either way, and (in a process of its own, as the suite runs
    // it) a small one starts no thread of the pool.
    zrtest::TempDir dir;
    // Taken before the first load or save, so that a thread started by either shows up as a
    // difference.
    const size_t before = zrtest::processThreads();
    // These give 36, 64516 and 65536 triangles: far below the limit, just below it and exactly on
    // it. The largest must stay last, since pool threads it may start would raise the count seen
    // by a smaller mesh after it.
    for (int n : {3, 127, 128}) {
        SCOPED_TRACE(testing::Message() << n);
        auto terrain = makeTerrain(n);
        const bool small = terrain->faceCount() < 65536;
        const PlacedMeshList placed = {{terrain, Matrix4::identity}};
        for (bool binary : {true, false}) {
            const std::string path = dir.file(binary ? "b.stl" : "a.stl");
            ASSERT_EQ(save(path, placed, binary), 0);
            expectSameMesh(load(path), *terrain, binary ? "binary" : "ascii");
        }
        if (small) {
            EXPECT_EQ(zrtest::processThreads(), before);
        }
    }
}
