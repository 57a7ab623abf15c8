/*
 * Cuts the outlines of support parts back from the grown outlines of the general model parts in
 * the same layer, leaving a gap except where support joins the model. Boxes come from the uncut
 * outlines, flags from the boxes, masks from the flags, and the cut reads all three. That order is
 * binding, and removing emptied parts comes last because it shifts the part indices the boxes are
 * stored under.
 */
#include "zrslicer/space.h"

#include "space_common.h"
#include "zrmesh/Parallel.h"

namespace zrslicer {

using namespace space_detail;

Space::Space() : mark(boxes), angle(boxes) {}

// Lengths become integer thousandths of the configured unit, so a space of 0.5 gives 500. The
// shares place progress: tips end at 0.09, bottoms at 0.10, masks at 0.35, and cutting starts from
// 0.6.
void Space::init_vals(const slicer_config_t& config) {
  space = int32_t(config.supportSpace.space * 1000.f);
  maxSpaceAngle = config.supportSpace.maxSpaceAngle;
  precision = int32_t(config.precision * 1000.f);
  share = 0.6f;
  mark.init_vals(config, 0.09f, 0.01f);
  angle.init_vals(config, 0.25f);
}

void Space::doCraft(slice_data_t& data) {
  if (data.layers.empty() || data.config.supportSpace.space == 0.f) return;
  init_vals(data.config);
  boxes.init_aabbs(data);
  mark.process_post_tip(data);
  mark.process_post_bottom(data);
  angle.gen_space_angle_mask(data);
  make_space(data);
}

void Space::make_space(slice_data_t& data) {
  const std::size_t count = data.layers.size();
  // Layers are cut independently, each with its own cache of grown model
  // parts, which goes with the layer.
  zrmesh::parallelFor(
      count,
      [&](std::size_t i) {
        grown_cache_t cache;
        cache.max_load_factor(1.f);
        layer_data_t& layer = data.layers[i];
        for (std::size_t v = 0; v < layer.volumes.size(); ++v) {
          volume_data_t& volume = layer.volumes[v];
          if (!is_support(volume.type)) continue;
          const bool body = volume.type == volume_type_t::postSupport;
          const std::vector<AABB2i>& partBoxes = boxes.get_volume_aabbs(int(v))[i];
          // Body parts are all cut, while a tip or bottom part whose flag is not 0 stays whole as
          // a joint. Indices must match partBoxes until this loop ends.
          for (std::size_t k = 0; k < volume.parts.size(); ++k)
            if (body || volume.parts[k].flag == 0) diff_part(volume.parts[k], partBoxes[k], layer, int(i), cache);
          SliceUtils::remove_empty_part(volume);
        }
      },
      [&](std::size_t i) { report(share + (1.f - share) * float(i) / float(count)); });
}

void Space::diff_part(part_data_t& part, const AABB2i& box, const layer_data_t& layer, int layerIndex,
                      grown_cache_t& cache) const {
  const auto maskIt = part.polys.find(part_polygon_type_t::mask);
  const Polygons noMask;
  const Polygons& mask = maskIt == part.polys.end() ? noMask : maskIt->second;
  Polygons outline = outline_of(part);

  for (std::size_t v = 0; v < layer.volumes.size(); ++v) {
    const volume_data_t& volume = layer.volumes[v];
    if (volume.type != volume_type_t::general) continue;
    const std::vector<AABB2i>& modelBoxes = boxes.get_volume_aabbs(int(v))[std::size_t(layerIndex)];
    for (std::size_t p = 0; p < volume.parts.size(); ++p) {
      const part_idx_t key{int(v), int(p)};
      const auto hit = cache.find(key);
      if (hit != cache.end()) {
        if (hit->second.box.overlaps(box)) do_diff(outline, hit->second.polys, mask);
        continue;
      }
      // A model part too far away is skipped before the costly offset and is not cached, so the
      // next support part tests it afresh.
      if (!grown_box(modelBoxes[p], space).overlaps(box)) continue;
      grown_part_t grown;
      grown.polys = Polygon::offsetOptimized(outline_of(volume.parts[p]), double(space), precision);
      grown.box = Polygon::aabb(grown.polys);
      do_diff(outline, grown.polys, mask);
      cache.emplace(key, std::move(grown));
    }
  }
  Polygon::optimizePolygons(outline, precision);
  part.polys[part_polygon_type_t::outline] = std::move(outline);
}

// The mask is taken out of the grown model first, which shields support there: with grown over 0
// to 10 and a mask over 4 to 6, an outline over 0 to 10 keeps 4 to 6.
AABB2i Space::do_diff(Polygons& outline, const Polygons& grown, const Polygons& mask) {
  outline = mask.empty() ? Polygon::difference(outline, grown)
                         : Polygon::difference(outline, Polygon::difference(grown, mask));
  return Polygon::aabb(outline);
}

}  // namespace zrslicer
