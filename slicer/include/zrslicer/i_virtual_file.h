#pragma once

#include <cstdint>
#include <streambuf>

namespace zrslicer {

// One file the engine reads or writes. Parsers and writers reach files only
// through this, so they never deal with paths or stdio themselves.
//
// The main program builds these classes with ZRSLICER_APP_FILE defined: its
// interface has no tell(), and the stream buffer answers a seek with the
// requested offset instead of the file position.
class IVirtualFile {
 public:
  enum open_mode_t : int32_t { mode_read = 0, mode_write = 1 };
  // The same numbers as std::ios_base::beg, cur and end.
  enum seek_dir_t : int32_t { seek_beg = 0, seek_cur = 1, seek_end = 2 };

  virtual ~IVirtualFile() = default;
  // Throws std::runtime_error "fail to open file <path>" on failure.
  // Any mode other than mode_read writes.
  virtual void open(open_mode_t mode) = 0;
  virtual void close() = 0;
  virtual void flush() = 0;
  virtual std::streambuf* rdbuf() const = 0;
  // Bytes read (0 at the end), or -1 when the file is not open.
  virtual int64_t read(void* buffer, uint32_t size) = 0;
  // Bytes written, or -1 when the file is not open.
  virtual int64_t write(const void* data, uint32_t size) = 0;
  // 0 on success, -1 on failure or when the file is not open.
  virtual int seek(int64_t offset, seek_dir_t dir) = 0;
#ifndef ZRSLICER_APP_FILE
  // Current byte position; only meaningful on an open file.
  virtual int64_t tell() = 0;
#endif
  // Writing goes to a temporary file beside the target, so an earlier file
  // under the same name survives a failed or abandoned write. commit()
  // closes the file and puts what was written in place of the target; it
  // throws std::runtime_error "fail to write file <path>" when any write,
  // the flush or the rename failed (the target is then left as it was).
  // Without a commit the written data is dropped. Harmless when nothing
  // was written.
  virtual void commit() = 0;
};

}  // namespace zrslicer
