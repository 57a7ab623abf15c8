/*
 * Feeds small G-code texts, written to files first, through GcodeParser and checks the moves,
 * groups, layers and header values that come out. Parsing is driven by state that lasts from line
 * to line: position, feed, tool, offsets, model flag and group width, which a move line then
 * records. loadGcode() returns 0 on success and -1 on refusal. Time, materials and print range are
 * asked from the parser after the load, so the helper struct keeps it next to the results.
 */
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/ReadFailure.h>

#include "../../zrmesh/tests/PeakMemory.h"
#include "graph/GcodeParser.h"
#include "ToolpathFiles.h"

using graph::G1Command;
using graph::GcodeParser;
using graph::LayerCommand;
using toolpathtest::allMoves;

namespace {

// Some tests load twice into the same object, so a load has to replace the layers and parser state
// of the one before.
struct Loaded {
    int result = 0;
    std::vector<LayerCommand> layers;
    GcodeParser parser;
};

// The extension in name matters: .gx, in either case, makes the parser expect a binary header
// before the text.
void load(Loaded& out, const std::string& text, const std::string& name = "t.gcode")
{
    std::string path = toolpathtest::writeFile(name, text);
    out.result = out.parser.loadGcode(path, out.layers, nullptr, nullptr);
}

} // namespace

TEST(GcodeParser, MovesRecordOnceXYZAndFWereSeen)
{
    Loaded g;
    // The first line lacks X and Y, so it records nothing, yet its Z and F are kept and complete
    // the second line. From then on one letter is enough, and G0 records like G1.
    load(g, "G1 Z0.3 F1200\nG1 X10 Y20\nG0 X11\n");
    ASSERT_EQ(g.result, 0);
    std::vector<G1Command> moves = allMoves(g.layers);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FLOAT_EQ(moves[0].position[0], 10.0f);
    EXPECT_FLOAT_EQ(moves[0].position[1], 20.0f);
    EXPECT_FLOAT_EQ(moves[0].position[2], 0.3f);
    EXPECT_FLOAT_EQ(moves[0].feed, 1200.0f);
    EXPECT_FLOAT_EQ(moves[1].position[0], 11.0f);
    EXPECT_EQ(moves[1].tool, 2);
    EXPECT_EQ(moves[1].modelFlag, 1);
}

// One case per behaviour of the dialect: the text and what its moves show.
struct MoveCase {
    const char* name;
    const char* text;
    // Index into the flat list from allMoves(), so a case need not know which layer or group its
    // move landed in.
    size_t moveIndex;
    double extrusion;
    int tool;
    int modelFlag;
};

class GcodeMoveTable : public testing::TestWithParam<MoveCase> {};

TEST_P(GcodeMoveTable, RecordedMove)
{
    const MoveCase& c = GetParam();
    Loaded g;
    load(g, c.text);
    ASSERT_EQ(g.result, 0);
    std::vector<G1Command> moves = allMoves(g.layers);
    // An ASSERT, since with too few moves the indexing below would read past the end of the
    // vector.
    ASSERT_GT(moves.size(), c.moveIndex);
    EXPECT_NEAR(moves[c.moveIndex].extrusion, c.extrusion, 1e-9);
    EXPECT_EQ(moves[c.moveIndex].tool, c.tool);
    EXPECT_EQ(moves[c.moveIndex].modelFlag, c.modelFlag);
}

