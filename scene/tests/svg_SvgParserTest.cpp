/*
 * Feeds SvgParser files made by the svgxtest helpers and written to disk, then checks the filled
 * svg_file_t or the result -1. The cases run from a complete sample through versions, missing
 * values and cut files to layer counts the file cannot hold. PathText and the locale test also
 * call readPart and readCoord directly on text. Where a test inspects or silences the parser's
 * messages it captures stdout, and one capture has to end before the next begins.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SvgxFiles.h"
#include "ToolpathFiles.h"
#include "graph/SvgParser.h"

using graph::svg_file_t;
using graph::SvgParser;
using svgxtest::Contour;

namespace {

std::vector<int>* g_progress = nullptr;
void recordProgress(int percent, void*) { g_progress->push_back(percent); }

// Goes through a real file, since parseSvgx takes a path, and passes no progress callback. The
// result is 0 on success and -1 on failure.
int parse(const std::string& bytes, svg_file_t& file, const std::string& name = "file.svgx")
{
    return SvgParser().parseSvgx(svgxtest::writeFile(name, bytes), file, nullptr, nullptr);
}

// Two layers: an outline with a hole, then a group without area holding two
// parts, then one without paths.
std::string sampleSvg()
{
    const Contour outline = {{0, 0}, {10, 0}, {0, 10}};
    const Contour hole = {{1, 1}, {2, 1}, {1, 2}};
    // The braces decide the parts: {{outline, hole}} is one part with two contours, {{outline},
    // {hole}} two parts of one contour each. The area -1 makes group leave the attribute out.
    return svgxtest::svg(svgxtest::header(3), svgxtest::group(0, 1.25f, {{outline, hole}}) +
                                                  svgxtest::group(1, -1, {{outline}, {hole}}) +
                                                  svgxtest::group(2, 0.5f, {}));
}

} // namespace

TEST(SvgParser, ReadsParametersAndLayers)
{
    svg_file_t file;
    ASSERT_EQ(parse(svgxtest::svgx(sampleSvg()), file), 0);
    EXPECT_FLOAT_EQ(file.layerHeight, 0.05f);
    EXPECT_FLOAT_EQ(file.baseTime, 5.0f);
    EXPECT_EQ(file.attachLayer, 2);
    EXPECT_EQ(file.buildInLayer, 3);
    EXPECT_FLOAT_EQ(file.attachTime, 20.0f);
    EXPECT_FLOAT_EQ(file.volume, 12.5f);
    EXPECT_EQ(file.printMode, 1);
    // The name is expected in UTF-8, where the bytes C3 BC are one letter.
    EXPECT_EQ(file.materialName, "Modell gr\xC3\xBCn");
    ASSERT_EQ(file.layers.size(), 3u);

    const graph::svg_layer_t& first = file.layers[0];
    EXPECT_FLOAT_EQ(first.area, 1.25f);
    ASSERT_EQ(first.parts.size(), 1u);
    const graph::svg_part_t& part = first.parts[0];
    ASSERT_EQ(part.points.size(), 6u);
    EXPECT_EQ(part.contourEnds, (std::vector<int>{3, 6}));
    EXPECT_FLOAT_EQ(part.points[1].x, 10.0f);
    EXPECT_FLOAT_EQ(part.points[4].y, 1.0f);

    EXPECT_FLOAT_EQ(file.layers[1].area, 0.0f) << "no area attribute";
    ASSERT_EQ(file.layers[1].parts.size(), 2u) << "paths are still read";
    EXPECT_EQ(file.layers[1].parts[1].contourEnds, (std::vector<int>{3}));
    EXPECT_TRUE(file.layers[2].parts.empty());
}

TEST(SvgParser, HeaderFamilyAndOptionalValues)
{
    struct Case {
        const char* name;
        std::string version;
        int result;
    };
    // What follows "DLP-" may differ, as the second case shows, but the family's letters must
    // match, including their case.
    const std::vector<Case> cases = {
        {"this program's", "DLP-II 1.1\n", 0},
        {"another version", "DLP-IV 9.3", 0},
        {"lower case", "dlp-II 1.1\n", -1},
        {"other family", "DLX-II 1.1\n", -1},
        {"empty text", "", -1},
    };
    for (const Case& c : cases) {
        svg_file_t file;
        EXPECT_EQ(parse(svgxtest::svgx(sampleSvg(), c.version), file), c.result) << c.name;
    }

    const std::string noBuildIn = "<projectiontime attachlayer=\"1\" attachtime=\"9\" basetime=\"4\"/>\n";
    svg_file_t file;
    ASSERT_EQ(parse(svgxtest::svgx(svgxtest::svg(svgxtest::header(0, noBuildIn), "")), file), 0);
    // With the attribute left out the parser falls back to 8, whereas a missing attach time fails
    // the file, as MalformedFilesFail shows.
    EXPECT_EQ(file.buildInLayer, 8);
    EXPECT_TRUE(file.layers.empty());
}

TEST(SvgParser, MalformedFilesFail)
{
    const std::string good = svgxtest::svgx(sampleSvg());
    std::string negative = good;
    // Byte 27 carries the offset's sign bit, so 0x80 there turns it negative. Byte 26 is one place
    // lower: 0x7f there leaves the offset positive but far past the end of so small a file.
    negative[27] = char(0x80);
    std::string beyond = good;
    beyond[26] = 0x7f;
    const std::string twoGroups = svgxtest::svg(svgxtest::header(3), svgxtest::group(0, 1, {}) + svgxtest::group(1, 1, {}));
    struct Case {
        const char* name;
        std::string bytes;
        bool message; // the XML parse message
    };
    const std::vector<Case> cases = {
        {"27 bytes", good.substr(0, 27), false},
        {"negative offset", negative, false},
        {"offset beyond the end", beyond, false},
        {"three layers named, two there", svgxtest::svgx(twoGroups), true},
        {"no layer height", svgxtest::svgx(svgxtest::svg(svgxtest::header(0, svgxtest::defaultTimes(), ""), "")), false},
        {"no projection times", svgxtest::svgx(svgxtest::svg(svgxtest::header(0, ""), "")), false},
        {"no attach time",
         svgxtest::svgx(svgxtest::svg(svgxtest::header(0, "<projectiontime attachlayer=\"1\" basetime=\"4\"/>\n"), "")),
         false},
        {"negative layer count", svgxtest::svgx(svgxtest::svg(svgxtest::header(-1), "")), false},
        {"cut inside a layer group", good.substr(0, good.rfind("</g>")), false},
        {"cut before the header block", good.substr(0, good.find("<printparams")), true},
    };
    for (const Case& c : cases) {
        svg_file_t file;
        testing::internal::CaptureStdout();
        const int result = parse(c.bytes, file);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, -1) << c.name;
        // find() == 0 asks for output that starts with the XML message; the cases marked false may
        // print something else or nothing.
        EXPECT_EQ(out.find("xml data parse fail: (") == 0, c.message) << c.name << ": " << out;
    }
    svg_file_t file;
    EXPECT_EQ(SvgParser().parseSvgx(svgxtest::writeFile("none", "") + ".missing", file, nullptr, nullptr), -1);
}

// Every prefix of a small file: a clean failure until the last layer group
// is complete, success from there on.
TEST(SvgParser, EveryTruncationFailsCleanly)
{
    const std::string good = svgxtest::svgx(sampleSvg());
    // 4 is the length of "</g>", so complete is the first length that holds the whole last group;
    // the text after it is not needed for success.
    const size_t complete = good.rfind("</g>") + 4;
    std::vector<int> results;
    testing::internal::CaptureStdout();
    for (size_t length = 0; length <= good.size(); ++length) {
        svg_file_t file;
        results.push_back(parse(good.substr(0, length), file, "cut.svgx"));
    }
    testing::internal::GetCapturedStdout();
    for (size_t length = 0; length <= good.size(); ++length) {
        // Results are checked after the capture has ended, so that a failure's message is not
        // swallowed. Length 0 and the full size are both included.
        ASSERT_EQ(results[length], length >= complete ? 0 : -1) << length << " of " << good.size();
    }
}

// A header that claims more layers than the file could hold is refused
// before the layer list is made.
TEST(SvgParser, LayerCountBeyondTheFileIsRefused)
{
    // The first count would ask for an enormous list. The second shows that the limit follows the
    // file's size and is no fixed cap, as ProgressOverLayers loads 120 layers that are really
    // there.
    for (const int count : {2000000000, 100}) {
        svg_file_t file;
        testing::internal::CaptureStdout();
        const int result = parse(svgxtest::svgx(svgxtest::svg(svgxtest::header(count), "")), file);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, -1) << count;
        EXPECT_NE(out.find("layer count (" + std::to_string(count) + ")"), std::string::npos) << out;
        EXPECT_TRUE(file.layers.empty()) << count;
    }
    // The smallest groups the engine could write still pass.
    svg_file_t file;
    // Nine bytes without attributes: a limit that assumed larger groups would wrongly refuse this
    // file.
    const std::string bare = "<g>\n</g>\n";
    ASSERT_EQ(parse(svgxtest::svgx(svgxtest::svg(svgxtest::header(3), bare + bare + bare)), file), 0);
    EXPECT_EQ(file.layers.size(), 3u);
}

TEST(SvgParser, ProgressOverLayers)
{
    std::string groups;
    for (int i = 0; i < 120; ++i) {
        groups += svgxtest::group(i, 1, {{svgxtest::square(0, 0, 1)}});
    }
    std::vector<int> progress;
    g_progress = &progress;
    svg_file_t file;
    ASSERT_EQ(SvgParser().parseSvgx(svgxtest::writeFile("progress.svgx", svgxtest::svgx(svgxtest::svg(
                                                                             svgxtest::header(120), groups))),
                                    file, recordProgress, nullptr),
              0);
    g_progress = nullptr;
    ASSERT_EQ(progress.size(), 120u);
    for (int i = 0; i < 120; ++i) {
        // For 120 layers this runs from 0 to 59 and stops short of 60, where SvgModel::initialize
        // begins its own reports.
        EXPECT_EQ(progress[size_t(i)], i / 2) << i;
    }
}

TEST(SvgParser, PathText)
{
    struct Case {
        const char* d;
        std::vector<float> xy;
        std::vector<int> ends;
    };
    // Further pairs after L are points without a new letter, numbers may lack the leading zero,
    // tabs count as blanks, and each Z closes a contour at the running point count. An empty path
    // still gets one contour end, 0.
    const std::vector<Case> cases = {
        {"M 1.000 2.000 L 3.500 -4.250 .5 -.5 Z ", {1, 2, 3.5f, -4.25f, 0.5f, -0.5f}, {3}},
        {"M 0 0 L 1 0 1 1 Z M 5 5 L 6 5 6 6 Z ", {0, 0, 1, 0, 1, 1, 5, 5, 6, 5, 6, 6}, {3, 6}},
        {"M\t7\t8 L 9 10 Z", {7, 8, 9, 10}, {2}},
        {"", {}, {0}},
    };
    for (const Case& c : cases) {
        graph::svg_part_t part;
        SvgParser::readPart(c.d, part);
        std::vector<float> xy;
        for (const graph::svg_point_t& p : part.points) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        EXPECT_EQ(xy, c.xy) << c.d;
        EXPECT_EQ(part.contourEnds, c.ends) << c.d;
    }
}

// A decimal-comma locale (as Qt sets from the user's) must not cut
// "12.345" to 12.
TEST(SvgParser, CoordinatesIgnoreTheLocale)
{
    // Written before the locale changes what "%.3f" gives.
    const std::string bytes = svgxtest::svgx(
        svgxtest::svg(svgxtest::header(1), svgxtest::group(0, 1, {{{{12.345f, 0.5f}, {1, 2}, {3, 4}}}})));
    toolpathtest::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be made";
    // Proves that strtod now stops at the point; otherwise the checks below would pass even for a
    // parser that depends on the locale.
    ASSERT_EQ(std::strtod("12.345", nullptr), 12.0) << "the locale is not in effect";

    const std::string text = "12.345  -0.5 ";
    float value = 0.0f;
    const char* after = SvgParser::readCoord(text.data(), text.data() + text.size(), value);
    EXPECT_FLOAT_EQ(value, 12.345f);
    // Six characters for the number and two blanks: the returned pointer stands on the next
    // number's minus sign, ready for another call.
    EXPECT_EQ(after, text.data() + 8);

    svg_file_t file;
    ASSERT_EQ(parse(bytes, file), 0);
    EXPECT_FLOAT_EQ(file.layers[0].parts[0].points[0].x, 12.345f);
    EXPECT_FLOAT_EQ(file.layers[0].parts[0].points[0].y, 0.5f);
    EXPECT_FLOAT_EQ(file.layerHeight, 0.05f);
}
