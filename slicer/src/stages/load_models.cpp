#include "zrslicer/load_models.h"

namespace zrslicer {

void load_models(const opt_data_t& options, loaded_models_t& models) {
  for (const opt_model_t& model : options.models) {
    if (model.format == obj_format_type_t::slc)
      models.slcModels.push_back(&model);
    else
      models.meshModels.push_back(&model);
  }
}

}  // namespace zrslicer
