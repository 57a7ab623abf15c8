/*
 * Follows holes that have ended, by finding in layer d the stretches of contour that run close to
 * the hole's outline, or to the lines found for it, in layer d - 1. Each contour is cut to a band
 * around that reference, trimmed at its ends and cleared of overlapping lines. Layers must be
 * handled in rising order, because each call reads the lines stored for the layer before.
 * init_vals() has to come first, as it sets the band width and the tolerance.
 */
#include "zrslicer/die_hole_outline.h"

#include "zrslicer/boost_geo.h"
#include "zrslicer/link_open_poly.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

constexpr double k_continueShare = 0.25;

// Whether `shape` covers more than a quarter of some current hole outline.
bool covers_current_hole(const Path& shape, const AABB2i& box, const die_hole_ldata_t& current,
                         const std::map<int, AABB2i>& boxes) {
  for (const auto& hole : current.holes) {
    if (!boxes.at(hole.first).overlaps(box)) continue;
    const double area = Polygon::area(hole.second);
    if (area == 0.) continue;
    // The share is taken of the current hole, not of the shape. A shape of 100 lying wholly in a
    // hole of 1000 gives 0.1 and does not count, while an overlap of 300 gives 0.3 and does.
    if (Polygon::area(Polygon::intersect(Polygons{shape}, Polygons{hole.second})) / area > k_continueShare)
      return true;
  }
  return false;
}

// The outline of the group at its top layer, when that lies below `d`.
Path top_outline(const die_hole_data_t& holes, int group, int d) {
  const int t = holes.top_layers.at(group);
  if (t < d) return holes.ldatas.at(std::size_t(t)).holes.at(group);
  // An empty path tells the trimming that there is no top outline to measure against, so it skips
  // the trim by length.
  return Path();
}

Polygons band_around(const Path& path, bool closed, int halfWidth, int tolerance) {
  Polygons band = Polygon::offsetPath(path, halfWidth, closed);
  Polygon::optimizePolygons(band, tolerance);
  return band;
}

// The outer contour of each part of the volume, then the merged holes.
std::vector<const Path*> layer_contours(const layer_data_t& layer, std::size_t volume,
                                        const std::vector<Path>& shared) {
  // The pointers lead into `layer` and `shared`, so both must outlive the result.
  std::vector<const Path*> contours;
  for (const part_data_t& part : layer.volumes.at(volume).parts) {
    const Polygons& outline = part.polys.at(part_polygon_type_t::outline);
    if (!outline.empty()) contours.push_back(&outline.front());
  }
  for (const Path& hole : shared) contours.push_back(&hole);
  return contours;
}

}  // namespace

void DieHoleOutline::init_vals(const slicer_config_t& config) {
  tolerance = int(config.precision * 1000.f);
  layer_height = int(config.layerHeight * 1000.f);
  trim.init_vals(config);
}

// Needs d of at least 1, since layer d - 1 is read. A hole or line set that still covers a hole of
// this layer is not followed any further.
void DieHoleOutline::get_layer_incomplete_holes_linestrs(const layer_data_t& layer, std::size_t volume, int d,
                                                         die_hole_data_t& holes) const {
  die_hole_ldata_t& current = holes.ldatas.at(std::size_t(d));
  const die_hole_ldata_t& previous = holes.ldatas.at(std::size_t(d - 1));
  std::map<int, AABB2i> boxes;
  for (const auto& hole : current.holes) boxes[hole.first] = Polygon::aabb(hole.second);

  std::vector<int> ended;
  for (const auto& hole : previous.holes)
    if (!covers_current_hole(hole.second, Polygon::aabb(hole.second), current, boxes)) ended.push_back(hole.first);
  for (int g : ended) {
    const Path top = top_outline(holes, g, d);
    Polygons lines = get_incomplete_holes_linestrs(layer, volume, top, current.shared_holes, previous.holes.at(g));
    current.linestrs.emplace(g, std::move(lines));
  }

  std::vector<int> open;
  // Open lines enclose no area, so their convex hull takes their place in the coverage test.
  for (const auto& lines : previous.linestrs)
    if (!covers_current_hole(BoostGeo::get_convex_hull(lines.second), Polygon::aabb(lines.second), current, boxes))
      open.push_back(lines.first);
  for (int g : open) {
    const Path top = top_outline(holes, g, d);
    Polygons lines =
        get_incomplete_holes_linestrs(layer, volume, top, current.shared_holes, previous.linestrs.at(g));
    // emplace() keeps an entry that is already there. For a group that has both an ended hole and
    // older lines, the result from the hole outline therefore stays.
    current.linestrs.emplace(g, std::move(lines));
  }
}

