/*
 * Adjusts the holes of dental die volumes by a distance that depends on their size. For each die,
 * the holes and the open lines of incomplete holes are first recorded for all layers, then each
 * hole group gets one signed distance from its average area, and finally the outlines are changed
 * layer by layer. The offsets must be complete before the parallel pass, which only reads them and
 * the records.
 */
#include "zrslicer/die_hole.h"

#include <cstdlib>

#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

const char* stage_text() { return craft_text(craft_type_t::dieHole); }

}  // namespace

DieHole::DieHole(const opt_data_t& options) : fun(options) {}

void DieHole::init_vals(const slicer_config_t& config) {
  tolerance = int(config.precision * 1000.f);
  detect.init_vals(config, craft_type_t::dieHole, stage_text());
  outliner.init_vals(config);
}

void DieHole::doCraft(slice_data_t& data) {
  // Without a valid offset function there is no distance to apply, so the outlines stay untouched.
  if (data.layers.empty() || !fun.is_valid()) return;
  init_vals(data.config);
  const int n = SliceUtils::get_volume_count(data, volume_type_t::dentalDie);
  int k = 0;
  const std::vector<volume_data_t>& volumes = data.layers[0].volumes;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    if (volumes[v].type != volume_type_t::dentalDie) continue;
    process_volume(data, v, float(k) / float(n), 1.f / float(n));
    ++k;
  }
}

void DieHole::process_volume(slice_data_t& data, std::size_t volume, float start, float share) {
  const std::size_t count = data.layers.size();
  const float fcount = float(count);
  die_hole_data_t holes;
  detect.detect_die_holes(data, volume, holes, start, 0.4f * share);
  // Runs serially, because each call is handed the same hole record.
  for (std::size_t d = 1; d < count; ++d) {
    outliner.get_layer_incomplete_holes_linestrs(data.layers[d], volume, int(d), holes);
    ProgressMgr::update(craft_type_t::dieHole, stage_text(), start + share * (0.4f + 0.15f * float(d + 1) / fcount));
  }
  std::map<int, int> offsets;
  get_offset_dist(holes, offsets);
  // Each layer is offset on its own.
  zrmesh::parallelFor(
      count, [&](std::size_t i) { do_offset(data.layers[i], volume, holes.ldatas[i], offsets); },
      [&](std::size_t i) {
        ProgressMgr::update(craft_type_t::dieHole, stage_text(), start + share * (0.55f + 0.45f * float(i + 1) / fcount));
      });
}

void DieHole::get_offset_dist(const die_hole_data_t& holes, std::map<int, int>& offsets) const {
  std::map<int, die_hole_info_t> infos;
  info.get_die_hole_info(holes, infos);
  // One distance per group moves a hole equally in all its layers, even where its area varies from
  // layer to layer.
  for (const auto& group : infos) offsets[group.first] = fun.get_ofs_dist(group.second.avg_area);
}

void DieHole::do_offset(layer_data_t& layer, std::size_t volume, const die_hole_ldata_t& holes,
                        const std::map<int, int>& offsets) const {
  Polygons fill, cut;
  auto add_band = [&](int group, const Path& path, bool closed) {
    const auto it = offsets.find(group);
    // A group with no distance, or a distance of zero, leaves the outline alone.
    if (it == offsets.end() || it->second == 0) return;
    const int d = it->second;
    Polygons band = Polygon::offsetPathRound(path, std::abs(d), closed, tolerance);
    // A negative distance adds the band around the hole's edge to the material and narrows the
    // hole; a positive one removes the band and widens it.
    Polygons& to = d < 0 ? fill : cut;
    to.insert(to.end(), band.begin(), band.end());
  };
  for (const auto& hole : holes.holes) add_band(hole.first, hole.second, true);
  for (const auto& lines : holes.linestrs)
    for (const Path& line : lines.second) add_band(lines.first, line, false);
  if (!cut.empty()) cut = Polygon::union_(cut);
  // The records are per layer, not per part: every part of the volume
  // receives the bands of all the layer's holes.
  for (part_data_t& part : layer.volumes.at(volume).parts) {
    Polygons& outline = part.polys.at(part_polygon_type_t::outline);
    // Filling comes before cutting, so where bands of two groups overlap, the cut wins.
    if (!fill.empty()) outline = Polygon::union_(outline, fill);
    if (!cut.empty()) outline = Polygon::difference(outline, cut);
  }
}

}  // namespace zrslicer
