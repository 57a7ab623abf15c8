/*
 * Follows the holes of one volume from the top layer to the bottom and groups the outlines that
 * belong to one opening. The scan makes a node per hole and links it to the nodes it continues on
 * the layer above; ids then start at nodes with nothing above and move down the links. Ids whose
 * path fails the final checks are removed, and the rest become groups. init_vals must run first,
 * as it sets the limits. Nodes point at each other, so the list must not move them as it grows,
 * and the later passes rely on its top-down order.
 */
#include "zrslicer/die_hole_detect.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "zrslicer/boost_geo.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// Square millimetres to square micrometres in two steps of 1000, cut to three decimals between
// them: 0.5 gives 500 and then 500000.
int64_t mm2_to_um2(float mm2) { return int64_t(int(mm2 * 1000.f)) * 1000; }

}  // namespace

void DieHoleDetect::init_vals(const slicer_config_t& config, craft_type_t craftType,
                              const std::string& craftName) {
  tolerance = int(config.precision * 1000.f);
  min_hole_area = mm2_to_um2(config.dieHole.minHoleArea);
  max_estimated_area = mm2_to_um2(config.dieHole.maxEstimatedArea);
  const float layerHeight = float(int(config.layerHeight * 1000.f));
  // The farthest a wall at the smallest allowed angle moves sideways within one layer: a 100 µm
  // layer at 30 degrees gives 100 / 0.577, cut to 173 µm. A steeper limit allows less.
  max_layer_shift = int(layerHeight / std::tan(config.dieHole.minHoleAngle * 3.1415927f / 180.f));
  craft_type = craftType;
  craft_name = craftName;
}

// For callers with no use for the shadow, the union of all layer outlines that the scan leaves
// behind.
void DieHoleDetect::detect_die_holes(const slice_data_t& data, std::size_t volume, die_hole_data_t& holes,
                                     float start, float share) {
  Polygons shadow;
  detect_die_holes(data, volume, holes, shadow, start, share);
}

void DieHoleDetect::detect_die_holes(const slice_data_t& data, std::size_t volume, die_hole_data_t& holes,
                                     Polygons& shadow, float start, float share) {
  node_list_t nodes;
  // The scan adds to the shadow, so earlier contents would count as material above the top layer.
  shadow.clear();
  detect_all_holes(data, volume, nodes, shadow, start, share);
  set_holes_ids(nodes);
  remove_invalid_ids(nodes);
  // One entry per layer, even without holes, because group_holes indexes by layer number.
  holes.ldatas.resize(data.layers.size());
  group_holes(nodes, holes);
  ProgressMgr::update(craft_type, craft_name.c_str(), start + share);
}

void DieHoleDetect::detect_all_holes(const slice_data_t& data, std::size_t volume, node_list_t& nodes,
                                     Polygons& above, float start, float share) {
  const int count = int(data.layers.size());
  int prevCnt = 0;
  for (int L = count - 1; L >= 0; --L) {
    int curCnt = 0;
    Polygons layerPolys;
    for (const part_data_t& part : data.layers[std::size_t(L)].volumes.at(volume).parts) {
      const Polygons& outline = part.polys.at(part_polygon_type_t::outline);
      // Contour 0 is skipped as the outer boundary; the holes follow it.
      for (std::size_t h = 1; h < outline.size(); ++h) {
        die_hole_node_t node;
        if (!make_complete_hole(outline[h], nodes, curCnt, prevCnt, L, above, node)) continue;
        nodes.push_back(std::move(node));
        die_hole_node_t& added = nodes.back();
        // The links back are made only after the push, since they need the node's address in the
        // list.
        for (die_hole_node_t* up : added.up_nodes) up->down_nodes.push_back(&added);
        ++curCnt;
      }
      layerPolys.insert(layerPolys.end(), outline.begin(), outline.end());
    }
    // Needs the outlines of all parts and the finished links of this layer's closed holes, so it
    // runs after the loop over the parts.
    make_incomplete_holes(nodes, curCnt, prevCnt, L, layerPolys);
    // Added last, so that the test for being open to the top sees only the layers above.
    above = Polygon::union_(above, layerPolys);
    ProgressMgr::update(craft_type, craft_name.c_str(), start + 0.98f * share * float(count - L) / float(count));
    prevCnt = curCnt;
  }
}

