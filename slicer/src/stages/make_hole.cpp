/*
 * Cuts the outlines of make-hole volumes out of the general and dental die volumes. Each layer
 * first gathers its own holes with their bounding boxes, then subtracts them from one part after
 * another; since no layer looks at another, the layers run in parallel.
 */
#include "zrslicer/make_hole.h"

#include <algorithm>

#include "zrslicer/craft_type.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

bool is_cut(volume_type_t type) { return type == volume_type_t::general || type == volume_type_t::dentalDie; }

}  // namespace

MakeHole::MakeHole(const opt_data_t& options) : opt(options) {}

void MakeHole::doCraft(slice_data_t& data) {
  // Without a make-hole model the whole pass over the layers is skipped.
  const bool anyHole = std::any_of(opt.models.begin(), opt.models.end(),
                                   [](const opt_model_t& m) { return m.type == obj_type_t::makeHole; });
  if (!anyHole) return;

  // Layers are independent: each is cut by its own make-hole parts only.
  std::vector<layer_data_t>& layers = data.layers;
  const craft_type_t stage = craft_type_t::makeHole;
  const float count = float(layers.size());
  zrmesh::parallelFor(
      layers.size(), [&](std::size_t i) { diff_holes(layers[i], get_holes_info(layers[i])); },
      [&](std::size_t i) { ProgressMgr::update(stage, craft_text(stage), float(i + 1) / count); });
}

std::vector<MakeHole::holeInfo_t> MakeHole::get_holes_info(const layer_data_t& layer) {
  std::vector<holeInfo_t> holes;
  for (const volume_data_t& volume : layer.volumes) {
    if (volume.type != volume_type_t::makeHole) continue;
    for (const part_data_t& part : volume.parts) {
      const Polygons& outline = part.polys.at(part_polygon_type_t::outline);
      // The box is computed once per hole here and reused for each part it is compared with.
      holes.push_back({outline, Polygon::aabb(outline)});
    }
  }
  return holes;
}

void MakeHole::diff_holes(part_data_t& part, const std::vector<holeInfo_t>& holes) {
  Polygons& polys = part.polys.at(part_polygon_type_t::outline);
  AABB2i box = Polygon::aabb(polys);
  for (const holeInfo_t& hole : holes) {
    if (polys.empty()) break;
    // Boxes that do not overlap rule out a cut, which saves the costly polygon difference.
    if (!box.overlaps(hole.bbox)) continue;
    polys = Polygon::difference(polys, hole.cut_polys);
    // The outline may have shrunk, so a fresh box can reject more of the remaining holes.
    box = Polygon::aabb(polys);
  }
}

void MakeHole::diff_holes(layer_data_t& layer, const std::vector<holeInfo_t>& holes) {
  for (volume_data_t& volume : layer.volumes) {
    if (!is_cut(volume.type)) continue;
    for (part_data_t& part : volume.parts) diff_holes(part, holes);
    // Parts that were cut away completely are removed only after the loop, which leaves the
    // iteration over the parts undisturbed.
    SliceUtils::remove_empty_part(volume);
  }
}

}  // namespace zrslicer
