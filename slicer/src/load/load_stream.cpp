/*
 * Reads a virtual file front to back through a block buffer, while tracking the position and the
 * size found at opening. readSome and readLine both consume the buffer that fill loads, so they
 * can be mixed freely. read, and the helpers built on it, turn a short read into an exception with
 * the caller's message, whereas readAt reports it by its result. Moving the underlying stream
 * requires emptying the buffer and resetting the position with it, as rewind and readAt do.
 */
#include "load/load_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zrslicer {

namespace {

constexpr size_t k_blockSize = 1 << 16;

}  // namespace

LoadStream::LoadStream(IVirtualFile& file, const char* truncatedMessage)
    : m_file(file), m_message(truncatedMessage), m_in(nullptr), m_buf(k_blockSize) {
  m_file.open(IVirtualFile::mode_read);
  m_in.rdbuf(m_file.rdbuf());
  m_in.clear();
  const auto end = m_in.rdbuf()->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  if (end == std::streampos(-1) || m_in.rdbuf()->pubseekpos(0, std::ios_base::in) != 0) {
    // The destructor does not run for an object whose constructor throws, so the file is closed
    // here.
    m_file.close();
    fail();
  }
  m_size = static_cast<uint64_t>(std::streamoff(end));
}

LoadStream::~LoadStream() { m_file.close(); }

void LoadStream::fail() const { throw std::runtime_error(m_message); }

void LoadStream::require(uint64_t count, uint64_t itemSize) const {
  // Dividing avoids the overflow that count * itemSize could hit with a corrupt count. With 99
  // bytes left and items of 50, the quotient is 1, so a count of 2 fails.
  if (itemSize != 0 && count > remaining() / itemSize) fail();
}

void LoadStream::rewind() {
  // A read that ran into the end leaves the stream in a failed state, in which further reads would
  // deliver nothing.
  m_in.clear();
  if (m_in.rdbuf()->pubseekpos(0, std::ios_base::in) != 0) fail();
  m_begin = m_end = 0;
  m_pos = 0;
}

// Overwrites the buffer, so it may be called only once the buffer is used up. The last block is
// usually shorter, hence the count from gcount.
bool LoadStream::fill() {
  m_in.read(m_buf.data(), static_cast<std::streamsize>(m_buf.size()));
  m_begin = 0;
  m_end = static_cast<size_t>(m_in.gcount());
  return m_end > 0;
}

size_t LoadStream::readSome(void* dst, size_t n) {
  auto* out = static_cast<char*>(dst);
  size_t done = 0;
  while (done < n) {
    if (m_begin == m_end) {
      // Large reads bypass the block buffer.
      if (n - done >= m_buf.size()) {
        // Reached only with an empty buffer, so the bytes stay in order. With 100 bytes buffered
        // and 70000 wanted, the 100 are copied first and the other 69900 are read directly.
        m_in.read(out + done, static_cast<std::streamsize>(n - done));
        const auto got = static_cast<size_t>(m_in.gcount());
        done += got;
        m_pos += got;
        break;
      }
      if (!fill()) break;
    }
    const size_t take = std::min(n - done, m_end - m_begin);
    std::memcpy(out + done, m_buf.data() + m_begin, take);
    m_begin += take;
    done += take;
    m_pos += take;
  }
  // The size learnt at the start bounds every check; a file that grew
  // since is read no further than that.
  if (m_pos > m_size) m_size = m_pos;
  return done;
}

void LoadStream::read(void* dst, size_t n) {
  if (readSome(dst, n) != n) fail();
}

bool LoadStream::readAt(uint64_t offset, void* dst, size_t n) {
  m_in.clear();
  const std::streampos at{std::streamoff(offset)};
  if (m_in.rdbuf()->pubseekpos(at, std::ios_base::in) != at) return false;
  // The buffered bytes belong to the old position. Sequential reading goes on behind the bytes
  // read here.
  m_begin = m_end = 0;
  m_pos = offset;
  return readSome(dst, n) == n;
}

void LoadStream::skip(uint64_t n) {
  char scratch[4096];
  while (n > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(n, sizeof scratch));
    // Reading rather than seeking makes a skip past the end fail like any other short read.
    read(scratch, step);
    n -= step;
  }
}

uint8_t LoadStream::u8() {
  unsigned char b;
  read(&b, 1);
  return b;
}

uint32_t LoadStream::u32() {
  unsigned char b[4];
  read(b, 4);
  return le32(b);
}

float LoadStream::f32() {
  unsigned char b[4];
  read(b, 4);
  return leFloat(b);
}

LoadStream::line_t LoadStream::readLine(std::string& line, size_t maxLen) {
  line.clear();
  bool any = false;
  bool tooLong = false;
  for (;;) {
    if (m_begin == m_end && !fill()) break;
    any = true;
    const char* start = m_buf.data() + m_begin;
    const size_t avail = m_end - m_begin;
    const void* lf = std::memchr(start, '\n', avail);
    const size_t len = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : avail;
    if (!tooLong) {
      // An overlong line is still consumed up to its line feed, so the next call starts on the
      // following line. With maxLen 5, "abcdef" gives tooLong and an empty string.
      if (line.size() + len > maxLen) {
        tooLong = true;
        line.clear();
      } else {
        line.append(start, len);
      }
    }
    const size_t used = lf ? len + 1 : len;
    m_begin += used;
    m_pos += used;
    if (lf) break;
  }
  if (m_pos > m_size) m_size = m_pos;
  // An empty line has at least its line feed and counts as ok; a last line without one is returned
  // too.
  if (!any) return line_t::end;
  return tooLong ? line_t::tooLong : line_t::ok;
}

}  // namespace zrslicer
