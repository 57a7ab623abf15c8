// Debug drawings of polygons as SVG line segments.
#include "zrslicer/polygon.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace zrslicer {

namespace {

// Fixed-point text independent of the process locale.
void appendFixed(std::string& out, double v, int digits) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  // to_chars writes no terminating zero, so the length comes from res.ptr.
  out.append(buf, res.ptr);
}

// Maps coordinates to pixels, placing (cx, cy) in the middle of a canvas 200000 units wide and
// high. With cx 5000 and scale 0.01, v = 6000 gives (6000 + 100000 - 5000) * 0.01 = 1010. The y
// axis is not flipped, and SVG counts y downward.
struct SvgFrame {
  int64_t cx = 0;
  int64_t cy = 0;
  double scale = 1;
  double x(int64_t v) const { return double(v + 100000 - cx) * scale; }
  double y(int64_t v) const { return double(v + 100000 - cy) * scale; }
};

void appendLine(std::string& out, const SvgFrame& f, const IntPoint& a, const IntPoint& b) {
  out += "<line x1=\"";
  appendFixed(out, f.x(a.X), 2);
  out += "\" y1=\"";
  appendFixed(out, f.y(a.Y), 2);
  out += "\" x2=\"";
  appendFixed(out, f.x(b.X), 2);
  out += "\" y2=\"";
  appendFixed(out, f.y(b.Y), 2);
  out += "\" style=\"stroke:rgb(0,0,0);stroke-width:1\"/>\n";
}

void writeSvg(const Polygons& polys, const std::string& file, double scale, bool closed) {
  SvgFrame frame;
  frame.scale = scale;
  const AABB2i box = Polygon::aabb(polys);
  // Without points the centre stays at 0,0 and the file holds a drawing with no lines.
  if (!box.empty()) {
    frame.cx = (box.minX + box.maxX) / 2;
    frame.cy = (box.minY + box.maxY) / 2;
  }

  std::string out =
      "<?xml version=\"1.0\" standalone=\"no\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
      "<svg width=\"";
  // The canvas size depends on scale alone: 0.01 gives 2000 px. Anything further than 100000 units
  // from the centre falls outside it.
  appendFixed(out, 200000 * scale, 0);
  out += "px\" height=\"";
  appendFixed(out, 200000 * scale, 0);
  out += "px\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\n";
  for (const Path& path : polys) {
    if (closed) {
      // The closing line below needs back() and front(), which an empty path does not have.
      if (path.empty()) continue;
      for (std::size_t i = 1; i < path.size(); ++i) appendLine(out, frame, path[i - 1], path[i]);
      appendLine(out, frame, path.back(), path.front());
    } else {
      for (std::size_t i = 1; i < path.size(); ++i) appendLine(out, frame, path[i - 1], path[i]);
    }
  }
  out += "</svg>\n";

  // Written beside the target and renamed, so a failed write keeps the old file.
  const std::string tmp = file + ".tmp";
  std::FILE* fp = std::fopen(tmp.c_str(), "wb");
  if (!fp) throw std::runtime_error("export svg failed!");
  const bool written = std::fwrite(out.data(), 1, out.size(), fp) == out.size();
  // Buffered data may fail to reach the disk only at this point, so the result of closing counts
  // as much as that of writing. The file is closed even after a short write.
  const bool closedOk = std::fclose(fp) == 0;
  // The rename is tried only after a full write and a good close; on failure the temporary file is
  // removed before throwing.
  if (!written || !closedOk || std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("export svg failed!");
  }
}

}  // namespace

void Polygon::exportPolygonSvg(const Polygons& polys, const std::string& file, double scale) {
  writeSvg(polys, file, scale, true);
}

void Polygon::exportPathSvg(const Polygons& polys, const std::string& file, double scale) {
  writeSvg(polys, file, scale, false);
}

}  // namespace zrslicer