bool DieHoleDetect::make_complete_hole(const Path& hole, node_list_t& nodes, int curCnt, int prevCnt,
                                       int layer, const Polygons& above, die_hole_node_t& node) const {
  // Holes wind the other way and have negative areas. With a minimum of 500000, an area of -600000
  // goes on and -400000 is refused.
  if (Polygon::area(hole) > double(-min_hole_area)) return false;
  node.layer = layer;
  // Reversed so that the region has a positive area in the later sums and ratios.
  node.region.assign(1, Path(hole.rbegin(), hole.rend()));
  node.bbox = Polygon::aabb(node.region);
  node.complete = true;
  // The nodes of the layer above lie just before those of this layer. With 12 nodes, 2 of them
  // current and 4 previous, the loop covers 6 to 9.
  const std::size_t end = nodes.size() - std::size_t(curCnt);
  for (std::size_t i = end - std::size_t(prevCnt); i < end; ++i) {
    die_hole_node_t& up = nodes[i];
    // The cheap box test spares most pairs the polygon intersection.
    if (!up.bbox.overlaps(node.bbox)) continue;
    if (Polygon::intersect(up.region, node.region).empty()) continue;
    node.up_nodes.push_back(&up);
  }
  if (!node.up_nodes.empty()) return true;
  // A hole that starts here must be open to the top.
  return Polygon::area(Polygon::difference(node.region, above)) > double(min_hole_area);
}

// Carries a hole on through layers where no closed outline continues it, for instance where it
// opens to the side. The region above is grown by the allowed shift and the layer's material is
// cut away; what remains stands in for the hole.
void DieHoleDetect::make_incomplete_holes(node_list_t& nodes, int& curCnt, int prevCnt, int layer,
                                          const Polygons& layerPolys) const {
  const std::size_t end = nodes.size() - std::size_t(curCnt);
  for (std::size_t i = end - std::size_t(prevCnt); i < end; ++i) {
    die_hole_node_t& up = nodes[i];
    // A closed hole, linked earlier for this layer, already continues this one.
    if (!up.down_nodes.empty()) continue;
    Polygons area = Polygon::difference(Polygon::offsetOptimized(up.region, max_layer_shift, tolerance), layerPolys);
    if (area.empty()) continue;
    die_hole_node_t node;
    node.layer = layer;
    node.region = std::move(area);
    node.bbox = Polygon::aabb(node.region);
    node.complete = false;
    node.up_nodes.push_back(&up);
    nodes.push_back(std::move(node));
    up.down_nodes.push_back(&nodes.back());
    ++curCnt;
  }
}

void DieHoleDetect::set_holes_ids(node_list_t& nodes) const {
  int counter = 0;
  std::map<int, die_hole_node_t*> refs;
  // Top-down order means that all nodes above have handed on their ids before a node is reached.
  for (die_hole_node_t& node : nodes) {
    if (node.up_nodes.empty()) node.ids.push_back(counter++);
    // Remembers the lowest closed outline so far that carried the id alone, as the shape to
    // compare with. An id starts on a closed hole, so each has an entry from its start.
    if (node.complete && node.ids.size() == 1) refs[node.ids[0]] = &node;
    if (node.ids.size() == 1 && node.down_nodes.size() == 1)
      node.down_nodes[0]->ids.push_back(node.ids[0]);
    else if (!node.ids.empty() && !node.down_nodes.empty())
      assign_hole_ids(node, refs);
  }
}

// Scores each pair of an id and a lower node, then hands out the ids from the best pair down. An
// id refused by one node is tried on its next candidate.
void DieHoleDetect::assign_hole_ids(die_hole_node_t& node, const std::map<int, die_hole_node_t*>& refs) const {
  std::vector<candidate_t> candidates;
  for (int id : node.ids) {
    const die_hole_node_t& ref = *refs.at(id);
    const IntPoint refCentre = BoostGeo::get_centroid_poly(ref.region);
    const float refArea = float(Polygon::area(ref.region));
    for (die_hole_node_t* lower : node.down_nodes) {
      const IntPoint c = BoostGeo::get_centroid_poly(lower->region);
      const double dx = double(c.X - refCentre.X), dy = double(c.Y - refCentre.Y);
      const float a = float(Polygon::area(Polygon::intersect(ref.region, lower->region)));
      // Squaring the overlap favours large matches: for a reference area of 100, overlaps of 80
      // and 20 score 64 and 4.
      candidates.push_back({id, lower, a * a / refArea, float(std::sqrt(dx * dx + dy * dy))});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const candidate_t& x, const candidate_t& y) {
    if (x.ratio != y.ratio) return x.ratio > y.ratio;
    return x.distance < y.distance;
  });
  std::set<int> assigned;
  for (const candidate_t& c : candidates) {
    if (assigned.count(c.id)) continue;
    if (assign_hole_id(*c.lower, c.id, candidates)) assigned.insert(c.id);
  }
}

