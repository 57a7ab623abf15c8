/*
 * Checks the SLC reader and writer against each other and against exact bytes. Sample layers are
 * saved, then either looked up in the raw file by offset or loaded back and compared; files the
 * writer would not produce are put together with SlcBytes. Failures come in two forms that the
 * tests keep apart: a negative code for a file that cannot be opened or is refused for its
 * contents, and std::ios_base::failure for a file that ends too early or a write that fails. Each
 * test works in a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "MeshFileTests.h"
#include "SlcFiles.h"
#include "TempDir.h"
#include "zrmesh/SlcParser.h"

using namespace zrmesh;
using zrtest::quietly;
using zrtest::readFile;
using zrtest::SlcBytes;
using zrtest::writeFile;

namespace {

// Hands back the reader's code and lets its exceptions through, which the tests of short files
// rely on. Printed text goes to printed when a string is given.
int load(slc_data_t& data, const std::string& path, std::string* printed = nullptr, ProgressCallback cb = nullptr,
         void* user = nullptr)
{
    return quietly(printed, [&] { return SlcParser().loadSlc(data, path, cb, user); });
}

int save(const std::string& path, const slc_data_t& data, const Matrix4& mat = Matrix4::identity,
         std::string* printed = nullptr, ProgressCallback cb = nullptr, void* user = nullptr)
{
    return quietly(printed, [&] { return SlcParser().saveSlc(path, data, mat, cb, user); });
}

// Copies the bytes out, so the offset need not be aligned for T. The caller must keep offset +
// sizeof(T) within the string, as nothing is checked here.
template <typename T>
T at(const std::string& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Three layers at heights 0.05, 0.15 and 0.25. The last is empty, so the tests also show that a
// layer without contours keeps its place in the stack.
slc_data_t sample()
{
    slc_data_t data;
    data.firstZ = 0.05f;
    data.layerThickness = 0.1f;
    data.layers = zrtest::twoLayers();
    data.layers.push_back({});
    return data;
}

} // namespace

TEST(SlcParser, FileLayout)
{
    zrtest::TempDir dir;
    std::string path = dir.file("part.slc");
    slc_data_t data = sample();
    ASSERT_EQ(save(path, data), 0);
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 35), "-SLCVER 2.0 -UNIT MM -TYPE PART \r\n\x1A");
    EXPECT_EQ(bytes.substr(35, 256), std::string(256, '\0'));
    // The table's entry count, right after 35 header bytes and 256 reserved ones. Its single entry
    // of four floats fills 292 to 307.
    EXPECT_EQ(bytes[291], 1);
    EXPECT_EQ(at<float>(bytes, 292), 0.05f);
    EXPECT_EQ(at<float>(bytes, 296), 0.1f);
    EXPECT_EQ(at<float>(bytes, 300), 0.0f);
    EXPECT_EQ(at<float>(bytes, 304), 0.0f);
    // The first layer at 308: its height, two contours, the square's five
    // points without gaps.
    EXPECT_EQ(at<float>(bytes, 308), 0.05f);
    EXPECT_EQ(at<uint32_t>(bytes, 312), 2u);
    EXPECT_EQ(at<uint32_t>(bytes, 316), 5u);
    EXPECT_EQ(at<uint32_t>(bytes, 320), 0u);
    // Points begin at 324, after the contour's two counts, and take 8 bytes each, so this is the x
    // of the second point.
    EXPECT_EQ(at<float>(bytes, 324 + 8), 4.0f);
    // Layers of 8 + (8 + 40) + (8 + 32), 8 + 48 and 8 bytes, then the end.
    size_t endAt = 308 + 96 + 56 + 8;
    ASSERT_EQ(bytes.size(), endAt + 8);
    // The end carries the height one step above the last layer. The sum is built by repeated
    // addition because the comparison is exact and 3 * 0.1f may round differently.
    EXPECT_EQ(at<float>(bytes, endAt), 0.05f + 0.1f + 0.1f + 0.1f);
    EXPECT_EQ(bytes.substr(endAt + 4), "\xFF\xFF\xFF\xFF");

    // No layers: header, reserved bytes, table and end only.
    ASSERT_EQ(save(path, slc_data_t()), 0);
    EXPECT_EQ(readFile(path).size(), 316u);
    EXPECT_EQ(readFile(path).substr(312), "\xFF\xFF\xFF\xFF");
}

TEST(SlcParser, RoundTripKeepsEveryPoint)
{
    zrtest::TempDir dir;
    std::string path = dir.file("part.slc");
    slc_data_t data = sample();
    zrtest::ProgressLog saving;
    ASSERT_EQ(save(path, data, Matrix4::identity, nullptr, zrtest::recordProgress, &saving), 0);
    // One call for each of the three layers, in whole percent rounded down: 100 / 3 = 33, 200 / 3
    // = 66, then 100.
    EXPECT_EQ(saving.values, (std::vector<int>{33, 66, 100}));

    slc_data_t back;
    zrtest::ProgressLog loading;
    ASSERT_EQ(load(back, path, nullptr, zrtest::recordProgress, &loading), 0);
    EXPECT_EQ(back.firstZ, data.firstZ);
    EXPECT_EQ(back.layerThickness, data.layerThickness);
    EXPECT_EQ(back.layers, data.layers);
    EXPECT_EQ(back.filePath, path);
    // The file holds no count of layers, so only the final value of the loading progress is
    // pinned.
    ASSERT_FALSE(loading.values.empty());
    EXPECT_EQ(loading.values.back(), 100);
}

TEST(SlcParser, MatrixMovesPointsAndMayTurnTheStack)
{
    zrtest::TempDir dir;
    std::string path = dir.file("part.slc");
    slc_data_t data = sample();
    // Mirrors Z, lifts by 3, turns XY a quarter and shifts it; the w row is
    // not used.
    Matrix4 mat(0, -1, 0, 10, 1, 0, 0, 20, 0, 0, -1, 3, 7, 7, 7, 7);
    ASSERT_EQ(save(path, data, mat), 0);
    std::string bytes = readFile(path);
    // The old end height, 0.05 + 3 * 0.1 = 0.35, becomes the new bottom: -0.35 + 3 = 2.65. The old
    // bottom lands at 2.95, which is the new end. The thickness stays positive although Z is
    // mirrored.
    float top = -(0.05f + 3.0f * 0.1f) + 3.0f;
    EXPECT_EQ(at<float>(bytes, 292), top);
    EXPECT_EQ(at<float>(bytes, 296), 0.1f);

    slc_data_t back;
    ASSERT_EQ(load(back, path), 0);
    EXPECT_EQ(back.firstZ, top);
    ASSERT_EQ(back.layers.size(), 3u);
    EXPECT_TRUE(back.layers[0].empty()) << "the top layer comes first";
    ASSERT_EQ(back.layers[2].size(), 2u);
    const slc_contour_t& square = data.layers[0][0];
    ASSERT_EQ(back.layers[2][0].size(), square.size());
    for (size_t i = 0; i < square.size(); ++i) {
        // The first layer of the sample is now the last. A point (4, 1) would become (10 - 1, 20 +
        // 4) = (9, 24).
        EXPECT_EQ(back.layers[2][0][i], Vector2(10 - square[i].y, 20 + square[i].x)) << "point order is kept";
    }
    // Heights step up from the new bottom.
    EXPECT_EQ(at<float>(bytes, 308), top);
    // The empty layer now comes first and takes only 8 bytes, so the second height stands at 308 +
    // 8 = 316.
    EXPECT_EQ(at<float>(bytes, 316), top + 0.1f);
}

TEST(SlcParser, InchFilesAreReadInMillimetres)
{
    zrtest::TempDir dir;
    std::string path = dir.file("inch.slc");
    slc_layer_t layer = {{{1, 2}, {0.5f, 0.25f}}};
    writeFile(path, SlcBytes("-SLCVER 2.0 -UNIT INCH -TYPE PART").table(0.1f, 0.004f).layer(0.1f, layer).end().str());
    slc_data_t data;
    ASSERT_EQ(load(data, path), 0);
    // Heights, thickness and points are all scaled by 25.4; leaving one out would give a part of
    // the wrong proportions.
    EXPECT_EQ(data.firstZ, 0.1f * 25.4f);
    EXPECT_EQ(data.layerThickness, 0.004f * 25.4f);
    EXPECT_NEAR(data.layerThickness, 0.1016f, 1e-7f);
    ASSERT_EQ(data.layers.size(), 1u);
    EXPECT_EQ(data.layers[0][0], (slc_contour_t{{25.4f, 50.8f}, {12.7f, 6.35f}}));

    // Without a unit the file is in millimetres, as the engine prints it.
    writeFile(path, SlcBytes("-SLCVER 2.0 -TYPE PART").table(0.1f, 0.004f).layer(0.1f, layer).end().str());
    slc_data_t plain;
    ASSERT_EQ(load(plain, path), 0);
    EXPECT_EQ(plain.firstZ, 0.1f);
    EXPECT_EQ(plain.layerThickness, 0.004f);
    EXPECT_EQ(plain.layers[0][0], layer[0]);
}

TEST(SlcParser, RefusedFilesGiveTheirCodes)
{
    zrtest::TempDir dir;
    std::string path = dir.file("bad.slc");
    slc_layer_t layer = {{{1, 2}, {3, 4}, {5, 6}}};
    // 20 + 2100 characters stand before the header that SlcBytes adds, so the first terminator
    // lies beyond the 2048 bytes searched.
    std::string longHeader = "-SLCVER 2.0 -UNIT MM" + std::string(2100, ' ');
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    // Code 0 marks files that must load; -2 is for the header, -3 for the sample table, -4 for
    // gaps and -5 for unusable values. NaN needs cases of its own because ordered comparisons with
    // it are false, so a plain "greater than the limit" test would let it pass. The inch point,
    // 5e4, is under a million as written but becomes 1.27e6 after conversion, so the limit applies
    // to millimetres.
    const Case cases[] = {
        {"support parts", SlcBytes("-SLCVER 2.0 -UNIT MM -TYPE SUPPORT").table(0, 1).layer(0, layer).end().str(), 0},
        {"other keywords", SlcBytes("-SLCVER 2.0 -PACKAGE x -EXTENTS 1,2 -UNIT MM").table(0, 1).end().str(), 0},
        {"unit in lower case", SlcBytes("-SLCVER 2.0 -UNIT mm -TYPE PART").table(0, 1).end().str(), -2},
        {"other version", SlcBytes("-SLCVER 1.0 -UNIT MM").table(0, 1).end().str(), -2},
        {"other type", SlcBytes("-SLCVER 2.0 -TYPE BUILD").table(0, 1).end().str(), -2},
        {"one token", SlcBytes("-SLCVER").table(0, 1).end().str(), -2},
        {"no terminator in 2048 bytes", longHeader + SlcBytes().table(0, 1).end().str(), -2},
        {"two sample table entries", SlcBytes().table(0, 1, 2).end().str(), -3},
        {"line width compensation", SlcBytes().table(0, 1, 1, 0.05f).layer(0, layer).end().str(), -3},
        {"line width compensation that is no number", SlcBytes().table(0, 1, 1, NAN).end().str(), -3},
        {"a contour with a gap", SlcBytes().table(0, 1).layer(0, layer, 1).end().str(), -4},
        {"layers of no thickness", SlcBytes().table(0, 0).layer(0, layer).end().str(), -5},
        {"a negative layer thickness", SlcBytes().table(0, -0.1f).layer(0, layer).end().str(), -5},
        {"a thickness that is no number", SlcBytes().table(0, NAN).layer(0, layer).end().str(), -5},
        {"a first height that is no number", SlcBytes().table(INFINITY, 0.1f).layer(0, layer).end().str(), -5},
        {"a contour without points", SlcBytes().table(0, 1).layer(0, {layer[0], {}}).end().str(), -5},
        {"a point that is no number", SlcBytes().table(0, 1).layer(0, {{{1, 2}, {NAN, 4}, {5, 6}}}).end().str(), -5},
        {"an infinite point", SlcBytes().table(0, 1).layer(0, {{{1, 2}, {3, -INFINITY}, {5, 6}}}).end().str(), -5},
        {"a point beyond a million millimetres",
         SlcBytes().table(0, 1).layer(0, {{{1, 2}, {3, 4}, {1.5e6f, 6}}}).end().str(), -5},
        {"an inch point that lies beyond a million millimetres",
         SlcBytes("-SLCVER 2.0 -UNIT INCH").table(0, 1).layer(0, {{{1, 2}, {3, 4}, {5e4f, 6}}}).end().str(), -5},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        slc_data_t data;
        EXPECT_EQ(load(data, path), c.code) << c.what;
    }
    std::string printed;
    slc_data_t data;
    EXPECT_EQ(load(data, dir.file("missing.slc"), &printed), -1);
    EXPECT_EQ(printed, "Fail To Open slc File(" + dir.file("missing.slc") + ")!\n");
    EXPECT_EQ(save(dir.file("no/folder/x.slc"), data, Matrix4::identity, &printed), -1);
    // The string holds only the second message, so quietly replaces earlier text and does not
    // append.
    EXPECT_EQ(printed, "Fail To Open slc File(" + dir.file("no/folder/x.slc") + ")!\n");
}

TEST(SlcParser, ShortFilesThrowBeforeAllocating)
{
    zrtest::TempDir dir;
    std::string path = dir.file("short.slc");
    slc_layer_t layer = {{{1, 2}, {3, 4}, {5, 6}}};
    std::string good = SlcBytes().table(0, 1).layer(0, layer).layer(1, layer).end(2).str();
    std::vector<std::string> cuts;
    // Cuts at every length from 0 to one byte short. Some fall exactly after a whole layer, as at
    // 308 + 40 = 348, where only the absent end mark tells that the file is short.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        cuts.push_back(good.substr(0, cut));
    }
    quietly(nullptr, [&] {
        zrtest::forEachCopyFile(cuts, dir.file("cut"), "slc", [&](const std::string& cutPath) {
            slc_data_t data;
            EXPECT_THROW(SlcParser().loadSlc(data, cutPath, nullptr, nullptr), std::ios_base::failure) << cutPath;
        });
        return 0;
    });
    // Counts no file could hold are refused at once.
    for (const std::string& bytes : {SlcBytes().table(0, 1).put(0.0f).put(0xFFFFFFF0u).str(),
                                     SlcBytes().table(0, 1).put(0.0f).put(1u).put(0xFFFFFFF0u).put(0u).str()}) {
        // The zero bytes give the reader something to go on with after the count, so the refusal
        // must come from weighing the count against what is left. 0xFFFFFFF0 is used since
        // 0xFFFFFFFF would be the end mark.
        writeFile(path, bytes + std::string(64, '\0'));
        slc_data_t data;
        EXPECT_THROW(load(data, path), std::ios_base::failure);
    }
    // The stream-level reader checks the same way.
    std::istringstream in(SlcBytes().table(0, 1).put(0.0f).put(1000u).str().substr(308));
    // The stream starts at the layer itself, with header and table cut off: a height and a count
    // of 1000 contours, then nothing.
    slc_layer_t contours;
    bool end = false;
    EXPECT_THROW(SlcParser::readLayer(in, contours, true, end), std::ios_base::failure);
}

TEST(SlcParser, RefusedWritesThrowAndKeepTheEarlierFile)
{
    zrtest::TempDir dir;
    std::string target = dir.file("part.slc");
    writeFile(target, "the earlier part");
    slc_data_t data;
    data.layerThickness = 0.05f;
    // 200 layers of 96 bytes make about 19 kB, well past the limit of 4096 set below, so the save
    // fails partway.
    for (int i = 0; i < 200; ++i) {
        data.layers.push_back(zrtest::twoLayers()[0]);
    }
    {
        zrtest::FileSizeLimit limit(4096);
        EXPECT_THROW(save(target, data), std::ios_base::failure);
    }
    EXPECT_EQ(readFile(target), "the earlier part");
    // The listing shows that the failed save left no temporary beside the earlier file.
    EXPECT_EQ(zrtest::listFolder(dir.path()), "part.slc\n");
}
