#pragma once

#include <cstddef>
#include <cstdint>

#include "zrslicer/hexa_hollow.h"

namespace zrslicer {

struct slice_data_t;
struct slicer_config_t;

// Hollows the general and dental-die models: a shell along every outline,
// solid floors and ceilings, and a honeycomb in between.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class Infill {
 public:
  void doCraft(slice_data_t& data);
  // The settings from the configuration; doCraft does this itself.
  void init_vals(const slicer_config_t& config);
  // The inner shells of one volume in every layer, reporting the stage
  // fraction from `start` to `end`.
  void gen_innner_shell(slice_data_t& data, std::size_t volume, float start, float end);

  int32_t shell_thickness() const { return m_shellThickness; }
  // The counts, the tolerance and the minimum area live with the lattice
  // generator, which uses them layer by layer.
  const HexaHollow& hollow() const { return m_hollow; }

 private:
  int32_t m_shellThickness = 0;  // µm
  HexaHollow m_hollow;
};

}  // namespace zrslicer
