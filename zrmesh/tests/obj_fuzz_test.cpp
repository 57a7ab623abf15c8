/*
 * Feeds damaged copies of a valid OBJ file to ObjParser and accepts either a refusal or a
 * well-formed mesh.
 */
#include <gtest/gtest.h>

#include <string>

#include "MeshFileTests.h"
#include "StlFiles.h"
#include "TempDir.h"
#include "TestMeshes.h"
#include "zrmesh/ObjParser.h"

using namespace zrmesh;

// Random, cut and damaged files: no crash, no sanitizer report, and every
// face of a loaded mesh names a vertex.
TEST(ObjParserFuzz, RandomAndTruncatedBytes)
{
    zrtest::TempDir dir;
    const std::string source = dir.file("source.obj");
    zrtest::quietly(nullptr, [&] {
        return ObjParser().saveMesh(source, {{zrtest::makeCube(), Matrix4::identity}}, nullptr);
    });
    // The added lines bring in what the saved cube lacks: five corners, negative numbers, an
    // indented vertex and mixed slashes.
    const std::string good = zrtest::readFile(source) + "vn 0 0 1\nf -1 -2 -3 -4 -5\n\tv 1 2 3\nf 1/2/3 4//5 6/7\n";
    // The explicit length keeps the zero byte in the alphabet; a plain C string would end there.
    auto copies = zrtest::damagedCopies(good, 5, 400, std::string("\n\r\t\0 -/vf0123456789e.", 22));
    zrtest::quietly(nullptr, [&] {
        zrtest::forEachCopyFile(copies, dir.file("copy"), "obj", [&](const std::string& path) {
            Mesh mesh;
            int result = ObjParser().loadMesh(path, mesh, nullptr);
            EXPECT_TRUE(result == 0 || result == -1);
            if (result == 0) {
                zrtest::expectWellFormed(mesh);
            }
        });
        return 0;
    });
}
