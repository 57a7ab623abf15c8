#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/load_models.h"
#include "zrslicer/slice_gen_parts.h"

namespace zrslicer {

struct slice_data_t;

// Takes the layers of the SLC models into the model layers: every model
// layer gets one volume per SLC model, behind the mesh models' volumes,
// filled from the SLC layer at the layer's height. Also loads the SLC
// models' label files. Built for its stage, run once with doCraft, dropped.
class SliceSlc {
 public:
  explicit SliceSlc(loaded_models_t& models);
  void doCraft(slice_data_t& data);
  void initVals(const slicer_config_t& config);

  // Appends this model's volume of the layer at `z` (µm) to `volumes`.
  void sliceVolumeLayer(const SlcData& slc, const opt_model_t& model, int32_t z,
                        const ref_section_t* section, std::vector<volume_data_t>& volumes) const;
  // The SLC layer holding the height `z` (µm), or -1 when the model has no
  // layer there (below its first layer, too, never layer 0).
  static int64_t slcLayerIndex(const SlcData& slc, int32_t z);

 private:
  loaded_models_t& m_models;
  int32_t m_tolerance = 0;  // µm
  SliceGenParts m_parts;
};

}  // namespace zrslicer
