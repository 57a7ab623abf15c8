#include "zrslicer/zr_stream_buf.h"

#include <algorithm>
#include <cstdint>

#include "zrslicer/i_virtual_file.h"

namespace zrslicer {

ZRStreamBuf::ZRStreamBuf(IVirtualFile* file) : m_file(file) { setg(m_buffer, m_buffer, m_buffer); }

ZRStreamBuf::int_type ZRStreamBuf::underflow() {
  const int64_t n = m_file->read(m_buffer, k_bufferSize);
  if (n < 1) return traits_type::eof();
  setg(m_buffer, m_buffer, m_buffer + n);
  return traits_type::to_int_type(m_buffer[0]);
}

std::streamsize ZRStreamBuf::xsgetn(char* data, std::streamsize count) {
  std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
  std::copy(gptr(), gptr() + done, data);
  gbump(static_cast<int>(done));
  // Whole blocks go straight to the caller, a large read in one call; the
  // file then stands where reading block by block would have left it.
  while (count - done >= k_bufferSize) {
    const std::streamsize blocks =
        std::min<std::streamsize>((count - done) / k_bufferSize, (1 << 30) / k_bufferSize) * k_bufferSize;
    const int64_t n = m_file->read(data + done, static_cast<uint32_t>(blocks));
    if (n < 1) return done;
    done += n;
    if (n < blocks) return done;
  }
  while (done < count) {
    if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) break;
    const std::streamsize take = std::min<std::streamsize>(count - done, egptr() - gptr());
    std::copy(gptr(), gptr() + take, data + done);
    gbump(static_cast<int>(take));
    done += take;
  }
  return done;
}

std::streamsize ZRStreamBuf::xsputn(const char* data, std::streamsize count) {
  // One write per call; only blocks beyond the 32-bit size are split.
  std::streamsize done = 0;
  while (done < count) {
    const auto chunk = static_cast<uint32_t>(std::min<std::streamsize>(count - done, UINT32_MAX));
    const int64_t n = m_file->write(data + done, chunk);
    if (n < 0) return done > 0 ? done : -1;
    done += n;
    if (n < chunk) break;
  }
  return done;
}

ZRStreamBuf::int_type ZRStreamBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  return m_file->write(&c, 1) == 1 ? ch : traits_type::eof();
}

ZRStreamBuf::pos_type ZRStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                           std::ios_base::openmode) {
  // Unread buffered bytes are dropped; a relative seek counts from the file
  // position, which lies after the whole block last read.
  setg(m_buffer, m_buffer, m_buffer);
  IVirtualFile::seek_dir_t fileDir = IVirtualFile::seek_beg;
  if (dir == std::ios_base::cur) fileDir = IVirtualFile::seek_cur;
  else if (dir == std::ios_base::end) fileDir = IVirtualFile::seek_end;
  if (m_file->seek(offset, fileDir) != 0) return pos_type(off_type(-1));
#ifdef ZRSLICER_APP_FILE
  return pos_type(offset);
#else
  return pos_type(m_file->tell());
#endif
}

ZRStreamBuf::pos_type ZRStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace zrslicer
