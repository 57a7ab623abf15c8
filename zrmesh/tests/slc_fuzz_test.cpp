#include <gtest/gtest.h>

#include <ios>
#include <string>

#include "MeshFileTests.h"
#include "SlcFiles.h"
#include "TempDir.h"
#include "zrmesh/MeshLoader.h"
#include "zrmesh/SlcParser.h"

using namespace zrmesh;

// Random, cut and damaged files: no crash, no sanitizer report; the reader
// gives one of its codes or the stream failure, and the dispatch turns
// every failure into null.
TEST(SlcParserFuzz, RandomAndTruncatedBytes)
{
    zrtest::TempDir dir;
    const std::string source = dir.file("source.slc");
    slc_data_t data;
    data.firstZ = 0.1f;
    data.layerThickness = 0.05f;
    data.layers = zrtest::twoLayers();
    zrtest::quietly(nullptr, [&] { return SlcParser().saveSlc(source, data, Matrix4::identity, nullptr, nullptr); });
    const std::string good = zrtest::readFile(source);
    auto copies = zrtest::damagedCopies(good, 7, 300, std::string("\0\xff\x01\r\n\x1a- ", 8));
    zrtest::quietly(nullptr, [&] {
        zrtest::forEachCopyFile(copies, dir.file("copy"), "slc", [&](const std::string& path) {
            slc_data_t back;
            int result = 1;
            try {
                result = SlcParser().loadSlc(back, path, nullptr, nullptr);
            } catch (const std::ios_base::failure&) {
                result = -5;
            }
            EXPECT_TRUE(result <= 0 && result >= -5) << result;
            auto loaded = MeshLoader::loadSlcModel(path, nullptr, nullptr);
            EXPECT_EQ(loaded != nullptr, result == 0);
        });
        return 0;
    });
}
