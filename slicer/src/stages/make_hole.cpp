#include "zrslicer/make_hole.h"

namespace zrslicer {

MakeHole::MakeHole(const opt_data_t& options) : m_options(options) {}

void MakeHole::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
