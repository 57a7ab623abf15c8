#pragma once
// Records of the die-hole detection: the holes of one dental-die volume,
// followed through the layers and numbered by group.

#include <map>
#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

// One hole shape in one layer. The node list of a detection run owns all
// nodes; the links point into that list and are kept symmetric.
struct die_hole_node_t {
  int layer = 0;
  std::vector<die_hole_node_t*> up_nodes;    // overlapping nodes one layer up
  std::vector<die_hole_node_t*> down_nodes;  // overlapping nodes one layer down
  std::vector<int> ids;                      // more than one where holes merge
  Polygons region;                           // counter-clockwise rings
  AABB2i bbox;
  // False for the empty space continued from the hole above.
  bool complete = false;
};

// The holes of one layer.
struct die_hole_ldata_t {
  std::map<int, Path> holes;          // group → closed outline
  std::map<int, Polygons> linestrs;   // group → open wall stretches
  std::vector<Path> shared_holes;     // merged holes, belonging to no group
};

// The result for one volume.
struct die_hole_data_t {
  int group_cnt = 0;
  std::map<int, int> top_layers;        // group → layer of its topmost node
  std::vector<die_hole_ldata_t> ldatas;  // indexed like the model layers
};

struct die_hole_info_t {
  float avg_area = 0.f;  // µm²
  Path contour;          // the outline in the lowest layer counted
};

}  // namespace zrslicer
