#include "zrslicer/layer_table.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "load/unit_convert.h"

namespace zrslicer {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The middle of a layer, rounded to whole micrometres.
int32_t middle_um(float middle) {
  int32_t z;
  if (!trunc_to_i32(std::roundf(middle * 1000.f), z)) fail("invalid model height.");
  return z;
}

}  // namespace

LayerTable::LayerTable(const opt_data_t& options, const std::vector<TriMesh>& meshes,
                       const std::vector<SlcData>& slcs)
    : m_options(options), m_meshes(meshes), m_slcs(slcs) {}

void LayerTable::init_vals(const slice_data_t& data) {
  m_layerHeight = data.config.layerHeight;
  m_printMode = data.config.printMode;
  m_raftHeight = data.config.raft.enable ? data.config.raft.thickness : 0.f;
  m_firstModelBottom = 0.f;
  m_buildHeight = data.config.poly2img.sizeZ;
  m_profile = &data.ref;
}

AABB3i LayerTable::get_aabb(const std::vector<TriMesh>& meshes, const std::vector<SlcData>& slcs) {
  AABB3i box;
  for (const TriMesh& mesh : meshes) box.merge(mesh.aabb);
  for (const SlcData& slc : slcs) box.merge(slc.calcAabb());
  return box;
}

void LayerTable::doCraft(slice_data_t& data) {
  init_vals(data);
  const AABB3i box = get_aabb(m_meshes, m_slcs);
  // Without models the box is empty and the top lies far below the platform.
  // Nothing is printed above the build height.
  float top = std::min(static_cast<float>(box.maxZ) / 1000.f + m_raftHeight, m_buildHeight);

  float bottom = 0.f;
  size_t modelLayers = 0;
  for (int32_t i = 0;; ++i) {
    layer_data_t layer;
    if (!init_layer_data(i, bottom, top, layer)) break;
    const float next = bottom + static_cast<float>(layer.thickness) / 1000.f;
    // Far enough up, a thin layer no longer moves a float height.
    if (!(next > bottom)) fail("invalid model height.");
    if (bottom < m_raftHeight) {
      data.raftLayers.push_back(std::move(layer));
    } else {
      if (modelLayers == 0 && !data.raftLayers.empty() && m_firstModelBottom == 0.f) {
        // The raft came out thicker than configured: the models keep their
        // full height above it.
        m_firstModelBottom = bottom;
        top = std::min(top + (m_firstModelBottom - m_raftHeight), m_buildHeight);
      }
      data.layers.push_back(std::move(layer));
      ++modelLayers;
    }
    bottom = next;
  }

  // Model layers are cut in model coordinates, from the first model layer.
  const auto shift = static_cast<int32_t>(-m_firstModelBottom * 1000.f);
  for (layer_data_t& layer : data.layers) layer.z += shift;
}

bool LayerTable::init_layer_data(int32_t index, float bottom, float top,
                                 layer_data_t& layer) const {
  if (m_printMode == print_mode_t::ref) return init_layer_data_ref(index, bottom, top, layer);
  return init_layer_data_dlp_base(index, bottom, top, layer);
}

bool LayerTable::init_layer_data_dlp_base(int32_t, float bottom, float top,
                                          layer_data_t& layer) const {
  const float h = m_layerHeight;
  int32_t thickness;
  // A layer of no thickness would never advance the stack.
  if (!trunc_to_i32(h * 1000.f, thickness) || thickness <= 0) fail("invalid layer height.");
  const float middle = bottom + 0.5f * h;
  if (top < middle) return false;
  layer.thickness = thickness;
  layer.z = middle_um(middle);
  layer.section = nullptr;
  return true;
}

bool LayerTable::init_layer_data_ref(int32_t index, float bottom, float top,
                                     layer_data_t& layer) const {
  if (!m_options.wtz) fail("not specify ref file.");
  const auto& sections = m_profile->sections;
  for (const auto& section : sections) {
    if (section->general.firstLayer > index || index > section->general.lastLayer) continue;
    const double h = section->general.layerHeight;
    const double thickness = h * 1000.0;
    if (!(thickness >= 1.0 && thickness < 2147483648.0)) fail("invalid ref section layer height.");
    const auto middle = static_cast<float>(static_cast<double>(bottom) + 0.5 * h);
    if (top < middle) return false;
    layer.thickness = static_cast<int32_t>(thickness);
    layer.z = middle_um(middle);
    layer.section = section.get();
    return true;
  }
  // Past the last section the stack may just be complete.
  if (!sections.empty() &&
      static_cast<double>(bottom) + 0.5 * sections.back()->general.layerHeight >
          static_cast<double>(top))
    return false;
  fail("invalid ref layer config.");
}

}  // namespace zrslicer
