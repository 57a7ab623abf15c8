#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zrslicer {

// The print profile: exposure and z-axis motion per range of layers.
// Numbers are doubles unless marked; lengths in millimetres.

struct ref_preparation_t {
  double startLift = 0.0;
  double waitTime = 0.0;
};

// Section kinds, as general.printMode holds them.
enum ref_print_mode_t : int32_t {
  ref_mode_dlp = 0,
  ref_mode_fastDlp = 1,
  ref_mode_clip = 2,
  ref_mode_backflowClip = 3,
};

struct ref_general_t {
  int32_t printMode = ref_mode_dlp;
  int32_t firstLayer = 0;  // inclusive range of layer indices, raft layers included
  int32_t lastLayer = 0;
  double layerHeight = 0.0;
};

struct ref_projector_t {
  double lightIntensity = 0.0;
  double baseTime = 0.0;
  double lightOnDelay = 0.0;
  double lightOffDelay = 0.0;
};

struct ref_image_t {
  bool xyAliasing = false;
  bool zAliasing = false;
  int32_t grayLevel = 0;
  double adjustX = 0.0;
  double adjustY = 0.0;
  double outlineOffset = 0.0;
};

struct ref_dlp_motion_t {
  double dist = 0.0;
  double accDecTime = 0.0;
  double speed = 0.0;
};

// Not polymorphic: general.printMode tells the kind. Sections are held by
// shared pointers made for their own kind, so each is deleted as that kind.
struct ref_section_t {
  ref_general_t general;
  ref_projector_t projector;
  ref_image_t image;
};

struct ref_dlp_section_t : ref_section_t {
  ref_dlp_motion_t slowLift;
  ref_dlp_motion_t fastLift;
  ref_dlp_motion_t fastDrop;
  ref_dlp_motion_t slowDrop;
};

struct ref_fast_dlp_section_t : ref_section_t {
  ref_dlp_motion_t slowLift;
};

struct ref_clip_section_t : ref_section_t {
  double accDecTime = 0.0;
  double speed = 0.0;
};

struct ref_backflow_clip_section_t : ref_section_t {
  double accDecTime = 0.0;
  double speed = 0.0;
  int32_t backflowIntervel = 0;
  double backflowLiftDist = 0.0;
};

struct ref_config_t {
  ref_preparation_t preparation;
  std::vector<std::shared_ptr<ref_section_t>> sections;  // sorted by firstLayer
};

}  // namespace zrslicer
