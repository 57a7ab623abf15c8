#include <gtest/gtest.h>

#include <string>

#include "MeshFileTests.h"
#include "StlFiles.h"
#include "TempDir.h"
#include "TestMeshes.h"
#include "zrmesh/ZRMParser.h"

using namespace zrmesh;

// Random, cut and damaged files: no crash, no sanitizer report, and a load
// either fails with an empty mesh or gives a mesh whose faces all name
// vertices.
TEST(ZRMParserFuzz, RandomAndTruncatedBytes)
{
    zrtest::TempDir dir;
    const std::string source = dir.file("source.zrm");
    zrtest::quietly(nullptr, [&] {
        return ZRMParser().save(source, {{zrtest::makeCube(), Matrix4::identity}}, nullptr, nullptr);
    });
    const std::string good = zrtest::readFile(source);
    ASSERT_EQ(good.size(), 24u + 12 * 8 + 4 * 36);
    auto copies = zrtest::damagedCopies(good, 3, 300, std::string("\0\xff\x01\x08\x24\x7f", 6));
    zrtest::quietly(nullptr, [&] {
        zrtest::forEachCopyFile(copies, dir.file("copy"), "zrm", [&](const std::string& path) {
            Mesh mesh;
            int result = ZRMParser().load(mesh, path, nullptr, nullptr);
            EXPECT_TRUE(result == 0 || result == -1);
            zrtest::expectWellFormed(mesh);
            if (result == 0) {
                EXPECT_GT(mesh.faceCount(), 0u);
            } else {
                EXPECT_TRUE(mesh.m_vertices.empty() && mesh.m_indices.empty());
            }
        });
        return 0;
    });
}
