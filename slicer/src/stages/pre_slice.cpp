#include "zrslicer/pre_slice.h"

#include "zrslicer/layer_table.h"

namespace zrslicer {

PreSlice::PreSlice(const opt_data_t& options, loaded_models_t& models)
    : m_options(options), m_models(models) {}

void PreSlice::doCraft(slice_data_t& data) {
  LayerTable(m_options, m_models.meshes, m_models.slcs).doCraft(data);
}

}  // namespace zrslicer
