#include "zrslicer/slice_slc.h"

namespace zrslicer {

SliceSlc::SliceSlc(loaded_models_t& models) : m_models(models) {}

void SliceSlc::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
