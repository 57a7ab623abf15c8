#pragma once

#include <iosfwd>
#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

struct layer_data_t;
struct slice_data_t;
struct slicer_config_t;

// The frame shared by the output writers. Every writer exports the raft
// layers first, then the model layers up to the last one that holds a part
// of a general or dental-die model; export indices count from 0 over both.
class ExportBase {
 public:
  virtual ~ExportBase();
  // Takes what the writer needs from the slicing configuration.
  virtual void init_vals(const slicer_config_t& config) = 0;
  // Writes the whole output.
  virtual void do_export(slice_data_t& data) = 0;

  // Volume (cm³), area (cm²) and perimeter (cm) of the raft layers and the
  // first `count` model layers.
  void init_sliceData_infos(const slice_data_t& data, unsigned long count);
  // Area (cm²) and perimeter (cm) of the outlines of one layer.
  static void get_layer_info(const layer_data_t& layer, float& area, float& perimeter);
  // Number of model layers up to the last one holding a general or
  // dental-die part; layers above that hold only supports and are dropped.
  static unsigned long get_valid_layer_cnt(const slice_data_t& data);
  // The outlines of every part of the layer except the make-hole volumes.
  static Polygons get_layer_polys(const layer_data_t& layer);
  // The same rings by address, in the same order, into `out`.
  static void get_layer_rings(const layer_data_t& layer, std::vector<const Path*>& out);
  // Copies the whole of `in` into `out` from byte `position` on; answers
  // the number of bytes copied. Stream failures raise as the streams are
  // set to; a size beyond int raises std::runtime_error.
  static int write_file(std::ostream& out, long long position, std::istream& in);

  float volume() const { return m_volume; }
  const std::vector<float>& area() const { return m_area; }
  const std::vector<float>& perimeter() const { return m_perimeter; }

 protected:
  float m_volume = 0.f;
  std::vector<float> m_area;       // per exported layer
  std::vector<float> m_perimeter;  // per exported layer
};

}  // namespace zrslicer
