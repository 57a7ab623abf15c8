/*
 * Checks ZRMParser by saving meshes to a temporary folder and reading the bytes back, and by
 * loading files that were saved or built by hand. The local save and load wrappers run the parser
 * through quietly, which hands back the result code and, on request, the printed text. Byte-level
 * tests pull arrays out of a file with section, while zrmBytes builds files whose header need not
 * agree with their contents. The last tests cover refused paths, refused files and saves that fail
 * midway.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MeshFileTests.h"
#include "StlFiles.h"
#include "TempDir.h"
#include "TestMeshes.h"
#include "zrmesh/ZRMParser.h"

using namespace zrmesh;
using zrtest::makeCube;
using zrtest::quietly;
using zrtest::readFile;
using zrtest::writeFile;

namespace {

// `printed` may be null when the text does not matter. Tests reuse one string for several calls
// and compare it with a single message, so it has to hold the output of the last call only.
int save(const std::string& path, const PlacedMeshList& meshes, std::string* printed = nullptr,
         ProgressCallback cb = nullptr, void* user = nullptr)
{
    return quietly(printed, [&] { return ZRMParser().save(path, meshes, cb, user); });
}

int load(Mesh& mesh, const std::string& path, std::string* printed = nullptr, ProgressCallback cb = nullptr,
         void* user = nullptr)
{
    return quietly(printed, [&] { return ZRMParser().load(mesh, path, cb, user); });
}

// Does no bounds check: the caller must know that offset + count * sizeof(T) lies within `bytes`.
// Copying with memcpy avoids reading through a misaligned pointer, and T has to be a plain type
// whose memory layout equals the file's.
template <typename T>
std::vector<T> section(const std::string& bytes, size_t offset, size_t count)
{
    std::vector<T> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * sizeof(T));
    return out;
}

// A zrm file made by hand: header counts, then the arrays as given.
std::string zrmBytes(uint32_t vertexCount, uint32_t indexCount, const std::vector<Vector3>& vertices,
                     const std::vector<uint32_t>& indices, const std::string& magic = "#Brantwicke100")
{
    // The field starts out as 16 zero bytes, so a shorter magic is padded with zeros and a longer
    // one is cut. With the two 4-byte counts the header comes to 24 bytes.
    std::string bytes(16, '\0');
    std::memcpy(&bytes[0], magic.data(), std::min<size_t>(magic.size(), 16));
    // The counts are written as given, not taken from the arrays, which lets a test claim more
    // data than the file holds.
    bytes.append(reinterpret_cast<const char*>(&vertexCount), 4);
    bytes.append(reinterpret_cast<const char*>(&indexCount), 4);
    bytes.append(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(Vector3));
    bytes.append(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(uint32_t));
    return bytes;
}

// A strip of n triangles over n + 2 vertices.
std::shared_ptr<Mesh> makeStrip(size_t triangles)
{
    auto mesh = std::make_shared<Mesh>("strip");
    for (size_t i = 0; i < triangles + 2; ++i) {
        mesh->m_vertices.emplace_back(static_cast<float>(i / 2), static_cast<float>(i % 2), 0.25f * i);
    }
    for (uint32_t t = 0; t < triangles; ++t) {
        // Odd triangles swap their last two vertices so that the whole strip faces one way: t = 0
        // gives 0, 1, 2 and t = 1 gives 1, 3, 2.
        mesh->m_indices.insert(mesh->m_indices.end(), {t, t + 1 + t % 2, t + 2 - t % 2});
    }
    return mesh;
}

} // namespace

TEST(ZRMParser, FileLayout)
{
    zrtest::TempDir dir;
    auto cube = makeCube(2.0f, Vector3(1, 2, 3));
    std::string path = dir.file("cube.zrm");
    ASSERT_EQ(save(path, {{cube, Matrix4::identity}}), 0);
    std::string bytes = readFile(path);
    // Header 24, then 8 vertices of three floats (96), then 36 indices of 4 bytes (144): 264
    // bytes, with the indices starting at 120.
    ASSERT_EQ(bytes.size(), 24u + 12 * 8 + 4 * 36);
    // The explicit length keeps the two zero bytes, where a plain literal would end at the first
    // one.
    EXPECT_EQ(bytes.substr(0, 16), std::string("#Brantwicke100\0\0", 16));
    EXPECT_EQ(section<uint32_t>(bytes, 16, 2), (std::vector<uint32_t>{8, 36}));
    EXPECT_EQ(section<Vector3>(bytes, 24, 8), cube->m_vertices);
    EXPECT_EQ(section<uint32_t>(bytes, 24 + 96, 36), cube->m_indices);

    // An empty list is a header with both counts zero.
    ASSERT_EQ(save(path, {}), 0);
    EXPECT_EQ(readFile(path), std::string("#Brantwicke100\0\0", 16) + std::string(8, '\0'));
}

TEST(ZRMParser, PlacedMeshesAreMergedWithTheirMatrices)
{
    zrtest::TempDir dir;
    auto first = makeStrip(2);   // 4 vertices
    auto second = makeStrip(1);  // 3 vertices
    Matrix4 move(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1);
    Matrix4 mirror(-1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Scales by 2 but also gives w = 2, so after the division each point is back where it was.
    // Ignoring w would double the coordinates.
    Matrix4 projective(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
    std::string path = dir.file("two.zrm");
    ASSERT_EQ(save(path, {{first, move}, {nullptr, move}, {second, mirror}, {first, projective}}), 0);
    std::string bytes = readFile(path);
    // The null mesh adds nothing: 4 + 3 + 4 = 11 vertices and 6 + 3 + 6 = 15 indices.
    ASSERT_EQ(section<uint32_t>(bytes, 16, 2), (std::vector<uint32_t>{11, 15}));

    std::vector<Vector3> vertices = section<Vector3>(bytes, 24, 11);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i], first->m_vertices[i] + Vector3(10, 20, 30));
        EXPECT_EQ(vertices[7 + i], first->m_vertices[i]) << "w divides the point";
    }
    for (size_t i = 0; i < 3; ++i) {
        const Vector3& v = second->m_vertices[i];
        EXPECT_EQ(vertices[4 + i], Vector3(5 - v.x, v.y, v.z));
    }
    std::vector<uint32_t> indices = section<uint32_t>(bytes, 24 + 12 * 11, 15);
    std::vector<uint32_t> expected = first->m_indices;
    // Under the mirror, (a, b, c) is stored as (a, c, b), offset by 4.
    const std::vector<uint32_t>& s = second->m_indices;
    // A mirror turns triangles inside out, so the last two corners are swapped to keep them facing
    // outward from the same side.
    expected.insert(expected.end(), {s[0] + 4, s[2] + 4, s[1] + 4});
    for (uint32_t i : first->m_indices) {
        // The third mesh starts after 4 + 3 = 7 vertices. Its matrix does not mirror, so the
        // corner order stays.
        expected.push_back(i + 7);
    }
    EXPECT_EQ(indices, expected);
}

TEST(ZRMParser, RoundTripInBlocks)
{
    zrtest::TempDir dir;
    // 1001 vertices: blocks of 500, 500 and 1; 2997 indices likewise.
    auto strip = makeStrip(999);
    ASSERT_EQ(strip->m_vertices.size(), 1001u);
    // The mixed case shows that the extension is matched without regard to case.
    std::string path = dir.file("Strip.ZrM");
    zrtest::ProgressLog saving;
    ASSERT_EQ(save(path, {{strip, Matrix4::identity}}, nullptr, zrtest::recordProgress, &saving), 0);
    zrtest::expectProgress(saving);
    // With blocks of 500 entries, the vertices take 3 and the indices 6 (2500 + 497), nine in all,
    // so the bound leaves one to spare.
    EXPECT_GE(saving.values.size(), 8u) << "a report after every block";

    Mesh back;
    // Old contents must be replaced by a load, not added to.
    back.m_vertices.assign(5, Vector3(9, 9, 9));
    zrtest::ProgressLog loading;
    ASSERT_EQ(load(back, path, nullptr, zrtest::recordProgress, &loading), 0);
    zrtest::expectProgress(loading);
    EXPECT_EQ(back.m_vertices, strip->m_vertices);
    EXPECT_EQ(back.m_indices, strip->m_indices);
    zrtest::expectWellFormed(back);
    // The file has no room for normals, so load has to compute them; they must equal those
    // generated from the original mesh.
    strip->generateNormal();
    EXPECT_EQ(back.m_normals, strip->m_normals);

    // The last byte of the magic field is not looked at.
    std::string bytes = readFile(path);
    bytes[15] = 'x';
    writeFile(path, bytes);
    Mesh other;
    EXPECT_EQ(load(other, path), 0);
    EXPECT_EQ(other.m_indices, strip->m_indices);
}

TEST(ZRMParser, PathMustEndInZrm)
{
    zrtest::TempDir dir;
    auto cube = makeCube();
    for (std::string name : {"cube.zrm.bak", "zrm", "cube.stl", ""}) {
        // The empty name is passed on as an empty path, because joining it to the folder would
        // test something else.
        std::string path = name.empty() ? name : dir.file(name);
        std::string printed;
        EXPECT_EQ(save(path, {{cube, Matrix4::identity}}, &printed), -1) << name;
        EXPECT_EQ(printed, "File (" + path + ") Is Not ZRM!\nNot valid zrm file\n");
        Mesh mesh;
        EXPECT_EQ(load(mesh, path, &printed), -1);
        EXPECT_EQ(printed, "File (" + path + ") Is Not ZRM!\nNot valid zrm file\n");
    }
    // Refused saves must not have created any file, not even an empty one.
    EXPECT_EQ(zrtest::listFolder(dir.path()), "");
    std::string printed;
    Mesh mesh;
    EXPECT_EQ(load(mesh, dir.file("missing.zrm"), &printed), -1);
    EXPECT_EQ(printed, "Fail to open zrm file(" + dir.file("missing.zrm") + ")\n");
    // Save does not create missing folders; it fails on opening, with the same message as a load.
    EXPECT_EQ(save(dir.file("no/folder/cube.zrm"), {{cube, Matrix4::identity}}, &printed), -1);
    EXPECT_EQ(printed, "Fail to open zrm file(" + dir.file("no/folder/cube.zrm") + ")\n");
}

TEST(ZRMParser, FilesThatCannotHoldTheirCountsAreRefused)
{
    zrtest::TempDir dir;
    std::string path = dir.file("bad.zrm");
    std::vector<Vector3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Each file breaks one rule. The huge counts also guard the size arithmetic: 24 + 12n + 4n
    // with n = 0xFFFFFFFF would wrap to 8 in 32 bits and seem to fit. The case cut in the index
    // section needs 24 + 36 + 24 = 84 bytes and has 80. "#Brantwicke1000" fills 15 bytes, so the
    // byte after the expected 14 characters is '0' and not zero.
    const Case cases[] = {
        {"shorter than a header", std::string(20, '\0'), "is shorter than its header"},
        {"counts far beyond the file", zrmBytes(0xFFFFFFFFu, 0xFFFFFFFFu, three, {0, 1, 2}), "is truncated"},
        {"cut in the index section", zrmBytes(3, 6, three, {0, 1, 2, 0, 2}), "is truncated"},
        {"cut in the vertex section", zrmBytes(4, 3, three, {}), "is truncated"},
        {"no vertices", zrmBytes(0, 0, {}, {}), "holds no triangle"},
        {"no whole triangle", zrmBytes(3, 2, three, {0, 1}), "holds no triangle"},
        {"index beyond the vertices", zrmBytes(3, 3, three, {0, 1, 3}), "names vertex 3, it has 3 vertices"},
        {"another magic", zrmBytes(3, 3, three, {0, 1, 2}, "something else"), "has no zrm header"},
        {"no zero byte after the magic", zrmBytes(3, 3, three, {0, 1, 2}, "#Brantwicke1000"), "has no zrm header"},
        {"a vertex that is no number", zrmBytes(3, 3, {{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
         "vertex 1 is not a number"},
        {"an infinite vertex", zrmBytes(3, 3, {{0, 0, 0}, {1, 0, 0}, {0, 0, -INFINITY}}, {0, 1, 2}),
         "vertex 2 is not a number"},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        Mesh mesh;
        std::string printed;
        EXPECT_EQ(load(mesh, path, &printed), -1) << c.what;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
        // A refused file must leave nothing half loaded, even when the fault is found only after
        // the arrays have been read.
        EXPECT_TRUE(mesh.m_vertices.empty() && mesh.m_indices.empty() && mesh.m_normals.empty()) << c.what;
    }

    // Trailing bytes are no harm, and indices after the last whole triangle
    // belong to no face.
    writeFile(path, zrmBytes(3, 4, three, {0, 1, 2, 1}) + "tail");
    Mesh mesh;
    ASSERT_EQ(load(mesh, path), 0);
    // The header announces 4 indices; the fourth would start a second face and is dropped.
    EXPECT_EQ(mesh.m_indices, (std::vector<uint32_t>{0, 1, 2}));
    zrtest::expectWellFormed(mesh);
}

TEST(ZRMParser, FailedSavesLeaveTheEarlierFile)
{
    zrtest::TempDir dir;
    std::string target = dir.file("model.zrm");
    writeFile(target, "the earlier model");

    auto broken = makeCube();
    // The cube has vertices 0 to 7, so 8 is the first index out of range. The broken mesh comes
    // second in the list, after one that is fine.
    broken->m_indices[7] = 8;
    std::string printed;
    EXPECT_EQ(save(target, {{makeCube(), Matrix4::identity}, {broken, Matrix4::identity}}, &printed), -1);
    EXPECT_NE(printed.find("names vertex 8 of 8"), std::string::npos) << printed;

    auto big = zrtest::makeFineCube(20, 10.0f, Vector3());
    {
        zrtest::FileSizeLimit limit(4096);
        EXPECT_EQ(save(target, {{big, Matrix4::identity}}, &printed), -1);
    }
    EXPECT_EQ(printed, "Fail to write zrm file(" + target + ")\n");
    EXPECT_EQ(readFile(target), "the earlier model");
    // The listing shows that a failed save leaves no partial file behind under another name.
    EXPECT_EQ(zrtest::listFolder(dir.path()), "model.zrm\n");
}
