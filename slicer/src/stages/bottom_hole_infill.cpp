#include "zrslicer/bottom_hole_infill.h"

namespace zrslicer {

void BottomHoleInfill::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
