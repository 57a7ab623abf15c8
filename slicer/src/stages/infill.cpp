#include "zrslicer/infill.h"

namespace zrslicer {

void Infill::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
