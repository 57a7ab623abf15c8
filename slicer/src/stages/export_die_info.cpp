/*
 * Draws the outlines and holes of all dental dies into one SVG picture and labels each hole with
 * its average area. Each die is examined on its own, its results are merged into a common outline
 * list and hole table, and the picture is written once at the end. The output file is opened by
 * the constructor and stays open until the destructor closes it, so the drawing methods simply
 * append to the stream in document order.
 */
#include "zrslicer/export_die_info.h"

#include <algorithm>
#include <limits>
#include <string>

#include "export/xml_format.h"
#include "zrslicer/boost_geo.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

constexpr float k_width = 1920.f;
constexpr float k_height = 1080.f;

const char* stage_text() { return craft_text(craft_type_t::exportDieInfo); }

// Pixels per micrometre that fit `extent` µm into `pixels`; none for no extent.
float fit_scale(int64_t extent, float pixels) {
  return extent > 0 ? pixels / float(extent) : std::numeric_limits<float>::infinity();
}

}  // namespace

ExportDieInfo::ExportDieInfo(const opt_data_t& options) : m_out(nullptr), m_options(options) {
  m_options.dieInfo->open(IVirtualFile::mode_write);
  m_out.rdbuf(m_options.dieInfo->rdbuf());
  // The stream starts without a buffer and is therefore in a failed state, which attaching the
  // buffer clears. Turning exceptions on before that would throw at once; from here on a failed
  // write throws instead of passing unnoticed.
  m_out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
}

ExportDieInfo::~ExportDieInfo() { m_options.dieInfo->close(); }

void ExportDieInfo::init_vals(const slicer_config_t& config) {
  m_detect.init_vals(config, craft_type_t::exportDieInfo, stage_text());
  m_outliner.init_vals(config);
}

void ExportDieInfo::doCraft(slice_data_t& data) {
  init_vals(data.config);
  Polygons outlines;
  hole_table_t table;
  if (!data.layers.empty()) {
    const int n = SliceUtils::get_volume_count(data, volume_type_t::dentalDie);
    const std::vector<volume_data_t>& volumes = data.layers[0].volumes;
    int k = 0;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      if (volumes[v].type != volume_type_t::dentalDie) continue;
      Polygons dieOutlines;
      hole_table_t dieTable;
      get_volume_info(data, int(v), dieOutlines, dieTable, float(k) / float(n), 1.f / float(n));
      merge_volume_info(outlines, table, dieOutlines, dieTable);
      ++k;
    }
  }
  // Also reached when there are no layers or dies, which gives a complete SVG document with
  // nothing drawn in it.
  export_svg(outlines, table);
}

void ExportDieInfo::get_volume_info(const slice_data_t& data, int volume, Polygons& outlines,
                                    hole_table_t& table, float start, float share) {
  const std::size_t count = data.layers.size();
  die_hole_data_t holes;
  // Detection takes 70 % of this die's progress share and the loop below another 29 %.
  m_detect.detect_die_holes(data, std::size_t(volume), holes, outlines, start, 0.7f * share);
  for (std::size_t e = 1; e < count; ++e) {
    m_outliner.get_layer_incomplete_holes_linestrs(data.layers[e], std::size_t(volume), int(e), holes);
    ProgressMgr::update(craft_type_t::exportDieInfo, stage_text(),
                        (float(e + 1) * 0.29f / float(count) + 0.7f) * share + start);
  }
  m_info.get_die_hole_info(holes, table);
}

void ExportDieInfo::merge_volume_info(Polygons& outlines, hole_table_t& table, const Polygons& dieOutlines,
                                      const hole_table_t& dieTable) const {
  outlines.insert(outlines.end(), dieOutlines.begin(), dieOutlines.end());
  // Hole groups are numbered anew for each die, so they are shifted by the entries already
  // present: with three entries in the table, group 1 becomes 4. The size is read before the loop
  // because it grows during it. Keys stay distinct as long as each die numbers its groups without
  // gaps.
  const int base = int(table.size());
  for (const auto& entry : dieTable) table[base + entry.first] = entry.second;
}

