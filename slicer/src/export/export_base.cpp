/*
 * Measures and collects the outlines of a layer for export, and copies one stream into another.
 * Areas, polygons and rings all come from the same walk over the parts, which leaves out makeHole
 * volumes, so they agree on what is printed and in which order.
 */
#include "zrslicer/export_base.h"

#include <climits>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// The outline list of every part that is printed, in stored order.
template <class Fn>
void for_each_outline(const layer_data_t& layer, Fn&& fn) {
  for (const volume_data_t& volume : layer.volumes) {
    if (volume.type == volume_type_t::makeHole) continue;
    for (const part_data_t& part : volume.parts) {
      const auto it = part.polys.find(part_polygon_type_t::outline);
      if (it != part.polys.end()) fn(it->second);
    }
  }
}

bool holds_model_part(const layer_data_t& layer) {
  for (const volume_data_t& volume : layer.volumes)
    if ((volume.type == volume_type_t::general || volume.type == volume_type_t::dentalDie) &&
        !volume.parts.empty())
      return true;
  return false;
}

}  // namespace

ExportBase::~ExportBase() = default;

void ExportBase::init_sliceData_infos(const slice_data_t& data, unsigned long count) {
  const std::size_t raft = data.raftLayers.size();
  if (count > data.layers.size()) count = data.layers.size();
  m_volume = 0.f;
  // Raft layers come first in both arrays: with 3 raft layers, model layer 0 is at index 3.
  // `count` limits only the model layers.
  m_area.assign(raft + count, 0.f);
  m_perimeter.assign(raft + count, 0.f);
  auto add = [&](const layer_data_t& layer, std::size_t i) {
    get_layer_info(layer, m_area[i], m_perimeter[i]);
    // A layer 50 µm thick with 2 cm² adds 100, which the final factor turns into 0.01 cm³.
    m_volume += float(layer.thickness) * m_area[i];
  };
  for (std::size_t i = 0; i < raft; ++i) add(data.raftLayers[i], i);
  for (std::size_t j = 0; j < count; ++j) add(data.layers[j], raft + j);
  // µm × cm² to cm³.
  m_volume *= 1e-4f;
}

void ExportBase::get_layer_info(const layer_data_t& layer, float& area, float& perimeter) {
  area = 0.f;
  perimeter = 0.f;
  // Each part's double result goes into a float sum, as the stored files
  // were always measured.
  for_each_outline(layer, [&](const Polygons& outline) {
    area += Polygon::area(outline);
    perimeter += Polygon::length(outline, true);
  });
  area *= 1e-8f;       // µm² to cm²
  perimeter *= 1e-4f;  // µm to cm
}

// Returns a count, not an index: if the highest layer with a model part is number 9, the result is
// 10. Layers without such a part below it are still counted.
unsigned long ExportBase::get_valid_layer_cnt(const slice_data_t& data) {
  for (std::size_t i = data.layers.size(); i > 0; --i)
    if (holds_model_part(data.layers[i - 1])) return i;
  return 0;
}

Polygons ExportBase::get_layer_polys(const layer_data_t& layer) {
  Polygons polys;
  for_each_outline(layer, [&](const Polygons& outline) { polys.insert(polys.end(), outline.begin(), outline.end()); });
  return polys;
}

// The pointers lead into `layer`, so they hold only while it lives and its outlines are unchanged.
void ExportBase::get_layer_rings(const layer_data_t& layer, std::vector<const Path*>& out) {
  out.clear();
  for_each_outline(layer, [&](const Polygons& outline) {
    for (const Path& ring : outline) out.push_back(&ring);
  });
}

// Copies all of `in`, which must allow seeking, and returns its size; the int result is why larger
// streams are refused.
int ExportBase::write_file(std::ostream& out, long long position, std::istream& in) {
  in.seekg(0, std::ios_base::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > INT_MAX) throw std::runtime_error("fail to read file.");
  std::vector<char> buffer(static_cast<std::size_t>(size));
  in.seekg(0, std::ios_base::beg);
  in.read(buffer.data(), size);
  // A short read is caught before anything is written to `out`.
  if (in.gcount() != size) throw std::runtime_error("fail to read file.");
  out.seekp(position);
  out.write(buffer.data(), size);
  return static_cast<int>(size);
}

}  // namespace zrslicer
