#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <ostream>

#include "zrslicer/die_hole_detect.h"
#include "zrslicer/die_hole_info.h"
#include "zrslicer/die_hole_outline.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;
struct xml_arg_t;

// Writes the die-info picture of the dental-die models and their holes: a
// 1920 × 1080 SVG of each die seen from above, its holes and their average
// areas. Opens the output on construction, closes it on destruction; the
// caller commits it.
class ExportDieInfo {
 public:
  using hole_table_t = std::map<int, die_hole_info_t>;

  explicit ExportDieInfo(const opt_data_t& options);
  ~ExportDieInfo();
  ExportDieInfo(const ExportDieInfo&) = delete;
  ExportDieInfo& operator=(const ExportDieInfo&) = delete;

  void init_vals(const slicer_config_t& config);
  void doCraft(slice_data_t& data);

  void get_volume_info(const slice_data_t& data, int volume, Polygons& outlines, hole_table_t& table,
                       float start, float share);
  void merge_volume_info(Polygons& outlines, hole_table_t& table, const Polygons& dieOutlines,
                         const hole_table_t& dieTable) const;
  void export_svg(const Polygons& outlines, const hole_table_t& table);
  void export_polys(const Polygons& outlines, const hole_table_t& table, float scale, float ox, float oy);
  void export_text(const Polygons& outlines, const hole_table_t& table, float scale, float ox, float oy);
  void export_str(const char* format, std::initializer_list<xml_arg_t> values);

 private:
  void export_ring(const Path& ring, float scale, float ox, float oy);

  std::ostream m_out;
  DieHoleDetect m_detect;
  DieHoleOutline m_outliner;
  DieHoleInfo m_info;
  const opt_data_t& m_options;
};

}  // namespace zrslicer
