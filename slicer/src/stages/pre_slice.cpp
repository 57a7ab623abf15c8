#include "zrslicer/pre_slice.h"

namespace zrslicer {

PreSlice::PreSlice(const opt_data_t& options, loaded_models_t& models)
    : m_options(options), m_models(models) {}

void PreSlice::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
