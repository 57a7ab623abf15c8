#include "zrslicer/export_die_info.h"

namespace zrslicer {

ExportDieInfo::ExportDieInfo(const opt_data_t& options) : m_options(options) {}

void ExportDieInfo::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
