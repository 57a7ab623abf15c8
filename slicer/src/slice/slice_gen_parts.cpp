/*
 * Turns one layer's polygons into the parts of a volume, moving hole walls and outer walls by
 * separate amounts on the way. `initVals` converts the configured millimetres to micrometres and
 * has to run before `genParts`. `genParts` settles the two offsets, lets `offsetPolygons` apply
 * them and stores the split result as outlines. Equal offsets take a single pass per part;
 * different ones separate holes from outer rings, offset both and subtract the holes again.
 */
#include "zrslicer/slice_gen_parts.h"

#include <algorithm>
#include <utility>

#include "slice/slice_units.h"
#include "zrslicer/polygon.h"

namespace zrslicer {

void SliceGenParts::initVals(const slicer_config_t& config) {
  const bool dimension = config.dimension.enable;
  m_innerOfs = dimension ? trunc_um(config.dimension.innerOfs) : 0;
  m_outerOfs = dimension ? trunc_um(config.dimension.outerOfs) : 0;
  m_tolerance = trunc_um(config.precision);
  // An unsigned 32-bit product, halved.
  const auto tol = static_cast<uint32_t>(m_tolerance);
  // A precision of 50 µm gives 2500 / 2 = 1250 µm². Unsigned arithmetic wraps instead of
  // overflowing, and the halved value fits an int32_t.
  m_minArea = static_cast<int32_t>(tol * tol / 2u);
}

void SliceGenParts::genParts(const Polygons& polys, const ref_section_t* section, bool makeHole,
                             volume_data_t& volume) const {
  int32_t inner = m_innerOfs;
  int32_t outer = m_outerOfs;
  if (makeHole) {
    // The holes a make-hole model cuts follow the compensation of the
    // material around them.
    inner = -m_innerOfs;
    outer = -m_outerOfs;
  } else if (section) {
    // The section's offset replaces the configured compensation rather than adding to it, and
    // applies to holes and outside alike.
    inner = outer = trunc_um(section->image.outlineOffset);
  }

  // Without any offset the polygons are split as they come, with no tiny rings removed.
  const PolygonParts parts =
      Polygon::split(inner == 0 && outer == 0 ? polys : offsetPolygons(polys, inner, outer));
  volume.parts.resize(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    part_data_t& part = volume.parts[i];
    part.flag = 0;
    // The volume may hold parts from earlier use, so old polygons of other types are cleared too.
    part.polys.clear();
    part.polys[part_polygon_type_t::outline] = parts[i];
  }
}

Polygons SliceGenParts::offsetPolygons(const Polygons& polys, int32_t inner, int32_t outer) const {
  Polygons result;
  if (inner == outer) {
    // One offset per part: its clockwise holes shrink while the outside grows.
    for (const Polygons& part : Polygon::split(polys)) {
      Polygons grown = Polygon::offsetOptimized(part, double(inner), m_tolerance);
      Polygon::removeTinyPolygon(grown, m_minArea);
      for (Path& ring : grown) result.push_back(std::move(ring));
    }
    return result;
  }
  std::vector<Polygons> holes;
  std::vector<Polygons> outers;
  splitInnerOuter(polys, holes, outers);
  offsetParts(holes, outers, inner, outer, result);
  return result;
}

void SliceGenParts::splitInnerOuter(const Polygons& polys, std::vector<Polygons>& holes,
                                    std::vector<Polygons>& outers) const {
  const PolygonParts parts = Polygon::split(polys);
  holes.assign(parts.size(), Polygons());
  outers.assign(parts.size(), Polygons());
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (const Path& ring : parts[i]) {
      // Index i means the same part in both lists. Holes are reversed to run counter-clockwise, so
      // that they can be offset and subtracted as filled areas; a ring of zero area counts as an
      // outer one.
      if (Polygon::area(ring) >= 0) {
        outers[i].push_back(ring);
      } else {
        holes[i].emplace_back(ring.rbegin(), ring.rend());
      }
    }
}

void SliceGenParts::offsetParts(std::vector<Polygons>& holes, std::vector<Polygons>& outers,
                                int32_t inner, int32_t outer, Polygons& result) const {
  // The holes run counter-clockwise here, so a positive inner offset
  // shrinks them: the hole walls move into the hole.
  if (inner != 0)
    for (Polygons& h : holes)
      if (!h.empty()) h = Polygon::offsetOptimized(h, -double(inner), m_tolerance);
  if (outer != 0)
    for (Polygons& o : outers) o = Polygon::offsetOptimized(o, double(outer), m_tolerance);

  result.clear();
  for (std::size_t i = 0; i < outers.size(); ++i) {
    Polygons& o = outers[i];
    // Holes are subtracted even if only the outside moved, since they were taken out of the part
    // before. A part without holes needs no subtraction and passes on as it is.
    if (i < holes.size() && !holes[i].empty()) {
      o = Polygon::difference(o, holes[i]);
      Polygon::optimizePolygons(o, m_tolerance);
      Polygon::removeTinyPolygon(o, m_minArea);
    }
    for (Path& ring : o) result.push_back(std::move(ring));
  }
}

}  // namespace zrslicer