void ExportDieInfo::export_svg(const Polygons& outlines, const hole_table_t& table) {
  float s = 1.f, ox = 0.f, oy = 0.f;
  const AABB2i box = Polygon::aabb(outlines);
  if (!box.empty()) {
    // The smaller scale makes both directions fit. A box of 96000 by 27000 µm gives 0.02 across
    // and 0.04 down, so 0.02 is used.
    s = std::min(fit_scale(box.maxX - box.minX, k_width), fit_scale(box.maxY - box.minY, k_height));
    if (s == std::numeric_limits<float>::infinity()) s = 1.f;  // a single point
    // The sum is formed in double, so large coordinates cannot overflow it.
    const auto cx = int64_t((double(box.minX) + double(box.maxX)) * 0.5);
    const auto cy = int64_t((double(box.minY) + double(box.maxY)) * 0.5);
    // These shifts put the centre of the box at pixel (960, 540). Y is subtracted when drawing
    // because SVG counts downwards: with a centre Y of 13500 and scale 0.02, oy is 810 and the
    // centre lands at 810 - 270 = 540.
    ox = 960.f - float(cx) * s;
    oy = float(cy) * s + 540.f;
  }
  export_str("<?xml version=\"1.0\" standalone=\"no\"?>\n", {});
  export_str("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n",
             {});
  export_str("<svg width=\"1920px\" height=\"1080px\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\n", {});
  export_polys(outlines, table, s, ox, oy);
  export_text(outlines, table, s, ox, oy);
  export_str("</svg>\n", {});
}

void ExportDieInfo::export_polys(const Polygons& outlines, const hole_table_t& table, float scale, float ox,
                                 float oy) {
  export_str("<g>\n", {});
  // Only the first ring of each part is drawn from the outlines; the holes come from the table
  // instead.
  for (const Polygons& part : Polygon::split(outlines))
    if (!part.empty()) export_ring(part.front(), scale, ox, oy);
  for (const auto& entry : table) export_ring(entry.second.contour, scale, ox, oy);
  export_str("</g>\n", {});
}

void ExportDieInfo::export_text(const Polygons& outlines, const hole_table_t& table, float scale, float ox,
                                float oy) {
  (void)outlines;
  for (const auto& entry : table) {
    const IntPoint c = BoostGeo::get_centroid_ring(entry.second.contour);
    // SVG text starts at x, so moving it 30 pixels left brings the label roughly over the
    // centroid.
    const float x = float(c.X) * scale + ox - 30.f;
    const float y = oy - float(c.Y) * scale;
    // Converts µm² to mm²: an area of 12560000 is printed as 12.56.
    const float mm2 = entry.second.avg_area * 1.0000001e-6f;
    export_str("<text x=\"%g\" y=\"%g\" fill=\"red\" font-size=\"20px\">%.2f</text>\n", {x, y, mm2});
  }
}

void ExportDieInfo::export_ring(const Path& ring, float scale, float ox, float oy) {
  const std::size_t n = ring.size();
  if (n == 0) return;
  auto px = [&](const IntPoint& p) { return float(p.X) * scale + ox; };
  auto py = [&](const IntPoint& p) { return oy - float(p.Y) * scale; };
  std::string text;
  text.reserve(n * 96);
  for (std::size_t i = 0; i < n; ++i) {
    // The first segment runs from the last point to the first, which closes the ring.
    const IntPoint& a = ring[i == 0 ? n - 1 : i - 1];
    const IntPoint& b = ring[i];
    xml_format(text,
               "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" style=\"stroke:black;stroke-width:1\"/>\n",
               {px(a), py(a), px(b), py(b)});
  }
  // The ring is collected in one string and written in a single call.
  m_out.write(text.data(), std::streamsize(text.size()));
}

void ExportDieInfo::export_str(const char* format, std::initializer_list<xml_arg_t> values) {
  std::string text;
  xml_format(text, format, values);
  m_out.write(text.data(), std::streamsize(text.size()));
}

}  // namespace zrslicer
