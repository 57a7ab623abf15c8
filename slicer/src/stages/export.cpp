#include "zrslicer/export.h"

namespace zrslicer {

Export::Export(const opt_data_t& options) : m_options(options) {}

void Export::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
