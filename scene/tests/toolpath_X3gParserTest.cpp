#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/ReadFailure.h>

#include "../../zrmesh/tests/PeakMemory.h"
#include "graph/GcodeParser.h"
#include "graph/X3gParser.h"
#include "ToolpathFiles.h"

using graph::G1Command;
using graph::LayerCommand;
using toolpathtest::allMoves;
using graph::X3gParser;

namespace {

// An x3g stream written byte by byte from the command layout.
class X3g {
public:
    X3g& code(uint8_t c)
    {
        m_bytes.push_back(static_cast<char>(c));
        return *this;
    }
    X3g& u16(uint16_t v) { return code(v & 0xff).code(v >> 8); }
    X3g& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            code(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
        return *this;
    }
    // Extended point: steps, relative-axis bits and the feed (mm/s * 64).
    X3g& point(int32_t x, int32_t y, int32_t z, int32_t a, int32_t b, uint8_t relative, uint16_t feed)
    {
        code(155).i32(x).i32(y).i32(z).i32(a).i32(b).i32(1000).code(relative).i32(0).u16(feed);
        return *this;
    }
    X3g& tool(uint8_t t) { return code(134).code(t); }
    X3g& message(const std::string& text, bool nul = true)
    {
        code(149).i32(0);
        m_bytes += text;
        return nul ? code(0) : *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

struct Read {
    int result = 0;
    std::vector<LayerCommand> layers;
};

Read read(const X3g& file, const std::string& name = "t.x3g")
{
    Read r;
    X3gParser parser;
    r.result = parser.loadX3g(toolpathtest::writeFile(name, file.bytes()), r.layers, nullptr, nullptr);
    return r;
}

const uint8_t kRelativeAB = 1 << 3 | 1 << 4;

} // namespace

// two_tools.x3g was made by gpx from two_tools.gcode (see make_x3g.sh); gpx
// writes the first positioning and the one after the tool change as
// absolute moves that the preview does not use.
TEST(X3gParser, GpxFileMatchesItsGcode)
{
    const std::string dir = std::string(SV_TEST_DATA_DIR) + "/toolpath/";
    std::vector<LayerCommand> fromX3g;
    X3gParser x3g;
    ASSERT_EQ(x3g.loadX3g(dir + "two_tools.x3g", fromX3g, nullptr, nullptr), 0);
    std::vector<LayerCommand> fromGcode;
    graph::GcodeParser gcode;
    ASSERT_EQ(gcode.loadGcode(dir + "two_tools.gcode", fromGcode, nullptr, nullptr), 0);

    std::vector<G1Command> a = allMoves(fromX3g);
    std::vector<G1Command> b = allMoves(fromGcode);
    ASSERT_EQ(a.size() + 1, b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        const G1Command& got = a[i];
        const G1Command& want = b[i + 1];
        EXPECT_NEAR(got.position[0], want.position[0], 1.0 / 94.1397);
        EXPECT_NEAR(got.position[1], want.position[1], 1.0 / 94.1397);
        EXPECT_NEAR(got.position[2], want.position[2], 1.0 / 400);
        EXPECT_NEAR(got.extrusion, want.extrusion, 1.0 / 96.2752);
        EXPECT_FLOAT_EQ(got.feed, want.feed);
        EXPECT_EQ(got.tool, want.tool);
    }
}

TEST(X3gParser, MovesToolsAndFeeds)
{
    X3g file;
    file.code(150).u16(0)                           // build percentage: skipped
        .code(136).code(0).code(3).code(2).u16(210) // set temperature: skipped
        .point(941, 1882, 80, 960, 0, kRelativeAB, 3200)
        .point(0, 0, 80, 0, 0, 0, 640)               // absolute, same filaments: current tool
        .tool(1)
        .point(0, 0, 80, 0, 0, 0, 640)
        .point(0, 0, 80, 0, -963, kRelativeAB, 640)
        .tool(7) // no third nozzle: the first
        .point(0, 0, 80, 0, 0, kRelativeAB, 640);
    Read r = read(file);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.layers.size(), 1u);
    ASSERT_EQ(r.layers[0].paths.size(), 1u);
    EXPECT_FLOAT_EQ(r.layers[0].paths[0].widthFactor, 0.2f);
    std::vector<G1Command> m = allMoves(r.layers);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_NEAR(m[0].position[0], 9.996f, 1e-3);
    EXPECT_NEAR(m[0].position[1], 19.992f, 1e-3);
    EXPECT_FLOAT_EQ(m[0].position[2], 0.2f);
    EXPECT_NEAR(m[0].extrusion, -9.971f, 1e-3); // the extruder scale is negative
    EXPECT_EQ(m[0].tool, 2);
    EXPECT_FLOAT_EQ(m[0].feed, 3000.0f);
    // Absolute zero after -9.97 is a change of filament A.
    EXPECT_EQ(m[1].tool, 2);
    EXPECT_DOUBLE_EQ(m[1].extrusion, 0.0);
    EXPECT_EQ(m[2].tool, 1); // repeats both filaments: the current tool
    EXPECT_EQ(m[3].tool, 1);
    EXPECT_NEAR(m[3].extrusion, 963 / 96.2752, 1e-4);
    EXPECT_EQ(m[4].tool, 2);
    EXPECT_FLOAT_EQ(m[4].feed, 600.0f);
}

TEST(X3gParser, LayerRatioAndSupportMessages)
{
    X3g file;
    file.message("layer:0.2")
        .point(0, 0, 80, 0, 0, 0, 640)
        .point(941, 0, 80, -96, 0, 0, 640)
        .message("layer:0.3")
        .point(941, 941, 200, -192, 0, 0, 640)
        .message("e_ratio:2")
        .message(";support-start")
        .point(0, 941, 200, -288, 0, 0, 640)
        .message(";support-end")
        .message("hello")
        .point(0, 0, 200, -384, 0, 0, 640);
    Read r;
    {
        toolpathtest::CommaLocale comma; // "0.3" is read the same under any locale
        r = read(file);
    }
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.layers.size(), 2u);
    // The first layer message adds its group to the first layer.
    ASSERT_EQ(r.layers[0].paths.size(), 2u);
    EXPECT_EQ(r.layers[0].paths[1].moves.size(), 2u);
    ASSERT_EQ(r.layers[1].paths.size(), 2u);
    EXPECT_FLOAT_EQ(r.layers[1].paths[0].widthFactor, 0.3f);
    EXPECT_FLOAT_EQ(r.layers[1].paths[1].widthFactor, 0.6f);
    const std::vector<G1Command>& ratio = r.layers[1].paths[1].moves;
    ASSERT_EQ(ratio.size(), 3u); // the carried move, then two
    EXPECT_NEAR(ratio[0].position[1], 941 / 94.1397, 1e-4);
    EXPECT_EQ(ratio[0].modelFlag, 1);
    EXPECT_EQ(ratio[1].modelFlag, 0);
    EXPECT_EQ(ratio[2].modelFlag, 1);
}

