/*
 * Turns holes at the underside of model volumes into grids of hexagonal cells. For each such
 * volume, doCraft starts at its first layer with parts and works upward through the configured
 * number of layers. Each hole ring is tested against the union of the material handled so far:
 * covered holes stay, the others are filled and cut by the mask. Layers must run bottom to top,
 * because each result feeds the next test.
 */
#include "zrslicer/bottom_hole_infill.h"

#include <algorithm>
#include <vector>

#include "zrslicer/model_volume.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// An uncovered rest below this (µm²) still counts as covered.
constexpr double kCoveredArea = 250000.0;

Path reversed(const Path& path) { return Path(path.rbegin(), path.rend()); }

}  // namespace

void BottomHoleInfill::init_vals(const slicer_config_t& config) {
  const config_bottom_hole_infill_t& holes = config.bottomHoleInfill;
  m_layerCnt = holes.layerCnt;
  m_hexaMask.init_vals(static_cast<int32_t>(holes.infillThickness * 1000.f), holes.density);
}

int BottomHoleInfill::get_proc_volume_cnt(const slice_data_t& data) {
  if (data.layers.empty()) return 0;
  const std::vector<volume_data_t>& volumes = data.layers.front().volumes;
  return static_cast<int>(std::count_if(volumes.begin(), volumes.end(),
                                        [](const volume_data_t& v) { return is_model_volume(v.type); }));
}

std::size_t BottomHoleInfill::get_proc_begin_layer(const slice_data_t& data, std::size_t volume) {
  for (std::size_t i = 0; i < data.layers.size(); ++i)
    if (!data.layers[i].volumes.at(volume).parts.empty()) return i;
  return data.layers.size();
}

// Measures what is left of the hole once the material beneath is subtracted. With nothing below, a
// hole of 0.4 by 0.4 mm leaves 160000 µm² and counts as covered, while 0.6 by 0.6 mm leaves 360000
// µm² and is open.
bool BottomHoleInfill::is_covered(const Polygons& below, const Path& hole) {
  return Polygon::area(Polygon::difference(Polygons{hole}, below)) < kCoveredArea;
}

void BottomHoleInfill::make_hole_infill(Polygons& outline, const Polygons& below, const IntPoint& centre) const {
  Polygons retained, open;
  for (const Path& path : outline) {
    if (Polygon::area(path) > 0) {
      retained.push_back(path);
      continue;
    }
    // Hole rings have a negative area; reversed, they bound a solid region for the operations
    // below.
    Path hole = reversed(path);
    if (is_covered(below, hole))
      retained.push_back(path);
    else
      open.push_back(std::move(hole));
  }
  if (open.empty()) return;
  // Fill each open hole, then cut it open again cell by cell.
  const Polygons cells = Polygon::intersect(open, m_hexaMask.get_hexa_mask(open, centre));
  // The open rings are missing from retained, so their area is solid until the cells are taken
  // out.
  outline = Polygon::difference(retained, cells);
}

void BottomHoleInfill::doCraft(slice_data_t& data) {
  if (!data.config.bottomHoleInfill.enable || data.layers.empty()) return;
  init_vals(data.config);
  const int n = get_proc_volume_cnt(data);
  if (n == 0) return;

  const char* text = craft_text(craft_type_t::bottomHoleInfill);
  const std::size_t count = data.layers.size();
  const std::vector<volume_data_t>& first = data.layers.front().volumes;
  int b = 0;
  for (std::size_t v = 0; v < first.size(); ++v) {
    if (!is_model_volume(first[v].type)) continue;
    const float base = float(b) / float(n);
    ++b;
    const IntPoint centre = SliceUtils::get_volume_center(data, v, part_polygon_type_t::outline);
    const std::size_t begin = get_proc_begin_layer(data, v);
    if (begin >= count) continue;
    // A negative layer count gives an empty range; begin 3 with a count of 2 handles layers 3 and
    // 4.
    const std::size_t end = std::min(count, begin + std::size_t(std::max(0, m_layerCnt)));
    // Material of the layers done so far, earlier parts of a layer included.
    Polygons below;
    for (std::size_t i = begin; i < end; ++i) {
      for (part_data_t& part : data.layers[i].volumes.at(v).parts) {
        Polygons& outline = part.polys.at(part_polygon_type_t::outline);
        make_hole_infill(outline, below, centre);
        // Added after the infill, so the new cell walls also count as support for what follows.
        below = Polygon::union_(below, outline);
      }
      ProgressMgr::update(craft_type_t::bottomHoleInfill, text,
                          base + float(i + 1 - begin) / float(end - begin) / float(n));
    }
  }
}

}  // namespace zrslicer