Polygons DieHoleOutline::get_incomplete_holes_linestrs(const layer_data_t& layer, std::size_t volume,
                                                       const Path& top, const std::vector<Path>& shared,
                                                       const Path& previous) const {
  const Polygons band = band_around(previous, true, layer_height, tolerance);
  Polygons out;
  for (const Path* contour : layer_contours(layer, volume, shared))
    get_incomplete_holes_linestrs(*contour, top, previous, band, true, out);
  return out;
}

Polygons DieHoleOutline::get_incomplete_holes_linestrs(const layer_data_t& layer, std::size_t volume,
                                                       const Path& top, const std::vector<Path>& shared,
                                                       const Polygons& previous) const {
  std::vector<Polygons> bands;
  bands.reserve(previous.size());
  // bands[k] belongs to previous[k]. Each contour is cut and trimmed against one old line at a
  // time, so pieces of the same stretch can be found more than once before they are linked.
  for (const Path& line : previous) bands.push_back(band_around(line, false, layer_height, tolerance));
  Polygons found;
  for (const Path* contour : layer_contours(layer, volume, shared))
    for (std::size_t k = 0; k < previous.size(); ++k)
      get_incomplete_holes_linestrs(*contour, top, previous[k], bands[k], false, found);

  Polygons out;
  const Polygons closedChains = LinkOpenPoly().link_open_polys(found, out, 0.f, 0.f);
  for (const Path& chain : closedChains) {
    if (chain.empty()) continue;
    out.push_back(chain);
    // The first point is repeated because the chain is stored as an open line: A, B, C becomes A,
    // B, C, A. Without it the next layer would lose the closing edge.
    out.back().push_back(chain.front());
  }
  return out;
}

void DieHoleOutline::get_incomplete_holes_linestrs(const Path& contour, const Path& top, const Path& reference,
                                                   const Polygons& band, bool closed, Polygons& out) const {
  // Most contours of a layer lie nowhere near the hole.
  if (contour.empty() || !Polygon::aabb(contour).overlaps(Polygon::aabb(band))) return;
  Path line = contour;
  // The closing edge has to be part of the line, or a piece of the contour running along it would
  // be missed.
  line.push_back(contour.front());
  Polygons pieces = linestr_pieces_in(line, band);
  trim.trim_incomplete_holes_linestrs(reference, closed, top, pieces);
  // Runs after the trimming, so that lengths and overlaps are judged on what is left of each line.
  remove_overlaped_incomplete_holes_linestrs(pieces);
  out.insert(out.end(), pieces.begin(), pieces.end());
}

void DieHoleOutline::remove_overlaped_incomplete_holes_linestrs(Polygons& lines) const {
  // Dropped lines are only emptied during the loops, which keeps the indexes into `lengths` valid;
  // they are removed at the end.
  std::vector<double> lengths(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) lengths[i] = Polygon::length(lines[i], false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].empty()) continue;
      const int drop = get_overlaped_linestr(lines, lengths, int(i), int(j));
      if (drop < 0) continue;
      lines[std::size_t(drop)].clear();
      // Line i is gone, so there is nothing left to compare the later lines with.
      if (drop == int(i)) break;
    }
  }
  Polygon::removeInvalidElem(lines, 2);
}

// Returns the index of the line to drop, which is the shorter of the two, or -1 to keep both.
// Lengths of 100 and 120 have a ratio of 1.2 and are both kept; 100 and 140 go on to the distance
// tests.
int DieHoleOutline::get_overlaped_linestr(const Polygons& lines, const std::vector<double>& lengths, int i,
                                          int j) const {
  const int longer = lengths[std::size_t(j)] > lengths[std::size_t(i)] ? j : i;
  const int shorter = longer == j ? i : j;
  const Path& lng = lines[std::size_t(longer)];
  const Path& shr = lines[std::size_t(shorter)];
  // Lines of similar length are both kept.
  if (lengths[std::size_t(shorter)] > 0. && lengths[std::size_t(longer)] / lengths[std::size_t(shorter)] < 1.3)
    return -1;
  if (shr.empty() || lng.size() < 2) return -1;
  const double tol = 2. * layer_height;
  if (BoostGeo::get_point_linestr_dist(shr.front(), lng) > tol) return -1;
  if (BoostGeo::get_point_linestr_dist(shr.back(), lng) > tol) return -1;
  // Two near ends do not prove that the middle is near too. The shorter line is dropped only if no
  // piece of it lies outside the band around the longer one.
  const Polygons band = Polygon::offsetPathButt(lng, tol);
  return linestr_pieces_outside(shr, band).empty() ? shorter : -1;
}

}  // namespace zrslicer
