#pragma once

#include <vector>

#include "zrslicer/polygon_types.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

// Cuts a candidate wall stretch down to the part that follows the
// reference wall of the layer below.
class DieHoleOutlineTrim {
 public:
  void init_vals(const slicer_config_t& config);

  void trim_incomplete_holes_linestrs(const Path& reference, bool closed, const Path& top, Polygons& lines) const;
  // True when the corners at the final ends are good.
  bool get_valid_front_back(const Path& line, const Path& reference, bool closed, int& front, int& back) const;
  float get_linestr_segment_angle(const Path& reference, bool closed, const IntPoint& a, const IntPoint& b) const;
  void get_valid_front_back_by_angle(const std::vector<float>& cosines, const std::vector<float>& lengths,
                                     float total, int& front, int& back) const;
  void get_valid_front_back_by_dist_delta(const Path& line, const Path& reference, const std::vector<double>& dists,
                                          const std::vector<float>& lengths, float total, int& front,
                                          int& back) const;
  bool is_good_corner(const std::vector<float>& cosines, int front, int back) const;
  bool is_linestr_trend_away(const Path& line, const Path& reference, int front, int back) const;
  void trim_top_linestr_by_len(const Path& reference, const Path& top, Path& line) const;

  int len_margin = 0;  // µm
  int band_width = 0;  // µm
  float perp_cos = 0.087155804f;
  float align_cos = 0.9396926f;
  float steep_slope = 0.1305262f;
  float gentle_slope = 0.043619387f;
};

// The pieces of an open path inside a band of any number of parts.
Polygons linestr_pieces_in(const Path& line, const Polygons& band);
// The pieces of an open path outside such a band.
Polygons linestr_pieces_outside(const Path& line, const Polygons& band);

}  // namespace zrslicer
