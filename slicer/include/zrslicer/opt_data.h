#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zrslicer/i_virtual_file.h"

namespace zrslicer {

// What a model is; the numbers are shared with the volume types of a layer.
enum class obj_type_t : int32_t {
  general = 0,
  dentalDie = 1,
  postSupport = 2,
  postSupportTip = 3,
  postSupportBottom = 4,
  makeHole = 5,
};

// How a model file is encoded.
enum class obj_format_type_t : int32_t { stl = 0, slc = 1, zrm = 2 };

struct opt_model_t {
  std::shared_ptr<IVirtualFile> file;
  obj_type_t type = obj_type_t::general;
  obj_format_type_t format = obj_format_type_t::stl;
  std::shared_ptr<IVirtualFile> name;  // label outline file, when the model carries a label
};

// One hole of the build platform, millimetres.
struct opt_plat_hole_t {
  float x = 0.f;
  float y = 0.f;
  float radius = 0.f;
};

// One point of the die-hole offset table: area in mm², offset in mm.
struct opt_die_hole_param_t {
  float area = 0.f;
  float offset = 0.f;
};

// The parsed command line. A file that was not given is null; the others
// only hold their path until whoever uses them opens them.
struct opt_data_t {
  std::shared_ptr<IVirtualFile> config;
  std::shared_ptr<IVirtualFile> ref;
  std::shared_ptr<IVirtualFile> svg;
  std::shared_ptr<IVirtualFile> wts;
  std::shared_ptr<IVirtualFile> wtz;
  std::shared_ptr<IVirtualFile> dieInfo;
  std::shared_ptr<IVirtualFile> smallThumb;
  std::shared_ptr<IVirtualFile> normalThumb;
  std::string materialName;
  std::vector<opt_model_t> models;
  std::vector<opt_plat_hole_t> platHoles;
  std::vector<opt_die_hole_param_t> dieHoleParams;
};

}  // namespace zrslicer
