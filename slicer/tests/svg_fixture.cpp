/*
 * Runs hand-built layers through the SVG exporter and turns the result back into data that tests
 * can compare. The text of the written file goes through the XML parser, elements are picked out
 * by tag, path data becomes rings of decimal coordinates, and each ring is compared with an
 * integer polygon.
 */
#include "svg_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>

#include "test_dir.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export_svg.h"

namespace zrslicer {

std::string svg_of(slice_data_t& data, const std::string& materialName) {
  TestDir dir;
  opt_data_t options;
  options.svg = std::make_shared<DiskFile>(dir.file("out.svg"));
  options.materialName = materialName;
  {
    // The inner scope destroys the writer before the file is committed and read back.
    ExportSvg writer(options);
    writer.init_vals(data.config);
    writer.do_export(data);
  }
  options.svg->commit();
  return read_file(dir.file("out.svg"));
}

QDomDocument parse_svg(const std::string& text) {
  QDomDocument doc;
  QString error;
  int line = 0, column = 0;
  const bool ok = doc.setContent(QByteArray(text.data(), int(text.size())), true, &error, &line, &column);
  EXPECT_TRUE(ok) << error.toStdString() << " at " << line << ":" << column << "\n" << text;
  return doc;
}

std::vector<QDomElement> children(const QDomElement& parent, const QString& tag) {
  std::vector<QDomElement> out;
  for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
    out.push_back(e);
  return out;
}

bool parse_path(const std::string& d, std::vector<svg_ring_t>& rings) {
  // Each ring needs a first point after M, any number of further points after L, and a space after
  // Z. "M 0.000 0.000 L 1.000 0.000 Z " passes; "1.00" or a missing last space fails, and so does
  // an empty string. On failure the caller's rings stay untouched.
  static const std::regex form(R"(^(M (-?\d+\.\d{3} ){2}L (-?\d+\.\d{3} -?\d+\.\d{3} )*Z )+$)");
  if (!std::regex_match(d, form)) return false;
  rings.clear();
  std::istringstream in(d);
  in.imbue(std::locale::classic());
  std::string token;
  while (in >> token) {
    if (token == "M") {
      rings.emplace_back();
    } else if (token == "L" || token == "Z") {
      continue;
    } else {
      // The pattern has already proved that numbers come in pairs and follow an M, so the second
      // read and rings.back() need no check.
      const double x = std::stod(token);
      in >> token;
      rings.back().emplace_back(x, std::stod(token));
    }
  }
  return true;
}

bool same_ring(const svg_ring_t& written, const Path& ring) {
  if (written.size() != ring.size()) return false;
  const std::size_t n = ring.size();
  // Tries each point of the expected ring as the start. The direction must agree: a ring written
  // backwards does not match.
  for (std::size_t shift = 0; shift < n; ++shift) {
    bool all = true;
    for (std::size_t k = 0; k < n && all; ++k) {
      const IntPoint& p = ring[(k + shift) % n];
      // Rounding absorbs the binary error of decimal text, so 1.235 times 1000 gives 1235 even if
      // the product falls just below it.
      all = std::lround(written[k].first * 1000) == p.X && std::lround(written[k].second * 1000) == p.Y;
    }
    if (all) return true;
  }
  return n == 0;
}

}  // namespace zrslicer
