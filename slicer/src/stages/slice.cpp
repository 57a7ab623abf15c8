#include "zrslicer/slice.h"

namespace zrslicer {

Slice::Slice(loaded_models_t& models) : m_models(models) {}

void Slice::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
