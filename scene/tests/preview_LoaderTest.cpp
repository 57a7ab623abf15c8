// Preview files into preview models: the loaders, and the model manager's
// choice of loader by extension.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelLoader.h"
#include "ModelManagerImpl.h"
#include "graph/GcodeModel.h"
#include "graph/SvgModel.h"
#include "preview_Fixtures.h"

using graph::CalConsumeType;
using graph::GcodeId;
using graph::GcodeModel;
using graph::ModelLoader;
using graph::SvgModel;
using previewtest::Progress;
using toolpathtest::writeFile;

namespace {

// Frees whatever a handle holds.
void release(GcodeId& id)
{
    // The handle holds an untyped pointer, so its type has to select the class to delete; deleting
    // through the wrong one is undefined. Type 1 is a sliced file, and G-code and x3g both arrive
    // as GcodeModel. A null pointer is harmless here, so this may also run after a failed load.
    if (id.type == 1) {
        delete static_cast<SvgModel*>(id.model);
    } else {
        delete static_cast<GcodeModel*>(id.model);
    }
    // Resetting the handle leaves no dangling pointer behind, and a second release does nothing.
    id = GcodeId();
}

// The outcome of one load. The caller owns the model in id and has to release it; the -1 differs
// from the result codes the cases expect.
struct Loaded {
    int result = -1;
    std::string printed;
    GcodeId id;
};

// Runs one load through a manager of its own, which is gone when the function returns, while the
// model lives on in the handle. An empty name and no progress stand for a caller that gives
// neither.
Loaded loadGcode(const std::string& path, const std::string& name = std::string(), Progress* progress = nullptr)
{
    graph::ModelManagerImpl manager;
    Loaded l;
    // The handle starts with a recognisable address and the type 7, so a load that fails shows
    // whether it touched either of them.
    int sentinel = 0;
    l.id.model = &sentinel;
    l.id.type = 7;
    // The manager reports failures on stdout. The text is captured for the duration of the load so
    // that a case can compare it.
    testing::internal::CaptureStdout();
    l.result = manager.loadGcode(l.id, QString::fromStdString(path), QString::fromStdString(name),
                                 progress ? &Progress::record : nullptr, progress);
    l.printed = testing::internal::GetCapturedStdout();
    // An unchanged pointer means that the load delivered no model, and then the type must be
    // unchanged too.
    if (l.id.model == &sentinel) {
        EXPECT_EQ(l.id.type, 7u) << "a failed load left the handle half written";
        // The handle still points at the local variable. Clearing it keeps a later release from
        // deleting that address.
        l.id = GcodeId();
    }
    return l;
}

// The first point feeds no filament and sets the start. The other two run the last axis to -96 and
// then -192 steps, with negative meaning fed filament, which makes the 192 steps the x3g loader
// case counts on.
std::string x3gMoves()
{
    previewtest::X3g f;
    f.point(0, 0, 80, 0).point(941, 0, 80, -96).point(941, 941, 80, -192);
    return f.bytes();
}

// The extension decides, whatever its case, and the contents do not: valid moves in a .txt file
// are refused.
TEST(PreviewLoadGcode, ExtensionChoosesTheLoaderAndKind)
{
    const struct {
        const char* file;
        std::string bytes;
        // 0 is a loaded model, 1 a known extension whose contents could not be loaded and 4 an
        // extension that no loader takes.
        int result;
        // Matches the type in the handle, 1 for a sliced file and 0 for the others. It is read
        // only for rows that load.
        unsigned kind;
        const char* printed; // %s is the path
    } cases[] = {
        {"part.GX", previewtest::gx(previewtest::moves(), 60, 1, 0), 0, 0, ""},
        {"a.gcode", previewtest::moves(), 0, 0, ""},
        {"a.g", previewtest::moves(), 0, 0, ""},
        {"a.svgx", previewtest::svgx(2), 0, 1, ""},
        {"a.SVGX", previewtest::svgx(1), 0, 1, ""},
        {"a.x3g", x3gMoves(), 0, 0, ""},
        {"a.txt", previewtest::moves(), 4, 0, "Unknown File Type(txt)\n"},
        {"noext", previewtest::moves(), 4, 0, "Unknown File Type()\n"},
        {"empty.gcode", "", 1, 0, "Fail To Load Gcode Model(%s)!\n"},
        {"junk.svgx", "not a sliced file", 1, 0, "Fail To Load Svg Model(%s)!\n"},
        {"bad.x3g", std::string(1, char(138)), 1, 0, "Fail To Load X3G Model(%s)!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeFile(c.file, c.bytes);
        Loaded l = loadGcode(path);
        EXPECT_EQ(l.result, c.result);
        std::string want = c.printed;
        const size_t at = want.find("%s");
        if (at != std::string::npos) {
            want.replace(at, 2, path);
        }
        if (!want.empty()) {
            // The message is searched for within the output, so other text on stdout does not fail
            // the row.
            EXPECT_NE(l.printed.find(want), std::string::npos) << l.printed;
        }
        if (c.result == 0) {
            // This has to stop the case, since the model is used through a cast just below.
            ASSERT_NE(l.id.model, nullptr);
            EXPECT_EQ(l.id.type, c.kind);
            // The shown name is the path when no name is given.
            const std::string shown = c.kind == 1 ? static_cast<SvgModel*>(l.id.model)->getName()
                                                  : static_cast<GcodeModel*>(l.id.model)->getName();
            EXPECT_EQ(shown, path);
        } else {
            EXPECT_EQ(l.id.model, nullptr);
        }
        release(l.id);
    }
}

// The given name replaces only what is shown. The sliced file's model still knows its path, and
// the long dash checks that the name survives the way through QString.
TEST(PreviewLoadGcode, GivenNameBecomesTheShownName)
{
    const std::string svgx = writeFile("named.svgx", previewtest::svgx(1));
    Loaded l = loadGcode(svgx, "Fall 12 — Oberkiefer");
    ASSERT_EQ(l.result, 0);
    auto* model = static_cast<SvgModel*>(l.id.model);
    EXPECT_EQ(model->getName(), "Fall 12 — Oberkiefer");
    EXPECT_EQ(model->getFileName(), svgx);
    // The handle is reused for the next load, so the first model has to be freed before it is
    // overwritten.
    release(l.id);

    l = loadGcode(writeFile("named.gcode", previewtest::moves()), "Bridge");
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(static_cast<GcodeModel*>(l.id.model)->getName(), "Bridge");
    release(l.id);
}

TEST(PreviewSvgLoader, ReportsSixtyAfterParsingAndHundredAtTheEnd)
{
    // A file without layers still loads and reports to the end. 130 layers are more than there are
    // percentages, so a report for every layer could not rise each time.
    for (int layers : {0, 1, 3, 130}) {
        SCOPED_TRACE(layers);
        Progress progress;
        const std::string path = writeFile("progress.svgx", previewtest::svgx(layers));
        std::unique_ptr<SvgModel> model(ModelLoader::getSvgModel(path, &Progress::record, &progress));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getLayerCount(), size_t(layers));
        const std::vector<int>& r = progress.reports;
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back(), 100);
        // The end is reported exactly once, so a caller may treat 100 as the signal that loading
        // is done.
        EXPECT_EQ(std::count(r.begin(), r.end(), 100), 1);
        // Parsing (below 60) comes wholly before the 60, building after it.
        const auto sixty = std::find(r.begin(), r.end(), 60);
        ASSERT_NE(sixty, r.end());
        EXPECT_TRUE(std::all_of(r.begin(), sixty, [](int p) { return p < 60; }));
        // Equal neighbours pass, so a percentage may be repeated but must not fall back.
        EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    }
}

