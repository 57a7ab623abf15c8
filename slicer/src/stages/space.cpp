#include "zrslicer/space.h"

namespace zrslicer {

void Space::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