// The names become test names, so gtest needs them unique and free of spaces and punctuation.
// After G92 E0 the total goes on from 12.5 to 12.5 + 1 = 13.5; falling to 1 would look like a
// retraction. Tool 1 keeps a total of its own, so its E2 gives 2 whatever tool 2 has used.
INSTANTIATE_TEST_SUITE_P(
    Dialect, GcodeMoveTable,
    testing::Values(
        MoveCase{"G92ResetKeepsExtrusionRunning", "G1 X0 Y0 Z0.2 F600 E12.5\nG92 E0\nG1 X1 E1\n", 1, 13.5, 2, 1},
        MoveCase{"M108T1SwitchesTool", "M108 T1\nG1 X0 Y0 Z0.2 F600\n", 0, 0.0, 1, 1},
        MoveCase{"M108WithoutTSwitchesBack", "M108 T1\nM108\nG1 X0 Y0 Z0.2 F600\n", 0, 0.0, 2, 1},
        MoveCase{"SecondToolHasItsOwnE", "G1 X0 Y0 Z0.2 F600 E5\nM108 T1\nG1 X1 E2\n", 1, 2.0, 1, 1},
        MoveCase{"SupportSectionClearsModelFlag",
                 "G1 X0 Y0 Z0.2 F600\n;support-start\nG1 X1\n;support-end\nG1 X2\n", 1, 0.0, 2, 0},
        MoveCase{"SupportEndSetsModelFlag", "G1 X0 Y0 Z0.2 F600\n;support-start\nG1 X1\n;support-end\nG1 X2\n",
                 2, 0.0, 2, 1},
        MoveCase{"LineNumberAndCommentStripped", "N10 G1 X0 Y0 Z0.2 F600 E3 ; E9\n", 0, 3.0, 2, 1},
        MoveCase{"CrLfLineEnds", "G1 X0 Y0 Z0.2 F600 E1.5\r\nG1 X1 E2.5\r\n", 1, 2.5, 2, 1}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(GcodeParser, G92ShiftsPositions)
{
    Loaded g;
    // G92 renames the current point without moving: X10 becomes X0, an offset of 10, so X5 lands
    // at 10 + 5 = 15. Z is not named and keeps its value.
    load(g, "G1 X10 Y10 Z1 F600\nG92 X0 Y0\nG1 X5 Y5\n");
    ASSERT_EQ(g.result, 0);
    std::vector<G1Command> moves = allMoves(g.layers);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FLOAT_EQ(moves[1].position[0], 15.0f);
    EXPECT_FLOAT_EQ(moves[1].position[1], 15.0f);
    EXPECT_FLOAT_EQ(moves[1].position[2], 1.0f);
}

TEST(GcodeParser, LayersAndGroupWidths)
{
    {
        Loaded g;
        // Without a ;layer: line a layer and a group are opened all the same.
        load(g, "G1 X0 Y0 Z0.2 F600\nG1 X1 E1\nG1 X2 E2\n");
        ASSERT_EQ(g.result, 0);
        ASSERT_EQ(g.layers.size(), 1u);
        ASSERT_EQ(g.layers[0].paths.size(), 1u);
        EXPECT_FLOAT_EQ(g.layers[0].paths[0].widthFactor, 0.2f);
        EXPECT_EQ(g.layers[0].paths[0].moves.size(), 3u);
    }
    {
        Loaded g;
        // The group width is layer height times ratio: 0.1 at first, then 0.1 * 2 = 0.2. A ratio
        // line opens a new group but stays in the same layer.
        load(g, ";layer:0.1\nG1 X0 Y0 Z0.1 F600\n;extrude_ratio:2\nG1 X1 E1\n");
        ASSERT_EQ(g.result, 0);
        ASSERT_EQ(g.layers.size(), 1u);
        ASSERT_EQ(g.layers[0].paths.size(), 2u);
        EXPECT_FLOAT_EQ(g.layers[0].paths[0].widthFactor, 0.1f);
        EXPECT_FLOAT_EQ(g.layers[0].paths[1].widthFactor, 0.2f);
        // The new group starts at the current position.
        ASSERT_EQ(g.layers[0].paths[1].moves.size(), 2u);
        EXPECT_FLOAT_EQ(g.layers[0].paths[1].moves[0].position[2], 0.1f);
    }
    {
        // The second layer's first extruding move starts where the first ended.
        Loaded g;
        // A path needs two moves, so without the carried-over X10 the second layer would hold a
        // single point and draw nothing.
        load(g, ";layer:0.2\nG1 X0 Y0 Z0.2 F600\nG1 X10 E1\n;layer:0.2\nG1 X20 Y5 Z0.4 E2\n");
        ASSERT_EQ(g.result, 0);
        ASSERT_EQ(g.layers.size(), 2u);
        ASSERT_EQ(g.layers[1].paths.size(), 1u);
        const std::vector<G1Command>& moves = g.layers[1].paths[0].moves;
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_FLOAT_EQ(moves[0].position[0], 10.0f);
        EXPECT_FLOAT_EQ(moves[1].position[0], 20.0f);
    }
}

TEST(GcodeParser, GxHeaderTimeMaterialAndOffset)
{
    std::string header(58, '\0');
    // Writes v as four little-endian bytes, so 1500 becomes dc 05 00 00. The header is captured by
    // reference, so later calls patch the same 58 bytes.
    auto put = [&header](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
        }
    };
    const std::string junk = "G1 X99 Y99 Z99 F99\n"; // between header and text: never read
    // Byte 24 tells where the text starts: 58 + 19 = 77 jumps over the junk line. Byte 28 holds
    // seconds, reported as minutes (3600 / 60 = 60); bytes 32 and 36 hold the materials of the
    // second and first extruder, reported divided by 1000.
    put(24, static_cast<uint32_t>(58 + junk.size()));
    put(28, 3600);
    put(32, 1500);
    put(36, 500);
    Loaded g;
    load(g, header + junk + "G1 X1 Y2 Z0.2 F600\n", "t.GX");
    ASSERT_EQ(g.result, 0);
    EXPECT_FLOAT_EQ(g.parser.getTimeConsume(), 60.0f);
    EXPECT_DOUBLE_EQ(g.parser.getExtrusionConsume(graph::EXTRUDER_SECOND), 1.5);
    EXPECT_DOUBLE_EQ(g.parser.getExtrusionConsume(graph::EXTRUDER_FIRST), 0.5);
    std::vector<G1Command> moves = allMoves(g.layers);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FLOAT_EQ(moves[0].position[0], 1.0f);

    // A header that points past the end of the file, and one cut short.
    put(24, 100000);
    load(g, header + "G1 X1 Y2 Z0.2 F600\n", "far.gx");
    EXPECT_EQ(g.result, -1);
    // 30 bytes include the text offset but end inside the time field.
    load(g, header.substr(0, 30), "short.gx");
    EXPECT_EQ(g.result, -1);
}

TEST(GcodeParser, FailuresPrintAndReturnMinusOne)
{
    Loaded g;
    testing::internal::CaptureStdout();
    load(g, "", "empty.gcode");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.result, -1);
    EXPECT_NE(out.find("Fail To Load Gcode File(" + toolpathtest::tempPath("empty.gcode") + ")!\n"),
              std::string::npos)
        << out;

    // gtest allows one stdout capture at a time, so each is fetched before the next begins. The
    // three layers put in beforehand show that a failed open also empties the caller's list.
    testing::internal::CaptureStdout();
    std::vector<LayerCommand> layers(3);
    EXPECT_EQ(g.parser.loadGcode(toolpathtest::tempPath("no/such.gcode"), layers, nullptr, nullptr), -1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Fail To Open Gcode File("), std::string::npos) << out;
    // rfind() from position 0 tests for a prefix: the message has to open with the bare file name,
    // without a directory.
    EXPECT_EQ(out.rfind("[GcodeParser.cpp, ", 0), 0u) << "the source file alone: " << out;
    EXPECT_TRUE(layers.empty());

    // Only over-long lines: nothing to count.
    load(g, std::string(1024, ';') + "\n");
    EXPECT_EQ(g.result, -1);
}

// Text that is no tool path (a renamed file, only comments and settings,
// moves that never name all of X, Y, Z and F) moves nothing: refused, with
// the reason for the user.
TEST(GcodeParser, FilesWithoutAMoveAreRefused)
{
    // The explicit length 4 keeps the NUL bytes; a plain literal would end at the first one and
    // give an empty string. The G1 text never names Z, so neither of its lines records a move.
    for (const std::string text : {std::string("Dear lab,\nplease find the crown attached.\n"),
                                   std::string(";layer:0.2\n;extrude_ratio:1\nM108 T1\nG92 E0\n"),
                                   std::string("G1 X1 Y2 F600\nG1 X2 Y3\n"), std::string("\0\0\0\n", 4)}) {
        Loaded g;
        // Cleared first, so that the reason taken below can only come from this load.
        zrmesh::clearReadFailure();
        testing::internal::CaptureStdout();
        load(g, text, "renamed.gcode");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g.result, -1) << text;
        EXPECT_NE(out.find("Gcode File(" + toolpathtest::tempPath("renamed.gcode") + ") holds no move!"),
                  std::string::npos)
            << out;
        EXPECT_EQ(zrmesh::takeReadFailure(), "The file holds no move.");
        EXPECT_TRUE(g.layers.empty());
    }
}

// The file is read by lines: a sparse file of zeros, one endless line, is
// refused holding next to nothing; a preview of more than its bound is
// refused once the bound is passed.
TEST(GcodeParser, ReadingIsBounded)
{
    const std::string zeros = toolpathtest::writeFile("zeros.gcode", "");
    // Grows the empty file to 256 MiB of zeros without a line end. The peak is reset only
    // afterwards, so the difference below is what the load itself adds; its bound of 16 * 1024 kB
    // is a sixteenth of the file.
    std::filesystem::resize_file(zeros, 256u << 20);
    memtest::resetPeak();
    const long before = memtest::peakKb();
    std::vector<LayerCommand> layers;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GcodeParser().loadGcode(zeros, layers, nullptr, nullptr), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(memtest::peakKb() - before, 16 * 1024 + memtest::sanitizerSlackKb);
    std::remove(zeros.c_str());

    std::string text = ";layer:0.2\n";
    for (int i = 0; i < 200; ++i) {
        text += "G1 X" + std::to_string(i) + " Y0 Z0.2 F600\n";
    }
    const std::string path = toolpathtest::writeFile("many.gcode", text);
    // The constructor argument bounds the number of moves: 200 fit into 1000 but not into 100.
    // layers still holds the 200 moves of this load when the second one is refused, and must come
    // back empty.
    EXPECT_EQ(GcodeParser(1000).loadGcode(path, layers, nullptr, nullptr), 0);
    EXPECT_EQ(allMoves(layers).size(), 200u);
    zrmesh::clearReadFailure();
    testing::internal::CaptureStdout();
    EXPECT_EQ(GcodeParser(100).loadGcode(path, layers, nullptr, nullptr), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("holds more moves than a preview shows!"), std::string::npos) << out;
    EXPECT_EQ(zrmesh::takeReadFailure(), "The file holds more moves than a preview can show.");
    EXPECT_TRUE(layers.empty());
}

TEST(GcodeParser, OverlongLinesAreSkipped)
{
    Loaded g;
    // The middle line has 1105 characters and is dropped whole: its X5 is not recorded, and the
    // next line is read from its own start.
    load(g, "G1 X0 Y0 Z0.2 F600\nG1 X5" + std::string(1100, ' ') + "\nG1 X7\n");
    ASSERT_EQ(g.result, 0);
    std::vector<G1Command> moves = allMoves(g.layers);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FLOAT_EQ(moves[1].position[0], 7.0f);
}

TEST(GcodeParser, PrintRange)
{
    Loaded g;
    load(g, "M118 X100 Y80 Z150\nG1 X1 Y1 Z0.2 F600\n");
    ASSERT_EQ(g.result, 0);
    zrmesh::Vector3 range;
    EXPECT_TRUE(g.parser.hasPrintRange(range));
    EXPECT_EQ(range, zrmesh::Vector3(100, 80, 150));
    // A range of zeros counts as none, and the 100, 80, 150 of the load before must not linger in
    // the reused parser.
    load(g, "M118 X0 Y0 Z0\nG1 X1 Y1 Z0.2 F600\n");
    EXPECT_FALSE(g.parser.hasPrintRange(range));
}

TEST(GcodeParser, ProgressGrowsAndEndsAt100)
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "G1 X" + std::to_string(i) + " Y0 Z0.2 F600\n";
    }
    std::string path = toolpathtest::writeFile("progress.gcode", text);
    std::vector<int> seen;
    std::vector<LayerCommand> layers;
    GcodeParser parser;
    // The last argument comes back to the callback as u, which is how a lambda without captures
    // reaches seen.
    ASSERT_EQ(parser.loadGcode(
                  path, layers, [](int p, void* u) { static_cast<std::vector<int>*>(u)->push_back(p); }, &seen),
              0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) {
        // Strictly greater: the same percentage must not be reported twice.
        EXPECT_GT(seen[i], seen[i - 1]);
    }
}

