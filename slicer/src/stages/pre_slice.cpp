/*
 * Warns about models that reach above the build height and then has LayerTable fill the slice
 * data. The warnings change nothing in the models. Meshes and SLC models are each read together
 * with their option entries by a shared index, so both lists of a pair must have the same length
 * and order.
 */
#include "zrslicer/pre_slice.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "stages/stage_warnings.h"
#include "zrslicer/layer_table.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

std::string millimetres(double mm) {
  std::ostringstream text;
  // The classic locale keeps the decimal separator a point whatever the user's settings.
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(3) << mm;
  return text.str();
}

// The printer cannot lift the platform above its build height: what lies
// above it is cut off there, as below z = 0, and said so.
void warn_above_build_height(const char* kind, const opt_model_t& model, std::size_t index, const AABB3i& box,
                             const slicer_config_t& config) {
  if (box.empty()) return;
  const double raft = config.raft.enable ? config.raft.thickness : 0.0;
  // The model stands on the raft, so its thickness is added: 199000 µm and a 1.5 mm raft reach
  // 200.5 mm, which exceeds a height of 200 mm.
  const double top = double(box.maxZ) / 1000.0 + raft;
  const double height = config.poly2img.sizeZ;
  if (!(top > height)) return;
  warn(model_label(kind, model, index) + " reaches " + millimetres(top) + " mm above the platform, over the build height of " +
       millimetres(height) + " mm; what lies above is left out.");
}

}  // namespace

PreSlice::PreSlice(const opt_data_t& options, loaded_models_t& models)
    : m_options(options), m_models(models) {}

void PreSlice::doCraft(slice_data_t& data) {
  for (std::size_t k = 0; k < m_models.meshes.size(); ++k)
    warn_above_build_height("mesh", *m_models.meshModels[k], k, m_models.meshes[k].aabb, data.config);
  for (std::size_t k = 0; k < m_models.slcs.size(); ++k)
    warn_above_build_height("SLC", *m_models.slcModels[k], k, m_models.slcs[k].calcAabb(), data.config);
  LayerTable(m_options, m_models.meshes, m_models.slcs).doCraft(data);
}

}  // namespace zrslicer
