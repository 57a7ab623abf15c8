#include "zrslicer/die_hole.h"

namespace zrslicer {

DieHole::DieHole(const opt_data_t& options) : m_options(options) {}

void DieHole::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
