#pragma once

#include <cstdint>
#include <string>

namespace zrslicer {

// dlpBase: layers of the fixed layerHeight; ref: layers from the print profile.
enum class print_mode_t : int32_t { dlpBase = 0, ref = 1 };

// The members start at the defaults of the configuration file, so a
// value-initialised record is the default configuration.
struct config_fix_open_poly_t {
  bool enable = true;
  float maxGapDist = 15.f;
  float maxGapRatio = 0.5f;
};

struct config_dimension_t {
  bool enable = false;
  float innerOfs = 0.f;
  float outerOfs = 0.f;
};

struct config_raft_t {
  bool enable = true;
  float margin = 5.f;
  float thickness = 0.2f;
  bool squareOutline = true;
  float outlineZPrecision = 0.1f;
  bool bevelEdge = false;
  int32_t edgeAngle = 30;
  float edgeHeight = 2.f;
  float edgeThickness = 1.f;
};

struct config_raft_name_t {
  bool enable = true;
  float lineHeight = 5.f;
  float thickness = 0.2f;
  float maxMargin = 1.f;
};

struct config_infill_t {
  bool enable = false;
  bool hollowTouchPlat = false;
  int32_t topSolidCnt = 40;
  int32_t bottomSolidCnt = 40;
  float shellThickness = 2.f;
  float infillThickness = 1.f;
  float density = 0.2f;
  float zPrecision = 0.1f;
};

struct config_bottom_hole_infill_t {
  bool enable = false;
  int32_t layerCnt = 10;
  float infillThickness = 2.f;
  float density = 0.5f;
};

struct config_die_hole_t {
  float minHoleArea = 1.f;
  float maxEstimatedArea = 150.f;
  float minHoleAngle = 45.f;
};

struct config_support_space_t {
  float space = 0.f;
  float tipTopHeight = 0.6f;
  int32_t maxSpaceAngle = 30;
  float maxSpliceDist = 0.05f;
};

struct config_poly2img_t {
  float sizeX = 192.f;
  float sizeY = 120.f;
  float sizeZ = 200.f;
  int32_t pixelX = 1920;
  int32_t pixelY = 1080;
  float adjustX = 100.f;
  float adjustY = 100.f;
  int32_t grayLevel = 256;
  bool flipXy = false;
};

struct config_dlp_base_param_t {
  float baseTime = 3.f;
  int32_t attachLayerCnt = 4;
  float attachTime = 5.f;
  int32_t gradualTimeLayerCnt = 8;
  float lightIntensityRatio = 1.f;
  int32_t printMode = 0;
  std::string color = "red";
};

// Every numeric setting of one slice, as the INI configuration holds it.
// Lengths in millimetres, angles in degrees, times in seconds.
struct slicer_config_t {
  float precision = 0.1f;
  float layerHeight = 0.18f;
  print_mode_t printMode = print_mode_t::dlpBase;
  config_fix_open_poly_t fixOpenPoly;
  config_dimension_t dimension;
  config_raft_t raft;
  config_raft_name_t raftName;
  config_infill_t infill;
  config_bottom_hole_infill_t bottomHoleInfill;
  config_die_hole_t dieHole;
  config_support_space_t supportSpace;
  config_poly2img_t poly2img;
  config_dlp_base_param_t dlpBaseParam;
};

}  // namespace zrslicer
