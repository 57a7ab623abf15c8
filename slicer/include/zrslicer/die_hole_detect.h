#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "zrslicer/craft_type.h"
#include "zrslicer/die_hole_data.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

struct slice_data_t;

// Finds the holes of one dental-die volume that open to the top and run
// down to the platform, follows them through the layers and groups them.
class DieHoleDetect {
 public:
  // Stable addresses: nodes link to each other by pointer.
  using node_list_t = std::deque<die_hole_node_t>;

  void init_vals(const slicer_config_t& config, craft_type_t craftType, const std::string& craftName);

  void detect_die_holes(const slice_data_t& data, std::size_t volume, die_hole_data_t& holes, float start,
                        float share);
  // Also gives the union of the volume's polygons over all layers.
  void detect_die_holes(const slice_data_t& data, std::size_t volume, die_hole_data_t& holes,
                        Polygons& shadow, float start, float share);

  void detect_all_holes(const slice_data_t& data, std::size_t volume, node_list_t& nodes, Polygons& above,
                        float start, float share);
  bool make_complete_hole(const Path& hole, node_list_t& nodes, int curCnt, int prevCnt, int layer,
                          const Polygons& above, die_hole_node_t& node) const;
  void make_incomplete_holes(node_list_t& nodes, int& curCnt, int prevCnt, int layer,
                             const Polygons& layerPolys) const;
  void set_holes_ids(node_list_t& nodes) const;
  void assign_hole_ids(die_hole_node_t& node, const std::map<int, die_hole_node_t*>& refs) const;
  struct candidate_t {
    int id;
    die_hole_node_t* lower;
    float ratio;
    float distance;
  };
  bool assign_hole_id(die_hole_node_t& lower, int id, const std::vector<candidate_t>& candidates) const;
  void remove_invalid_ids(node_list_t& nodes) const;
  bool is_hole_path_valid(const std::vector<die_hole_node_t*>& path) const;
  void group_holes(const node_list_t& nodes, die_hole_data_t& holes) const;

  int tolerance = 0;                 // µm
  int64_t min_hole_area = 0;         // µm²
  int64_t max_estimated_area = 0;    // µm²
  int max_layer_shift = 0;           // µm
  craft_type_t craft_type = craft_type_t::dieHole;
  std::string craft_name;
};

}  // namespace zrslicer
