#pragma once
// Hand-made file bytes for the loader tests: a little-endian writer and a
// file object that lives in memory.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "zrslicer/virtual_file.h"

class LeBytes {
 public:
  LeBytes& u8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  LeBytes& u16(uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
  LeBytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xff);
    return *this;
  }
  LeBytes& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  LeBytes& raw(const std::string& s) {
    bytes += s;
    return *this;
  }
  LeBytes& zeros(size_t n) {
    bytes.append(n, '\0');
    return *this;
  }
  void save(const std::string& path) const {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string bytes;
};

// A file whose content is a string. Counts its opens and closes so tests
// can see that a loader closes what it opened, also when it fails.
class MemoryFile : public zrslicer::VirtualFile {
 public:
  explicit MemoryFile(std::string content) : m_data(std::move(content)) {}

  void open(open_mode_t) override {
    if (m_open) throw std::runtime_error("opened twice");
    m_open = true;
    m_pos = 0;
    ++opens;
  }
  void close() override {
    if (m_open) ++closes;
    m_open = false;
  }
  void flush() override {}
  int64_t read(void* buffer, uint32_t size) override {
    if (!m_open) return -1;
    const size_t end = std::min(m_data.size(), readable);
    const size_t n = std::min<size_t>(size, end - std::min(m_pos, end));
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return static_cast<int64_t>(n);
  }
  int64_t write(const void*, uint32_t) override { return -1; }
  int seek(int64_t offset, seek_dir_t dir) override {
    if (!m_open) return -1;
    int64_t base = 0;
    if (dir == seek_cur) base = static_cast<int64_t>(m_pos);
    else if (dir == seek_end) base = static_cast<int64_t>(m_data.size());
    else if (dir != seek_beg) return -1;
    if (base + offset < 0) return -1;
    m_pos = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t tell() override { return static_cast<int64_t>(m_pos); }
  void commit() override {}

  int opens = 0;
  int closes = 0;
  // Reads end after this many bytes while the size stays: a file that
  // shrinks while it is read.
  size_t readable = SIZE_MAX;

 private:
  std::string m_data;
  size_t m_pos = 0;
  bool m_open = false;
};
