#pragma once
// The state of one slicing run: layers, the model volumes cut through them
// and the connected parts of each volume.

#include "zrslicer/polygon_types.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zrslicer {

struct ref_section_t;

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

}  // namespace zrslicer
