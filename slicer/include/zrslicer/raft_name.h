#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zrslicer/name_data.h"
#include "zrslicer/polygon_types.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

// Lays a model's label out along rings around the model inside the raft's
// top, character by character, repeated until the rings are full.
//
// A position on a ring of n points: the integer part i names the segment
// from point i to point (i + 1) mod n, the fraction the share of it passed;
// n + 1 means the walk has passed the ring's end.
class RaftName {
 public:
  // A closed ring and its length (µm).
  using text_ring_t = std::pair<Path, float>;

  void init_vals(const slicer_config_t& config);

  Polygons gen_name_polys(const Polygons& modelOutline, const Polygons& raftTop, const NameData& name) const;
  // Longest first.
  std::vector<text_ring_t> gen_name_rings(const Polygons& modelOutline, const Polygons& inset,
                                          double textLength) const;
  // Places characters from `charIndex` on until the ring is full; the index
  // says where the next ring goes on.
  Polygons make_name_polys(const text_ring_t& ring, const NameData& name, std::size_t& charIndex) const;
  static double get_next_ring_pos(const text_ring_t& ring, double pos, double dist);
  Polygons make_char_polys(const text_ring_t& ring, double pos, const name_char_t& ch, float scale) const;
  // A vector of about `length` standing on the ring at `point`, pointing
  // away from the ring's inside.
  static IntPoint get_ring_pos_normal(const Path& ring, const IntPoint& point, float pos, double length);

  int32_t line_height() const { return lineHeight; }
  int32_t raft_inset() const { return raftInset; }
  int32_t ring_offset() const { return ringOffset; }

 private:
  // The font's line height, at least 0.001 of its units, so scales stay finite.
  static double name_height(const NameData& name);

  int32_t lineHeight = 0;
  int32_t raftInset = 0;
  int32_t ringOffset = 0;
  int32_t precision = 0;
};

}  // namespace zrslicer
