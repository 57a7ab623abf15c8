/*
 * Checks the SVG writer on slice data built in memory, with no mesh sliced. Most tests pass a
 * slice_data_t to svg_of, parse the returned text as XML and compare attributes and path rings
 * with the polygons that went in; the raw text is examined where parsing would hide a difference,
 * as in line breaks. Polygons and layer heights go in as micrometres, while the file gives path
 * coordinates in mm, perimeters in cm, areas in cm² and volume in cm³. The locale and the thread
 * limit are process-wide, so the tests that change them also set them back.
 */
#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "svg_fixture.h"
#include "test_dir.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export_svg.h"
#include "zrmesh/Parallel.h"

namespace zrslicer {
namespace {

using namespace shapes;
using namespace layers;

double num(const QDomElement& e, const char* name) {
  bool ok = false;
  const double v = e.attribute(name).toDouble(&ok);
  EXPECT_TRUE(ok) << name << "=\"" << e.attribute(name).toStdString() << "\"";
  return v;
}

// A missing attribute reads as an empty string, just like an empty one.
std::string str(const QDomElement& e, const char* name) { return e.attribute(name).toStdString(); }

// A decimal comma in every locale the program could pick up.
class CommaLocale {
 public:
  // std::locale::global returns the locale it replaces, which is kept for the destructor. The new
  // locale takes ownership of the Comma facet, so nothing here deletes it.
  CommaLocale() : m_previous(std::locale::global(std::locale(std::locale::classic(), new Comma))) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  // The standard library gets its saved locale back; Qt's default becomes the C locale. Output
  // formatted after this point has decimal points again.
  ~CommaLocale() {
    std::locale::global(m_previous);
    QLocale::setDefault(QLocale::c());
  }

 private:
  // With this facet a stream prints 1234567.5 as 1.234.567,5. Grouping touches integers too, so a
  // count of 1000 would come out as 1.000.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // A string of one character with the value 3, meaning groups of three digits; the last group
    // size repeats.
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale m_previous;
};

TEST(SvgExport, HeaderHoldsThePrintParameters) {
  slice_data_t data;
  slicer_config_t& c = data.config;
  c.layerHeight = 0.05f;
  // 0.85f and 0.05f are not exact: widened to double they differ from 0.85 and 0.05 by more than
  // EXPECT_DOUBLE_EQ allows. The comparisons below hold only if the file carries the short decimal
  // form.
  c.dlpBaseParam.lightIntensityRatio = 0.85f;
  c.dlpBaseParam.printMode = 1;
  c.dlpBaseParam.attachLayerCnt = 3;
  c.dlpBaseParam.gradualTimeLayerCnt = 6;
  c.dlpBaseParam.attachTime = 12.5f;
  c.dlpBaseParam.baseTime = 2.25f;
  c.poly2img.adjustX = 99.5f;
  c.poly2img.adjustY = 100.25f;
  // One 20 mm × 10 mm raft layer of 0.1 mm, one model layer of 0.05 mm
  // inside it.
  data.raftLayers = {layer(100, {volume(volume_type_t::raft, {part({rect(-12000, -4000, 8000, 6000)})})})};
  data.layers = {model_layer(50, {rect(-2000, -1000, 2000, 1000)})};

  // The file gives its time in whole seconds, so the window is widened by a second at each end.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  std::string text;
  {
    // The block limits the comma locale to the writing; it is undone before the text is parsed.
    CommaLocale comma;
    text = svg_of(data, "Dental Model Resin 2");
  }
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);