TEST(X3gParser, RefusedCommandsAndCutFiles)
{
    X3g start;
    start.point(0, 0, 80, 0, 0, 0, 640);
    {
        X3g file = start;
        file.code(138).point(941, 0, 80, 0, 0, 0, 640);
        Read r = read(file);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(allMoves(r.layers).size(), 1u);
    }
    {
        X3g file = start;
        file.code(136).code(0).code(99).point(941, 0, 80, 0, 0, 0, 640);
        EXPECT_EQ(read(file).result, -1);
    }
    {
        // Ends inside the second point.
        X3g file = start;
        file.point(941, 0, 80, 0, 0, 0, 640);
        std::string bytes = file.bytes();
        bytes.resize(bytes.size() - 5);
        std::vector<LayerCommand> layers;
        X3gParser parser;
        EXPECT_EQ(parser.loadX3g(toolpathtest::writeFile("cut.x3g", bytes), layers, nullptr, nullptr), 0);
        EXPECT_EQ(allMoves(layers).size(), 1u);
    }
    {
        // A message whose 64 bytes end without a NUL: the byte after them
        // is the next command.
        X3g file = start;
        std::string text = "layer:0.3" + std::string(55, 'x');
        file.message(text, false).code(150).u16(0).code(150).u16(0).point(941, 0, 80, 0, 0, 0, 640);
        Read r = read(file);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(allMoves(r.layers).size(), 2u);
        EXPECT_EQ(r.layers.size(), 1u); // the first layer message opens no new layer
    }
    testing::internal::CaptureStdout();
    std::vector<LayerCommand> layers;
    X3gParser parser;
    EXPECT_EQ(parser.loadX3g(toolpathtest::tempPath("missing/x.x3g"), layers, nullptr, nullptr), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Fail To Open x3g File("), std::string::npos) << out;
    EXPECT_EQ(out.rfind("[X3gParser.cpp, ", 0), 0u) << "the source file alone: " << out;
}

// A file that moves nothing (empty, or commands without a point such as a
// file of zeros) is no tool path: refused with the reason. Reading goes a
// block at a time, so a sparse file of zeros is refused holding next to
// nothing; a preview beyond its bound is refused.
TEST(X3gParser, FilesWithoutAMoveOrBeyondTheBoundAreRefused)
{
    X3g messages;
    messages.message("layer:0.2").message(";support-start").tool(1).code(150).u16(0);
    for (const std::string& bytes : {std::string(), std::string(3000, '\0'), messages.bytes()}) {
        std::vector<LayerCommand> layers;
        zrmesh::clearReadFailure();
        testing::internal::CaptureStdout();
        EXPECT_EQ(X3gParser().loadX3g(toolpathtest::writeFile("none.x3g", bytes), layers, nullptr, nullptr), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("holds no move!"), std::string::npos) << out;
        EXPECT_EQ(zrmesh::takeReadFailure(), "The file holds no move.");
    }

    const std::string zeros = toolpathtest::writeFile("zeros.x3g", "");
    std::filesystem::resize_file(zeros, 64u << 20);
    memtest::resetPeak();
    const long before = memtest::peakKb();
    std::vector<LayerCommand> layers;
    testing::internal::CaptureStdout();
    EXPECT_EQ(X3gParser().loadX3g(zeros, layers, nullptr, nullptr), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(memtest::peakKb() - before, 16 * 1024 + memtest::sanitizerSlackKb);
    std::remove(zeros.c_str());

    X3g many;
    for (int i = 0; i < 200; ++i) {
        many.point(941 * i, 0, 80, 0, 0, 0, 640);
    }
    layers.clear();
    EXPECT_EQ(X3gParser(1000).loadX3g(toolpathtest::writeFile("many.x3g", many.bytes()), layers, nullptr, nullptr), 0);
    EXPECT_EQ(allMoves(layers).size(), 200u);
    layers.clear();
    zrmesh::clearReadFailure();
    testing::internal::CaptureStdout();
    EXPECT_EQ(X3gParser(100).loadX3g(toolpathtest::writeFile("many.x3g", many.bytes()), layers, nullptr, nullptr), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(zrmesh::takeReadFailure(), "The file holds more moves than a preview can show.");
    EXPECT_TRUE(layers.empty());
}
