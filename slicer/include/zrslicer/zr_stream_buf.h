#pragma once

#include <streambuf>

namespace zrslicer {

class IVirtualFile;

// Stream buffer over an IVirtualFile: reads in blocks of 4096 bytes, writes
// every character straight through to the file (no put area).
class ZRStreamBuf : public std::streambuf {
 public:
  static constexpr int k_bufferSize = 4096;

  explicit ZRStreamBuf(IVirtualFile* file);

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* data, std::streamsize count) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int_type overflow(int_type ch) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  IVirtualFile* m_file;
  char m_buffer[k_bufferSize];
};

}  // namespace zrslicer