// Sliced files can be loaded without any progress reporting. The layer count shows that the file
// is still read through.
TEST(PreviewSvgLoader, NoCallbackIsAllowed)
{
    std::unique_ptr<SvgModel> model(
        ModelLoader::getSvgModel(writeFile("quiet.svgx", previewtest::svgx(2)), nullptr, nullptr));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getLayerCount(), 2u);
}

// The header says an hour and 1.5 m / 0.5 m; the moves use 2 mm of the first
// tool's filament in a few seconds.
TEST(PreviewGcodeLoader, ConsumeTypeChoosesHeaderOrMoves)
{
    // The same bytes are written under both extensions, so a difference between the rows can come
    // only from the extension or the type.
    const std::string bytes = previewtest::gx(previewtest::moves(), 3600, 1500, 500);
    const std::string gxPath = writeFile("consume.gx", bytes);
    const std::string gcodePath = writeFile("consume.gcode", bytes);
    // Types 0 and 2 take the header of a .gx file. Type 2 on a .gcode file goes by the moves, and
    // so do types 1 and 5 whatever the extension.
    const struct {
        const std::string& path;
        int type;
        bool fromHeader;
    } cases[] = {
        {gxPath, 0, true},     {gxPath, 2, true},      {gcodePath, 2, false},
        {gxPath, 1, false},    {gxPath, 5, false},     {gcodePath, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " type " + std::to_string(c.type));
        std::unique_ptr<GcodeModel> model(
            ModelLoader::getGcodeModel(c.path, nullptr, nullptr, static_cast<CalConsumeType>(c.type)));
        ASSERT_NE(model, nullptr);
        if (c.fromHeader) {
            // Times are in minutes and filament in metres, so 3600 s reads as 60 and 1500 mm as
            // 1.5. The file's first tool answers to EXTRUDER_SECOND and its second tool to
            // EXTRUDER_FIRST.
            EXPECT_FLOAT_EQ(model->getTimeConsume(), 60.0f);
            EXPECT_FLOAT_EQ(model->getExtrusionConsume(graph::EXTRUDER_SECOND), 1.5f);
            EXPECT_FLOAT_EQ(model->getExtrusionConsume(graph::EXTRUDER_FIRST), 0.5f);
        } else {
            // F1200 is 20 mm/s, so the 20 mm of extruding moves take about a second. The bounds
            // check the unit and the source but leave the exact figure open.
            EXPECT_GT(model->getTimeConsume(), 0.0f);
            EXPECT_LT(model->getTimeConsume(), 1.0f);
            EXPECT_FLOAT_EQ(model->getExtrusionConsume(graph::EXTRUDER_SECOND), 0.002f);
            EXPECT_FLOAT_EQ(model->getExtrusionConsume(graph::EXTRUDER_FIRST), 0.0f);
        }
    }

    // Taking the header of a file that has none gives nothing.
    std::unique_ptr<GcodeModel> plain(ModelLoader::getGcodeModel(
        writeFile("plain.gcode", previewtest::moves()), nullptr, nullptr, graph::CAL_CONSUME_HEADER));
    ASSERT_NE(plain, nullptr);
    // The header type does not fall back to the moves, although this file has moves that could be
    // computed.
    EXPECT_EQ(plain->getTimeConsume(), 0.0f);
    EXPECT_EQ(plain->getExtrusionConsume(graph::EXTRUDER_SECOND), 0.0f);
}

