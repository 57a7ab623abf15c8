#pragma once

#include <memory>

#include "zrslicer/i_virtual_file.h"

namespace zrslicer {

class ZRStreamBuf;

// A file with its own stream buffer, so iostream parsers can run on it.
class VirtualFile : public IVirtualFile {
 public:
  VirtualFile();
  ~VirtualFile() override;
  VirtualFile(const VirtualFile&) = delete;
  VirtualFile& operator=(const VirtualFile&) = delete;

  std::streambuf* rdbuf() const override;

 private:
  std::unique_ptr<ZRStreamBuf> m_buf;
};

}  // namespace zrslicer
