#include "zrslicer/export.h"

#include "zrslicer/export_svg.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

Export::Export(const opt_data_t& options) {
  if (options.svg) m_writer = std::make_unique<ExportSvg>(options);
  // The wts and wtz writers are not built yet; such runs write nothing.
}

Export::~Export() = default;

void Export::doCraft(slice_data_t& data) {
  if (!m_writer) return;
  m_writer->init_vals(data.config);
  m_writer->do_export(data);
}

}  // namespace zrslicer
