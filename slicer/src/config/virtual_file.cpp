/*
 * Gives each VirtualFile its own ZRStreamBuf over itself; rdbuf() lends it while the file keeps
 * ownership.
 */
#include "zrslicer/virtual_file.h"

#include "zrslicer/zr_stream_buf.h"

namespace zrslicer {

VirtualFile::VirtualFile() : m_buf(std::make_unique<ZRStreamBuf>(this)) {}

VirtualFile::~VirtualFile() = default;

std::streambuf* VirtualFile::rdbuf() const { return m_buf.get(); }

}  // namespace zrslicer
