/*
 * Records the box of each part's outline by volume, layer and part index, so that later steps can
 * rule out distant parts before costly polygon work.
 */
#include "zrslicer/space_aabb.h"

#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

void SpaceAabb::init_aabbs(const slice_data_t& data) {
  m_boxes.clear();
  if (data.layers.empty()) return;
  const std::size_t volumes = data.layers.front().volumes.size();
  const std::size_t layers = data.layers.size();
  // Every slot exists before the threads start and each layer fills only its own, so no lock is
  // needed.
  m_boxes.assign(volumes, volume_aabbs_t(layers));
  zrmesh::parallelFor(layers, [&](std::size_t l) {
    const std::vector<volume_data_t>& vs = data.layers[l].volumes;
    for (std::size_t v = 0; v < volumes && v < vs.size(); ++v) {
      std::vector<AABB2i>& out = m_boxes[v][l];
      out.reserve(vs[v].parts.size());
      for (const part_data_t& part : vs[v].parts) out.push_back(Polygon::aabb(part.polys.at(part_polygon_type_t::outline)));
    }
  });
}

}  // namespace zrslicer