TEST(PreviewGcodeLoader, PrintRangeGivesTheBox)
{
    std::unique_ptr<GcodeModel> ranged(ModelLoader::getGcodeModel(
        writeFile("range.gcode", "M118 X100 Y80 Z150\n" + previewtest::moves()), nullptr, nullptr,
        graph::CAL_CONSUME_COMPUTE));
    ASSERT_NE(ranged, nullptr);
    const zrmesh::AABB& box = ranged->getAABB();
    // X and Y of the range are half widths around the origin, so X100 gives -100 to 100, while Z
    // starts at 0 and goes up to 150. The moves stay within 10 mm, so the box cannot come from
    // them.
    EXPECT_FLOAT_EQ(box.min.x, -100.0f);
    EXPECT_FLOAT_EQ(box.min.y, -80.0f);
    EXPECT_FLOAT_EQ(box.min.z, 0.0f);
    EXPECT_FLOAT_EQ(box.max.x, 100.0f);
    EXPECT_FLOAT_EQ(box.max.y, 80.0f);
    EXPECT_FLOAT_EQ(box.max.z, 150.0f);

    // Without a range the box holds the ends of the paths: (10, 0) and
    // (10, 10) at z 0.2.
    std::unique_ptr<GcodeModel> plain(ModelLoader::getGcodeModel(
        writeFile("norange.gcode", previewtest::moves()), nullptr, nullptr, graph::CAL_CONSUME_COMPUTE));
    ASSERT_NE(plain, nullptr);
    const zrmesh::AABB& paths = plain->getAABB();
    // The start at x = 0 is not the end of a path, so the box has no width in x.
    EXPECT_FLOAT_EQ(paths.min.x, 10.0f);
    EXPECT_FLOAT_EQ(paths.max.x, 10.0f);
    EXPECT_FLOAT_EQ(paths.min.y, 0.0f);
    EXPECT_FLOAT_EQ(paths.max.y, 10.0f);
    EXPECT_FLOAT_EQ(paths.max.z, 0.2f);
}