  // rfind with position 0 can match at the very start alone, so this tests a prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n", 0), 0u);
  const QDomDocument doc = parse_svg(text);
  const QDomElement root = doc.documentElement();
  EXPECT_EQ(root.tagName(), "svg");
  EXPECT_EQ(root.namespaceURI(), "http://www.w3.org/2000/svg");
  EXPECT_EQ(str(root, "version"), "1.1");
  // Both namespace declarations, as plain attributes.
  QDomDocument plain;
  // The false turns namespace processing off, which makes the parser report xmlns and xmlns:svg
  // like other attributes.
  ASSERT_TRUE(plain.setContent(QByteArray::fromStdString(text), false));
  EXPECT_EQ(str(plain.documentElement(), "xmlns:svg"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(str(plain.documentElement(), "xmlns"), "http://www.w3.org/2000/svg");

  // Asking for the first child without a name also checks that printparams comes before the
  // groups.
  const QDomElement params = root.firstChildElement();
  ASSERT_EQ(params.tagName(), "printparams");
  EXPECT_EQ(str(params, "materialname"), "Dental Model Resin 2");
  EXPECT_DOUBLE_EQ(num(params, "layerheight"), 0.05);
  // 0.1 mm × 200 mm² + 0.05 mm × 8 mm² = 20.4 mm³.
  EXPECT_NEAR(num(params, "volume"), 0.0204, 1e-6);
  EXPECT_EQ(str(params, "layercount"), "2");
  EXPECT_DOUBLE_EQ(num(params, "lightintensity"), 0.85);
  EXPECT_EQ(str(params, "printmode"), "1");
  const QDateTime sliced = QDateTime::fromString(params.attribute("slicetime"), "yyyy-MM-dd HH:mm:ss");
  EXPECT_TRUE(sliced.isValid()) << str(params, "slicetime");
  // The milliseconds are taken off the lower bound because the file has none: 12:00:00.700 becomes
  // 12:00:00.000.
  EXPECT_TRUE(sliced >= before.addMSecs(-before.time().msec()) && sliced <= after) << str(params, "slicetime");

  const QDomElement time = params.firstChildElement("projectiontime");
  EXPECT_EQ(str(time, "attachlayer"), "3");
  EXPECT_EQ(str(time, "buildinlayer"), "6");
  EXPECT_DOUBLE_EQ(num(time, "attachtime"), 12.5);
  EXPECT_DOUBLE_EQ(num(time, "basetime"), 2.25);
  const QDomElement adjust = params.firstChildElement("projectionadjust");
  EXPECT_DOUBLE_EQ(num(adjust, "x"), 99.5);
  EXPECT_DOUBLE_EQ(num(adjust, "y"), 100.25);
  const QDomElement range = params.firstChildElement("printrange");
  // The raft rectangle sets the range in x and y, as the model lies inside it. The top is the sum
  // of both layers, 0.1 + 0.05 = 0.15 mm.
  EXPECT_DOUBLE_EQ(num(range, "minx"), -12);
  EXPECT_DOUBLE_EQ(num(range, "miny"), -4);
  EXPECT_DOUBLE_EQ(num(range, "minz"), 0);
  EXPECT_DOUBLE_EQ(num(range, "maxx"), 8);
  EXPECT_DOUBLE_EQ(num(range, "maxy"), 6);
  EXPECT_NEAR(num(range, "maxz"), 0.15, 1e-6);
  // The three elements read above, and no further child.
  EXPECT_EQ(params.childNodes().count(), 3);

  const QDomElement background = params.nextSiblingElement();
  EXPECT_EQ(background.tagName(), "g");
  EXPECT_EQ(str(background, "id"), "background");
  EXPECT_FALSE(background.hasChildNodes());
  // The background, the raft layer and the model layer.
  EXPECT_EQ(children(root, "g").size(), 3u);
}

// Two raft layers and three model layers are kept, numbered through from layer-0 to layer-4. The
// four layers above still have a general volume, but one without parts, so it is the parts that
// decide.
TEST(SvgExport, RaftLayersComeFirstAndSupportsAboveTheModelAreDropped) {
  slice_data_t data;
  data.config.dlpBaseParam.color = "white";
  const Polygons raftPiece = {centred(30000)};
  // The hole takes 16 mm² from the area of 100 mm² but adds its own 16 mm to the perimeter of 40
  // mm.
  const Polygons holed = {centred(10000), hole(4000)};
  const Polygons post = {square(20000, 0, 1000)};
  for (int i = 0; i < 2; ++i)
    data.raftLayers.push_back(layer(100, {volume(volume_type_t::raft, {part(raftPiece)})}));
  for (int i = 0; i < 3; ++i)
    data.layers.push_back(layer(50, {volume(volume_type_t::general, {part(holed)}),
                                     volume(volume_type_t::postSupport, {part(post)})}));
  // The post-support column runs on above the model.
  for (int i = 0; i < 4; ++i)
    data.layers.push_back(
        layer(50, {volume(volume_type_t::general), volume(volume_type_t::postSupport, {part(post)})}));

  const QDomDocument doc = parse_svg(svg_of(data));
  const QDomElement root = doc.documentElement();
  EXPECT_EQ(str(root.firstChildElement("printparams"), "layercount"), "5");
  std::vector<QDomElement> groups = children(root, "g");
  ASSERT_EQ(groups.size(), 6u);
  groups.erase(groups.begin());  // the background
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(i);
    const QDomElement& g = groups[i];
    EXPECT_EQ(str(g, "id"), "layer-" + std::to_string(i));
    const std::vector<QDomElement> paths = children(g, "path");
    for (const QDomElement& p : paths) {
      EXPECT_EQ(str(p, "style"), "fill:white");
      EXPECT_EQ(str(p, "fill-rule"), "evenodd");
    }
    std::vector<svg_ring_t> rings;
    if (i < 2) {
      EXPECT_FLOAT_EQ(float(num(g, "area")), 9.f);
      EXPECT_FLOAT_EQ(float(num(g, "perimeter")), 12.f);
      ASSERT_EQ(paths.size(), 1u);
      ASSERT_TRUE(parse_path(str(paths[0], "d"), rings)) << str(paths[0], "d");
      ASSERT_EQ(rings.size(), 1u);
      EXPECT_TRUE(same_ring(rings[0], raftPiece[0]));
    } else {
      // 84 + 1 mm², 56 + 4 mm around.
      EXPECT_FLOAT_EQ(float(num(g, "area")), 0.85f);
      EXPECT_FLOAT_EQ(float(num(g, "perimeter")), 6.f);
      // The paths follow the order of the volumes: the model first, then the support.
      ASSERT_EQ(paths.size(), 2u);
      ASSERT_TRUE(parse_path(str(paths[0], "d"), rings)) << str(paths[0], "d");
      ASSERT_EQ(rings.size(), 2u);
      EXPECT_TRUE(same_ring(rings[0], holed[0]));
      EXPECT_TRUE(same_ring(rings[1], holed[1]));
      // rings still holds the two rings of the first path, so the count of one below relies on
      // parse_path replacing the contents.
      ASSERT_TRUE(parse_path(str(paths[1], "d"), rings));
      ASSERT_EQ(rings.size(), 1u);
      EXPECT_TRUE(same_ring(rings[0], post[0]));
    }
  }
}

// Under the even-odd rule one path with all rings would fill the same area, so the picture could
// not show a wrong split. The test therefore compares the number of paths and the rings in each.
TEST(SvgExport, OnePathPerConnectedPart) {
  struct Case {
    const char* what;
    Polygons outline;
    std::vector<Polygons> parts;  // expected, in file order
  };
  const Path outer = centred(20000), gap = hole(10000), island = centred(4000);
  const Path left = square(-9000, 0, 3000), right = square(6000, 0, 3000);
  const Case cases[] = {
      {"square with a hole", {outer, gap}, {{outer, gap}}},
      {"two squares", {left, right}, {{left}, {right}}},
      // The island inside the hole is its own part, written first.
      {"island in a hole", {outer, gap, island}, {{island}, {outer, gap}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slice_data_t data;
    data.layers = {model_layer(50, c.outline)};
    const QDomDocument doc = parse_svg(svg_of(data));
    const std::vector<QDomElement> groups = children(doc.documentElement(), "g");
    ASSERT_EQ(groups.size(), 2u);
    const std::vector<QDomElement> paths = children(groups[1], "path");
    // Must stop the test on a mismatch, because the loop uses k to index the expected parts as
    // well.
    ASSERT_EQ(paths.size(), c.parts.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
      std::vector<svg_ring_t> rings;
      ASSERT_TRUE(parse_path(str(paths[k], "d"), rings)) << str(paths[k], "d");
      ASSERT_EQ(rings.size(), c.parts[k].size());
      for (std::size_t r = 0; r < rings.size(); ++r) EXPECT_TRUE(same_ring(rings[r], c.parts[k][r])) << k << " " << r;
      EXPECT_EQ(str(paths[k], "style"), "fill:red");
    }
  }
}

TEST(SvgExport, EmptyRunsAndEmptyLayers) {
  slice_data_t none;
  std::string text = svg_of(none);
  QDomDocument doc = parse_svg(text);
  QDomElement params = doc.documentElement().firstChildElement("printparams");
  EXPECT_EQ(str(params, "layercount"), "0");
  EXPECT_EQ(num(params, "volume"), 0.);
  EXPECT_EQ(children(doc.documentElement(), "g").size(), 1u);  // the background
  // The closing tag and its line feed are seven characters, and nothing may follow them.
  EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");

  // A raft layer without polygons is still a group; model layers without
  // a model part are not.
  slice_data_t data;
  data.raftLayers = {layer(100)};
  data.layers = {layer(50, {volume(volume_type_t::postSupport, {part({centred(1000)})})})};
  doc = parse_svg(svg_of(data));
  params = doc.documentElement().firstChildElement("printparams");
  EXPECT_EQ(str(params, "layercount"), "1");
  const std::vector<QDomElement> groups = children(doc.documentElement(), "g");
  // The background and the raft layer; the layer with nothing but a support gets no group.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(str(groups[1], "id"), "layer-0");
  EXPECT_EQ(num(groups[1], "area"), 0.);
  EXPECT_EQ(num(groups[1], "perimeter"), 0.);
  EXPECT_FALSE(groups[1].hasChildNodes());
}

// Drives ExportSvg directly: init_vals first, then one export_part per path. Without the
// surrounding document the file holds bare path elements, which can be compared character by
// character.
TEST(SvgExport, PathCoordinatesInMillimetresWithThreeDecimals) {
  TestDir dir;
  opt_data_t options;
  options.svg = std::make_shared<DiskFile>(dir.file("part.svg"));
  {
    // The inner block destroys the writer before the file is committed and read back; keep that
    // order.
    ExportSvg writer(options);
    slicer_config_t config;
    writer.init_vals(config);
    // A ring of a single point has nothing to list after the L but is still closed with Z.
    writer.export_part({Path{{1000, 2000}}});
    // The values cover the edges of the formatting: 1234567 gives 1234.567 without grouping, 1 is
    // padded to 0.001, and -1 keeps its sign as -0.001 although its whole part is zero.
    writer.export_part({Path{{-5000, -5000}, {5000, -5000}, {1234567, -1}, {1, 999999}},
                        Path{{-2000, -2000}, {-2000, 2000}, {2000, 2000}}});
  }
  options.svg->commit();
  EXPECT_EQ(read_file(dir.file("part.svg")),
            "<path d=\"M 1.000 2.000 L Z \" style=\"fill:red\" fill-rule=\"evenodd\"/>\n"
            "<path d=\"M -5.000 -5.000 L 5.000 -5.000 1234.567 -0.001 0.001 999.999 Z "
            "M -2.000 -2.000 L -2.000 2.000 2.000 2.000 Z \" style=\"fill:red\" fill-rule=\"evenodd\"/>\n");
}

// The name goes into an XML attribute and back through the parser, so each case checks the
// escaping and not one particular spelling of it.
TEST(SvgExport, MaterialNameReadsBackUnchanged) {
  struct Case {
    const char* what;
    std::string name;
    std::string readBack;
  };
  const std::string longName(100000, 'r');
  // A parser turns raw tabs and line breaks in an attribute into spaces, so they survive only as
  // character references. The control-character literal is split because \x would otherwise take
  // the following b as a hex digit. In the bytes that are not UTF-8, \xFC and the lone \xC3 give
  // one replacement character each, while \xED\xA0\x80, an encoded surrogate, gives three, one per
  // byte.
  const Case cases[] = {
      {"markup characters", "Resin \"A\" <grey> & 'clear' >", "Resin \"A\" <grey> & 'clear' >"},
      {"entity look-alike", "&amp; &#60;", "&amp; &#60;"},
      {"longer than any buffer", longName, longName},
      {"tab and line breaks", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"UTF-8", "Harz Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\xA6\xB7", "Harz Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\xA6\xB7"},
      // Neither can stand in an XML file.
      {"control characters dropped", std::string("a\x01" "b\x1f" "c", 5), "abc"},
      {"bytes that are not UTF-8", "Gr\xFCn \xC3 \xED\xA0\x80", "Gr\xEF\xBF\xBDn \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slice_data_t data;
    data.layers = {model_layer(50, {centred(1000)})};
    const QDomDocument doc = parse_svg(svg_of(data, c.name));
    const QDomElement params = doc.documentElement().firstChildElement("printparams");
    EXPECT_EQ(params.attribute("materialname").toUtf8().toStdString(), c.readBack);
    EXPECT_EQ(str(params, "layercount"), "1");
  }
}

TEST(SvgExport, OneElementPerLine) {
  slice_data_t data;
  data.raftLayers = {layer(100, {volume(volume_type_t::raft, {part({centred(30000)})})}), layer(100)};
  data.layers = {model_layer(50, {centred(10000), hole(4000), centred(2000), square(8000, 8000, 1000)})};
  // Written raw, this name would put extra angle brackets on the header line and break it in two.
  const std::string text = svg_of(data, "a <b>\nc");
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(std::count(line.begin(), line.end(), '<'), 1) << line;
    EXPECT_EQ(line.back(), '>') << line;
  }
  // Declaration, root, 5 header lines, background 2, 3 groups of 2, 4
  // paths, end.
  EXPECT_EQ(lines, 1 + 1 + 5 + 2 + 6 + 4 + 1);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(SvgExport, SameFileWhateverTheThreadCount) {
  // More layers than one block of formatting work, each a little different.
  slice_data_t data;
  for (int i = 0; i < 3; ++i) data.raftLayers.push_back(layer(100, {volume(volume_type_t::raft, {part({centred(40000)})})}));
  // Size and corner count change with i, so a layer written out of order or twice would change the
  // text.
  for (int i = 0; i < 600; ++i)
    data.layers.push_back(model_layer(50, {circle(i, -i, 5000 + 7 * i, 24 + i % 13), square(20000, 0, 1000 + i)}));
  // Two runs may fall into different seconds, so the time is cut out before comparing. 11 is the
  // length of the search text up to and including the opening quote.
  auto withoutTime = [](std::string text) {
    const std::size_t at = text.find("slicetime=\"") + 11;
    return text.erase(at, text.find('"', at) - at);
  };
  zrmesh::setThreadLimit(1);
  const std::string one = withoutTime(svg_of(data));
  zrmesh::setThreadLimit(7);
  const std::string seven = withoutTime(svg_of(data));
  // Set back before the checks, since a failing ASSERT leaves the test at once and later tests
  // would keep the limit of 7.
  zrmesh::setThreadLimit(0);
  EXPECT_EQ(one, seven);
  const QDomDocument doc = parse_svg(one);
  const std::vector<QDomElement> groups = children(doc.documentElement(), "g");
  // 3 raft layers, 600 model layers and the background. The background sits at index 0, so group i
  // is layer i - 1.
  ASSERT_EQ(groups.size(), 604u);
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_EQ(groups[i].attribute("id").toStdString(), "layer-" + std::to_string(i - 1));
  EXPECT_EQ(children(groups[603], "path").size(), 2u);
}

}  // namespace
}  // namespace zrslicer