TEST(GcodeParser, NumbersIgnoreTheLocale)
{
    toolpathtest::CommaLocale comma;
    if (!comma.active()) {
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    }
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0); // what a locale-following reader would see
    Loaded g;
    // A reader that followed the locale would stop at the point, turning 2.25 into 2 and the layer
    // height 0.15 into 0.
    load(g, ";layer:0.15\nG1 X1.5 Y2.25 Z0.15 F600.5 E0.75\n");
    ASSERT_EQ(g.result, 0);
    std::vector<G1Command> moves = allMoves(g.layers);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FLOAT_EQ(moves[0].position[0], 1.5f);
    EXPECT_FLOAT_EQ(moves[0].position[1], 2.25f);
    EXPECT_FLOAT_EQ(moves[0].feed, 600.5f);
    EXPECT_DOUBLE_EQ(moves[0].extrusion, 0.75);
    EXPECT_FLOAT_EQ(g.layers[0].paths[0].widthFactor, 0.15f);
}

TEST(GcodeParser, ParseValueAndLineNumber)
{
    float f = -1.0f;
    EXPECT_TRUE(GcodeParser::parseValue(" X -2.5e1", 'X', f));
    EXPECT_FLOAT_EQ(f, -25.0f);
    EXPECT_TRUE(GcodeParser::parseValue("X+3", 'X', f));
    EXPECT_FLOAT_EQ(f, 3.0f);
    // A letter without a number still counts as found: the call returns true and overwrites f with
    // 0, so a caller cannot tell a bare X from X0. Only a missing letter returns false.
    EXPECT_TRUE(GcodeParser::parseValue("Xabc", 'X', f));
    EXPECT_FLOAT_EQ(f, 0.0f);
    EXPECT_FALSE(GcodeParser::parseValue("Y1", 'X', f));
    EXPECT_EQ(GcodeParser::trimLineNumber("N12 G1 X1"), "G1 X1");
    EXPECT_EQ(GcodeParser::trimLineNumber("N12"), "");
    EXPECT_EQ(GcodeParser::trimLineNumber("G1 X1"), "G1 X1");
}
