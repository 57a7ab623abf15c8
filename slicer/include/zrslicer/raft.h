#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/opt_data.h"
#include "zrslicer/polygon_types.h"
#include "zrslicer/raft_name.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

struct slice_data_t;

// The raft under the models: its outline (the models' first-layer box or
// their projections, grown by the margin), the platform holes cut where no
// model stands, one raft volume per raft layer, the name text on its top and,
// with a bevelled edge, a slanted rim in the lowest model layers.
// Built for its stage, run once with doCraft on the slicing state, dropped.
// A part without an outline throws std::out_of_range.
class Raft {
 public:
  explicit Raft(const opt_data_t& options);
  void doCraft(slice_data_t& data);

  void init_vals(const slice_data_t& data);
  void init_time_ratio(const slicer_config_t& config);

  // The box of the first model layer grown by the margin.
  Polygons gen_raft_bound(const slice_data_t& data);
  // The union of the models' projections grown by the margin; fills the
  // model outlines.
  Polygons gen_raft_outline(const slice_data_t& data);
  // The projection of model `model`, sampled every outlineStep layers.
  Polygons gen_volume_outline(const slice_data_t& data, int model, float progressStart, float progressShare);
  // One raft volume per raft layer; answers the top layer's polygons.
  Polygons make_raft(slice_data_t& data, const Polygons& outline, const Polygons& outer, const Polygons& inner);
  // The name text in the lowest model layers.
  void make_raft_name(slice_data_t& data, const Polygons& top);
  // The letters of every model's label on the raft's top.
  Polygons gen_name_outline(const slice_data_t& data, const Polygons& top);
  // The slanted rim on the raft's outer edge, in the lowest model layers.
  void make_raft_edge(slice_data_t& data, const Polygons& outer);
  // The rim band of layer k, counted from the bottom of the raft.
  Polygons gen_edge_outline(const Polygons& outer, int k) const;

  const std::vector<Polygons>& model_outlines() const { return modelOutlines; }

 private:
  void report(float fraction) const;

  int32_t layerHeight = 0;
  int32_t precision = 0;
  int32_t margin = 0;
  bool squareOutline = true;
  int32_t outlineStep = 1;
  bool bevelEdge = false;
  bool nameEnable = false;
  int32_t edgeAngle = 0;
  int32_t edgeLayerCount = 0;
  int32_t edgeWidth = 0;
  int32_t nameLayerCount = 0;
  int32_t outlineJobs = 0;
  int32_t outlinesDone = 0;
  float outlineShare = 0.f;
  float raftShare = 0.f;
  float nameShare = 0.f;
  float edgeShare = 0.f;
  config_poly2img_t poly2img;
  RaftName name;
  std::vector<Polygons> modelOutlines;
  const opt_data_t& opt;
};

}  // namespace zrslicer
