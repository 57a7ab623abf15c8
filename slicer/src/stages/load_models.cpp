/*
 * Loads each model with the loader for its format and stores, at the same index, a pointer to its
 * option entry, so the options must outlive the loaded models and their model list must not
 * change.
 */
#include "zrslicer/load_models.h"

#include "zrslicer/slc_loader.h"
#include "zrslicer/stl_loader.h"
#include "zrslicer/zrm_loader.h"

namespace zrslicer {

void load_models(const opt_data_t& options, loaded_models_t& models) {
  for (const opt_model_t& model : options.models) {
    if (model.format == obj_format_type_t::slc) {
      models.slcs.push_back(SlcLoader::load(model.file));
      models.slcModels.push_back(&model);
    } else {
      models.meshes.push_back(model.format == obj_format_type_t::zrm ? ZrmLoader::load(model.file)
                                                                     : StlLoader::load(model.file));
      models.meshModels.push_back(&model);
    }
  }
}

}  // namespace zrslicer
