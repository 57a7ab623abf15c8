#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/aabb3i.h"
#include "zrslicer/opt_data.h"
#include "zrslicer/slc_data.h"
#include "zrslicer/slice_data.h"
#include "zrslicer/tri_mesh.h"

namespace zrslicer {

// The layer table: how many layers the print has, how thick each is and at
// which height each model is cut. The stack grows from the platform: raft
// layers first (below the raft thickness), then the model layers, whose z
// is the middle of the layer measured from the bottom of the first model
// layer. Model heights are taken as they are, from z = 0; the stack ends
// at the build height (poly2img.sizeZ).
//
// Failures throw std::runtime_error:
//   "not specify ref file."           print by profile without a wtz output
//   "invalid ref layer config."       a layer below the top that no section covers
//   "invalid ref section layer height." a section thinner than a micrometre
//   "invalid layer height."           a configured layer thinner than a micrometre
//   "invalid model height."           models too tall for the layer stack
class LayerTable {
 public:
  LayerTable(const opt_data_t& options, const std::vector<TriMesh>& meshes,
             const std::vector<SlcData>& slcs);

  // Fills raftLayers and layers of `data`.
  void doCraft(slice_data_t& data);
  // Takes the layer height, print mode, raft height and profile from `data`.
  void init_vals(const slice_data_t& data);

  // The box of every mesh and every SLC model; empty without models.
  static AABB3i get_aabb(const std::vector<TriMesh>& meshes, const std::vector<SlcData>& slcs);

  // Layer `index` with its bottom at `bottom` (mm): true and the layer when
  // its middle lies not above `top` (mm), false when the stack is complete.
  bool init_layer_data(int32_t index, float bottom, float top, layer_data_t& layer) const;
  bool init_layer_data_dlp_base(int32_t index, float bottom, float top, layer_data_t& layer) const;
  bool init_layer_data_ref(int32_t index, float bottom, float top, layer_data_t& layer) const;

 private:
  const opt_data_t& m_options;
  const std::vector<TriMesh>& m_meshes;
  const std::vector<SlcData>& m_slcs;

  float m_layerHeight = 0.f;
  print_mode_t m_printMode = print_mode_t::dlpBase;
  float m_raftHeight = 0.f;      // R: 0 without a raft
  float m_firstModelBottom = 0.f;  // S: stack height of the first model layer
  float m_buildHeight = 0.f;       // the stack ends there, whatever the models' height
  const ref_config_t* m_profile = nullptr;
};

}  // namespace zrslicer