TEST(PreviewX3gLoader, ComputesTimeAndMaterialFromTheMoves)
{
    Progress progress;
    std::unique_ptr<GcodeModel> model(
        ModelLoader::getX3GModel(writeFile("moves.x3g", x3gMoves()), &Progress::record, &progress));
    ASSERT_NE(model, nullptr);
    // The stream holds nothing but points, with no totals to read, so both figures have to come
    // from the moves.
    EXPECT_GT(model->getTimeConsume(), 0.0f);
    // 192 steps at 96.2752 steps per mm.
    EXPECT_NEAR(model->getExtrusionConsume(graph::EXTRUDER_SECOND), 192 / 96.2752 * 0.001, 1e-6);
    EXPECT_FALSE(progress.reports.empty());
}

} // namespace

namespace {

// The -1 values are marks: no estimate is negative, so a -1 left after a call shows an output that
// was not written.
struct Estimate {
    int result = -1;
    std::string printed;
    float time = -1.0f, first = -1.0f, second = -1.0f;
};

// Here first and second are the file's tools in order. The filament of the first tool, which the
// model keeps under EXTRUDER_SECOND, comes back in first.
Estimate printTimeAndMaterial(const std::string& path)
{
    graph::ModelManagerImpl manager;
    Estimate e;
    testing::internal::CaptureStdout();
    e.result = manager.getPrintTimeAndMaterial(QString::fromStdString(path), e.time, e.first, e.second);
    e.printed = testing::internal::GetCapturedStdout();
    return e;
}

TEST(PreviewPrintTimeAndMaterial, ComputedFromTheMovesOfAGcodeFile)
{
    // The loader is told to compute from the moves, which gives the time that every file below has
    // to match.
    std::unique_ptr<GcodeModel> reference(ModelLoader::getGcodeModel(
        writeFile("ref.gcode", previewtest::moves()), nullptr, nullptr, graph::CAL_CONSUME_COMPUTE));
    ASSERT_NE(reference, nullptr);
    // Even a gx file's header is passed over.
    for (const std::string& path :
         {writeFile("time.gcode", previewtest::moves()), writeFile("time.g", previewtest::moves()),
          writeFile("time.GX", previewtest::gx(previewtest::moves(), 3600, 1500, 500))}) {
        SCOPED_TRACE(path);
        // Had the gx header been used, its 3600 s and 1500 mm would give 60 and 1.5 in place of
        // the values expected here.
        Estimate e = printTimeAndMaterial(path);
        EXPECT_EQ(e.result, 0);
        EXPECT_FLOAT_EQ(e.time, reference->getTimeConsume());
        EXPECT_FLOAT_EQ(e.first, 0.002f);
        EXPECT_FLOAT_EQ(e.second, 0.0f);
    }
}

// Estimates are made for G-code files only. Sliced and x3g files load as previews elsewhere but
// get code 4 here, the same as an unknown extension.
TEST(PreviewPrintTimeAndMaterial, FailuresLeaveTheOutputs)
{
    // The path is kept because the expected message has to contain it as well.
    const std::string empty = writeFile("none.gcode", "");
    const struct {
        std::string path;
        int result;
        std::string printed;
    } cases[] = {
        {empty, 1, "Fail To Load Model(" + empty + ")!\n"},
        {writeFile("sliced.svgx", previewtest::svgx(1)), 4, "Unknown File Type(svgx)\n"},
        {writeFile("moves.x3g", x3gMoves()), 4, "Unknown File Type(x3g)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Estimate e = printTimeAndMaterial(c.path);
        EXPECT_EQ(e.result, c.result);
        EXPECT_NE(e.printed.find(c.printed), std::string::npos) << e.printed;
        // A failed call must not write even a zero, since a caller could take that for a real
        // estimate.
        EXPECT_EQ(e.time, -1.0f);
        EXPECT_EQ(e.first, -1.0f);
        EXPECT_EQ(e.second, -1.0f);
    }
}

} // namespace