// Adds the id, then drops the ids whose score is below 30 percent of the node's best: with a best
// of 64, a 20 stays and a 4 goes. Several may stay, which makes the hole a shared one. The answer
// tells whether the new id survived.
bool DieHoleDetect::assign_hole_id(die_hole_node_t& lower, int id, const std::vector<candidate_t>& candidates) const {
  lower.ids.push_back(id);
  if (lower.ids.size() == 1) return true;
  std::vector<std::pair<float, float>> scores;
  scores.reserve(lower.ids.size());
  for (int other : lower.ids) {
    // An id handed down by another upper node has no candidate in this list and keeps the score 0.
    std::pair<float, float> score(0.f, 0.f);
    for (const candidate_t& c : candidates)
      if (c.id == other && c.lower == &lower) {
        score = {c.ratio, c.distance};
        break;
      }
    scores.push_back(score);
  }
  std::pair<float, float> best = scores[0];
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i].first > best.first || (scores[i].first == best.first && scores[i].second < best.second))
      best = scores[i];
  // Without any overlap there is nothing to divide by, and all ids stay.
  if (best.first > 0.f) {
    std::vector<int> kept;
    for (std::size_t i = 0; i < scores.size(); ++i)
      if (!(scores[i].first / best.first < 0.3f)) kept.push_back(lower.ids[i]);
    lower.ids.swap(kept);
  }
  return std::find(lower.ids.begin(), lower.ids.end(), id) != lower.ids.end();
}

// A path counts only if it reaches layer 0 and its mean area, not each single one, is below the
// limit.
bool DieHoleDetect::is_hole_path_valid(const std::vector<die_hole_node_t*>& path) const {
  if (path.empty() || path.back()->layer != 0) return false;
  double sum = 0.;
  for (const die_hole_node_t* node : path) sum += Polygon::area(node->region);
  return sum / double(path.size()) < double(max_estimated_area);
}

void DieHoleDetect::remove_invalid_ids(node_list_t& nodes) const {
  auto carries = [](const die_hole_node_t& node, int id) {
    return std::find(node.ids.begin(), node.ids.end(), id) != node.ids.end();
  };
  for (die_hole_node_t& top : nodes) {
    if (!top.up_nodes.empty() || top.ids.empty()) continue;
    const int id = top.ids[0];
    std::vector<die_hole_node_t*> path{&top};
    for (;;) {
      die_hole_node_t* next = nullptr;
      for (die_hole_node_t* down : path.back()->down_nodes)
        if (carries(*down, id)) {
          next = down;
          break;
        }
      if (!next) break;
      path.push_back(next);
    }
    if (is_hole_path_valid(path)) continue;
    // Only this id goes; others on a shared node stay.
    for (die_hole_node_t* node : path) {
      auto it = std::find(node->ids.begin(), node->ids.end(), id);
      if (it != node->ids.end()) node->ids.erase(it);
    }
  }
}

void DieHoleDetect::group_holes(const node_list_t& nodes, die_hole_data_t& holes) const {
  std::map<int, int> groups;  // id → group
  int groupCnt = 0;
  for (const die_hole_node_t& node : nodes) {
    // Nodes without a closed outline only bridge gaps in a path and are not written out.
    if (!node.complete || node.ids.empty()) continue;
    if (node.up_nodes.empty()) {
      holes.top_layers[groupCnt] = node.layer;
      // Surviving ids are renumbered without gaps: 0, 2 and 5 become groups 0, 1 and 2. The top
      // comes first in the list, so its group exists before lower nodes look it up.
      groups[node.ids[0]] = groupCnt++;
    }
    die_hole_ldata_t& ldata = holes.ldatas.at(std::size_t(node.layer));
    if (node.ids.size() == 1) {
      // An id whose top lost it is no group's.
      auto g = groups.find(node.ids[0]);
      if (g != groups.end()) ldata.holes.emplace(g->second, node.region.front());
    } else {
      // Several ids meet in this outline, so it is kept apart from the single groups.
      ldata.shared_holes.push_back(node.region.front());
    }
  }
  holes.group_cnt = groupCnt;
}

}  // namespace zrslicer
