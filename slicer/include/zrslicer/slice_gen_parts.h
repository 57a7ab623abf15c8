#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/polygon_types.h"
#include "zrslicer/ref_config.h"
#include "zrslicer/slice_data.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

// Puts one model's closed polygons of one layer into its volume: applies
// the size compensation, splits the result into connected parts (outer ring
// first, then its holes) and stores them as the parts' outlines. Positive
// offsets move the model's surfaces outwards: outer walls by the outer
// offset, hole walls by the inner one. Holds only settings, so one builder
// serves any number of layers at once.
class SliceGenParts {
 public:
  void initVals(const slicer_config_t& config);

  // `section` is the layer's profile section, null without a print profile.
  void genParts(const Polygons& polys, const ref_section_t* section, bool makeHole,
                volume_data_t& volume) const;
  // The polygons compensated by `inner` on hole walls and `outer` on outer walls (µm).
  Polygons offsetPolygons(const Polygons& polys, int32_t inner, int32_t outer) const;
  // Per part: its outer rings as they are, its holes turned counter-clockwise.
  void splitInnerOuter(const Polygons& polys, std::vector<Polygons>& holes,
                       std::vector<Polygons>& outers) const;
  void offsetParts(std::vector<Polygons>& holes, std::vector<Polygons>& outers, int32_t inner,
                   int32_t outer, Polygons& result) const;

  int32_t innerOffset() const { return m_innerOfs; }
  int32_t outerOffset() const { return m_outerOfs; }
  int32_t tolerance() const { return m_tolerance; }
  int32_t minArea() const { return m_minArea; }

 private:
  int32_t m_innerOfs = 0;   // µm
  int32_t m_outerOfs = 0;   // µm
  int32_t m_tolerance = 0;  // µm, the simplification tolerance
  int32_t m_minArea = 0;    // µm², rings below it are dropped after an offset
};

}  // namespace zrslicer
