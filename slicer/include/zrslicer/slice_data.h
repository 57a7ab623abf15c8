#pragma once
// The state of one slicing run: layers, the model volumes cut through them
// and the connected parts of each volume.

#include "zrslicer/name_data.h"
#include "zrslicer/opt_data.h"
#include "zrslicer/polygon_types.h"
#include "zrslicer/ref_config.h"
#include "zrslicer/slicer_config.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zrslicer {

// The model kinds keep their command-line numbers; the raft comes last.
enum class volume_type_t : int32_t {
  general = 0,
  dentalDie = 1,
  postSupport = 2,
  postSupportTip = 3,
  postSupportBottom = 4,
  makeHole = 5,
  raft = 6,
};

// Keys of a part's polygon map.
enum class part_polygon_type_t : int32_t {
  innerShell = 0,  // inner boundary of the hollowing wall
  outline = 1,     // the printed area
  mask = 2,        // masks added by the support spacing
};

// One connected piece: an outer ring with its holes, per key.
struct part_data_t {
  // Meaningful only to the support spacing (1 kept tip top, 2 kept bottom);
  // everyone else carries it along.
  int32_t flag = 0;
  std::map<part_polygon_type_t, Polygons> polys;
};

// One model's cut through one layer, or one raft piece.
struct volume_data_t {
  volume_type_t type = volume_type_t::general;
  std::vector<part_data_t> parts;
};

struct layer_data_t {
  int32_t thickness = 0;  // µm
  int32_t z = 0;          // µm, middle of the layer
  std::vector<volume_data_t> volumes;
  // Profile section governing the layer; null unless the run prints by
  // profile. Points into the run's profile, which outlives every layer.
  const ref_section_t* section = nullptr;
};

// Everything one run works on; each stage changes it in place.
struct slice_data_t {
  slicer_config_t config;
  ref_config_t ref;                     // empty without a print profile
  std::vector<layer_data_t> layers;     // model layers, bottom to top
  std::vector<layer_data_t> raftLayers;  // below the raft thickness; raft volumes only
  // One label per model, indexed like the volumes of a model layer (mesh
  // models first, then SLC models); empty for a model without a label file.
  std::vector<NameData> names;
};

// Queries and edits on the state that several stages share.
namespace SliceUtils {

// The platform rectangle, centred on the origin.
Polygons get_platform_polys(const config_poly2img_t& poly2img);
// Clips the polygons to the platform rectangle.
void cut_outPlatform_poly(Polygons& polys, const config_poly2img_t& poly2img);
// `polys` minus every model and support part of the layer grown by `dist`
// (µm); raft and make-hole volumes are left out. Throws std::out_of_range
// for a part without an outline.
Polygons diff_layer(const Polygons& polys, const layer_data_t& layer, int64_t dist);
// Throws std::runtime_error "invalid part_type_t." for an unknown kind.
volume_type_t partType2VolumeType(obj_type_t type);
// Lowest and highest corner (mm) of every outline in every layer; z runs
// from 0 to the total layer height. Without any outline x and y are 0.
void get_print_range(const slice_data_t& data, float minPt[3], float maxPt[3]);
// Middle of the box of one volume's polygons of `key` over all model
// layers; (0, 0) when there are none.
IntPoint get_volume_center(const slice_data_t& data, std::size_t volume, part_polygon_type_t key);
// Number of volumes of that type in the first model layer.
int get_volume_count(const slice_data_t& data, volume_type_t type);
// Drops parts whose outline is empty, keeping the order of the others.
// Throws std::out_of_range for a part without an outline.
void remove_empty_part(volume_data_t& volume);

}  // namespace SliceUtils

}  // namespace zrslicer
