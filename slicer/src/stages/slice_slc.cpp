/*
 * Fills the print layers from SLC models, which already consist of contours, so no triangles are
 * cut. For each layer, doCraft looks up every model's contours at that height, converts them to
 * micrometre rings and passes them to the part generator. initVals has to come first, since the
 * parallel tasks read the tolerance and part settings it stores.
 */
#include "zrslicer/slice_slc.h"

#include <cmath>

#include "slice/slice_label_files.h"
#include "slice/slice_units.h"
#include "zrslicer/craft_type.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

SliceSlc::SliceSlc(loaded_models_t& models) : m_models(models) {}

void SliceSlc::initVals(const slicer_config_t& config) {
  m_tolerance = trunc_um(config.precision);
  m_parts.initVals(config);
}

int64_t SliceSlc::slcLayerIndex(const SlcData& slc, int32_t z) {
  // Rounded down, not toward zero: a height just under the first SLC layer
  // must not take that layer.
  const float k = std::floor((static_cast<float>(z) / 1000.f - slc.firstZ) / slc.thickness);
  // Written as negations so that NaN is rejected too, and checked before the cast. With firstZ 0
  // and thickness 0.1, z = 250 gives 2.5 and so layer 2.
  if (!(k >= 0.f) || !(k < static_cast<float>(slc.layers.size()))) return -1;
  return static_cast<int64_t>(k);
}

void SliceSlc::sliceVolumeLayer(const SlcData& slc, const opt_model_t& model, int32_t z,
                                const ref_section_t* section,
                                std::vector<volume_data_t>& volumes) const {
  // Added before the lookup: a model with nothing at this height still leaves an empty volume of
  // its type.
  volumes.emplace_back();
  volume_data_t& volume = volumes.back();
  volume.type = SliceUtils::partType2VolumeType(model.type);
  const int64_t k = slcLayerIndex(slc, z);
  if (k < 0) return;

  Polygons rings;
  for (const SlcData::contour_t& contour : slc.layers[size_t(k)]) {
    // The file repeats the first point as the last one.
    if (contour.empty()) continue;
    // Empty contours are already skipped here, so size() - 1 cannot wrap around.
    Path ring;
    ring.reserve(contour.size() - 1);
    for (std::size_t i = 1; i < contour.size(); ++i)
      ring.emplace_back(trunc_um(contour[i].x), trunc_um(contour[i].y));
    Polygon::optimizePolygon(ring, m_tolerance);
    if (!ring.empty()) rings.push_back(std::move(ring));
  }
  // SLC models are compensated as material, whatever their kind.
  m_parts.genParts(rings, section, false, volume);
}

void SliceSlc::doCraft(slice_data_t& data) {
  if (data.layers.empty()) return;
  initVals(data.config);
  load_label_files(m_models.slcModels, data.names);

  const std::size_t n = data.layers.size();
  const craft_type_t stage = craft_type_t::sliceSlc;
  zrmesh::parallelFor(
      n,
      [&](std::size_t l) {
        // Each task appends only to its own layer, so the volumes need no lock and keep the model
        // order.
        layer_data_t& layer = data.layers[l];
        for (std::size_t m = 0; m < m_models.slcs.size(); ++m)
          sliceVolumeLayer(m_models.slcs[m], *m_models.slcModels[m], layer.z, layer.section,
                           layer.volumes);
      },
      [&](std::size_t l) {
        ProgressMgr::update(stage, craft_text(stage), float(l + 1) / float(n));
      });
}

}  // namespace zrslicer
