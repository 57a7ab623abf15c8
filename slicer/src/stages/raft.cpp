#include "zrslicer/raft.h"

namespace zrslicer {

Raft::Raft(const opt_data_t& options) : m_options(options) {}

void Raft::doCraft(slice_data_t& data) { (void)data; }

}  // namespace zrslicer
