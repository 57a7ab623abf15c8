/*
 * Answers geometric questions about sliced layers and trims their polygons: the platform's
 * outline, what a layer leaves uncovered, the extent of the print, and the centre or number of
 * volumes. The functions keep no state between calls and work on the data passed in. Most of them
 * read part outlines through `outlineOf`, which throws when a part has none. Coordinates are whole
 * micrometres; configured sizes and the print range are in millimetres.
 */
#include "zrslicer/slice_data.h"

#include "zrslicer/polygon.h"
#include "zrmesh/Parallel.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace zrslicer {
namespace SliceUtils {

namespace {

// Pieces smaller than this (µm²) are left over by the subtraction.
constexpr int32_t kTinyArea = 400;

const Polygons& outlineOf(const part_data_t& part) { return part.polys.at(part_polygon_type_t::outline); }

}  // namespace

// The rectangle is centred on the origin and runs counter-clockwise. An odd size loses a
// micrometre: 5001 µm gives ±2500.
Polygons get_platform_polys(const config_poly2img_t& poly2img) {
  // Whole micrometres first, then halved: 192.0004 mm gives exactly ±96 mm.
  const int64_t hx = static_cast<int64_t>(poly2img.sizeX * 1000.0f) / 2;
  const int64_t hy = static_cast<int64_t>(poly2img.sizeY * 1000.0f) / 2;
  return Polygons{Path{{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}};
}

void cut_outPlatform_poly(Polygons& polys, const config_poly2img_t& poly2img) {
  polys = Polygon::intersect(polys, get_platform_polys(poly2img));
}

// Returns `polys` without the areas that the layer's outlines cover once moved by `dist`; a
// negative distance shrinks them first. Tiny pieces are removed even if nothing was subtracted.
Polygons diff_layer(const Polygons& polys, const layer_data_t& layer, int64_t dist) {
  Polygons result = polys;
  const AABB2i box = Polygon::aabb(polys);
  // A box that the (negative) distance shrinks to nothing subtracts nothing.
  const bool subtract = !box.empty() && (box.maxX - box.minX) > -2 * dist && (box.maxY - box.minY) >= -2 * dist;
  if (subtract) {
    // Moving this box by `dist` instead of the outline's allows a cheap overlap test before the
    // costly offset and difference.
    const AABB2i grown(box.minX - dist, box.minY - dist, box.maxX + dist, box.maxY + dist);
    for (const volume_data_t& volume : layer.volumes) {
      if (volume.type == volume_type_t::makeHole || volume.type == volume_type_t::raft) continue;
      for (const part_data_t& part : volume.parts) {
        const Polygons& outline = outlineOf(part);
        if (!Polygon::aabb(outline).overlaps(grown)) continue;
        result = Polygon::difference(result, Polygon::offset(outline, double(dist)));
      }
    }
  }
  Polygon::removeTinyPolygon(result, kTinyArea);
  return result;
}

// The two enums are matched by number alone, so their order must agree. makeHole is the upper
// limit: a volume type placed after it would be rejected here.
volume_type_t partType2VolumeType(obj_type_t type) {
  const int32_t v = static_cast<int32_t>(type);
  if (v < 0 || v > static_cast<int32_t>(volume_type_t::makeHole)) throw std::runtime_error("invalid part_type_t.");
  return static_cast<volume_type_t>(v);
}

void get_print_range(const slice_data_t& data, float minPt[3], float maxPt[3]) {
  const std::size_t raft = data.raftLayers.size();
  const std::size_t count = raft + data.layers.size();
  auto layer = [&](std::size_t i) -> const layer_data_t& {
    return i < raft ? data.raftLayers[i] : data.layers[i - raft];
  };
  // The box of each chunk of layers on its own thread; boxes merge in any
  // order to the same box.
  const std::size_t chunks = std::min<std::size_t>(count, 4 * std::size_t(zrmesh::threadCount()));
  std::vector<AABB2i> boxes(std::max<std::size_t>(chunks, 1));
  // A chunk writes only to its own box, so the threads need no lock.
  zrmesh::parallelChunks(count, chunks, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      for (const volume_data_t& volume : layer(i).volumes)
        for (const part_data_t& part : volume.parts) boxes[chunk].merge(Polygon::aabb(outlineOf(part)));
  });
  AABB2i box;
  for (const AABB2i& b : boxes) box.merge(b);
  float height = 0.0f;
  // Added up in layer order on one thread, since float sums depend on the order. Raft layers count
  // towards the height.
  for (std::size_t i = 0; i < count; ++i) height += float(layer(i).thickness) / 1000.0f;

  // Nothing printed: zeros rather than the empty box's sentinels, which
  // would otherwise reach the output files.
  if (box.empty()) box = AABB2i(0, 0, 0, 0);
  minPt[0] = float(box.minX) / 1000.0f;
  minPt[1] = float(box.minY) / 1000.0f;
  minPt[2] = 0.0f;
  maxPt[0] = float(box.maxX) / 1000.0f;
  maxPt[1] = float(box.maxY) / 1000.0f;
  maxPt[2] = height;
}

// The centre of the box around the volume's polygons of one type over all layers, rafts excluded,
// not their centre of gravity. Parts without that type are skipped, while a layer lacking the
// volume makes `at` throw.
IntPoint get_volume_center(const slice_data_t& data, std::size_t volume, part_polygon_type_t key) {
  AABB2i box;
  for (const layer_data_t& layer : data.layers)
    for (const part_data_t& part : layer.volumes.at(volume).parts) {
      const auto it = part.polys.find(key);
      if (it != part.polys.end()) box.merge(Polygon::aabb(it->second));
    }
  if (box.empty()) return IntPoint(0, 0);
  // The cast cuts towards zero: a box from -3 to 0 has its centre at -1.
  return IntPoint(static_cast<int64_t>(double(box.minX + box.maxX) * 0.5),
                  static_cast<int64_t>(double(box.minY + box.maxY) * 0.5));
}

// Looks at the first layer only, so a volume that is listed just in higher layers is not counted.
int get_volume_count(const slice_data_t& data, volume_type_t type) {
  if (data.layers.empty()) return 0;
  const std::vector<volume_data_t>& volumes = data.layers.front().volumes;
  return static_cast<int>(
      std::count_if(volumes.begin(), volumes.end(), [type](const volume_data_t& v) { return v.type == type; }));
}

void remove_empty_part(volume_data_t& volume) {
  std::vector<part_data_t>& parts = volume.parts;
  // Look every outline up first, so a missing one throws before anything moves.
  std::vector<bool> empty(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) empty[i] = outlineOf(parts[i]).empty();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (empty[i]) continue;
    // Kept parts move forward in their old order, so a, empty, c becomes a, c. The test avoids
    // moving a part onto itself.
    if (kept != i) parts[kept] = std::move(parts[i]);
    ++kept;
  }
  parts.resize(kept);
}

}  // namespace SliceUtils
}  // namespace zrslicer
