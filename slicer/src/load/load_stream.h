#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "zrslicer/i_virtual_file.h"

namespace zrslicer {

// Sequential little-endian reading of one model file through its stream
// buffer. Opens the file for reading when made and closes it when dropped.
// It knows the file size, so a loader can check every count against what
// the file can still hold before allocating anything; every failed read
// throws std::runtime_error with the loader's message.
class LoadStream {
 public:
  LoadStream(IVirtualFile& file, const char* truncatedMessage);
  ~LoadStream();
  LoadStream(const LoadStream&) = delete;
  LoadStream& operator=(const LoadStream&) = delete;

  uint64_t size() const { return m_size; }
  uint64_t pos() const { return m_pos; }
  uint64_t remaining() const { return m_size - m_pos; }
  // Throws the loader's message unless `count` items of `itemSize` bytes
  // can still follow.
  void require(uint64_t count, uint64_t itemSize) const;
  [[noreturn]] void fail() const;

  void rewind();
  // Up to `n` bytes; answers how many were read.
  size_t readSome(void* dst, size_t n);
  // Exactly `n` bytes, else the loader's message.
  void read(void* dst, size_t n);
  void skip(uint64_t n);
  // Exactly `n` bytes from byte `offset`, answering false when the file
  // holds fewer; the stream is then at offset + n (or the file's end).
  bool readAt(uint64_t offset, void* dst, size_t n);
  uint8_t u8();
  uint32_t u32();
  float f32();

  enum class line_t { ok, tooLong, end };
  // The next line without its line feed. A line of more than `maxLen`
  // characters is skipped up to its line feed and answered tooLong; an
  // unterminated last line counts as a line; end when nothing is left.
  line_t readLine(std::string& line, size_t maxLen);

  // Little-endian decoding of a raw buffer.
  static uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  static float leFloat(const unsigned char* p) {
    const uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  bool fill();

  IVirtualFile& m_file;
  const char* m_message;
  std::istream m_in;
  std::vector<char> m_buf;
  size_t m_begin = 0;
  size_t m_end = 0;
  uint64_t m_size = 0;
  uint64_t m_pos = 0;
};

}  // namespace zrslicer
