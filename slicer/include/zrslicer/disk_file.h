#pragma once

#include <cstdio>
#include <string>

#include "zrslicer/virtual_file.h"

namespace zrslicer {

// A file on disk, named by its path. Nothing is opened until open().
class DiskFile : public VirtualFile {
 public:
  explicit DiskFile(std::string path);
  ~DiskFile() override;

  void open(open_mode_t mode) override;
  void close() override;
  void flush() override;
  int64_t read(void* buffer, uint32_t size) override;
  int64_t write(const void* data, uint32_t size) override;
  int seek(int64_t offset, seek_dir_t dir) override;
#ifndef ZRSLICER_APP_FILE
  int64_t tell() override;
#endif
  void commit() override;

  const std::string& path() const { return m_path; }
  // The open file's descriptor for positioned reads beside the stream
  // (pread leaves the stream's position alone); -1 when closed.
  int descriptor() const;

 private:
  void discardPending();

  std::string m_path;
  FILE* m_file = nullptr;
  // Set while written data waits in m_pendingPath for commit().
  bool m_pending = false;
  bool m_writeFailed = false;
  std::string m_pendingPath;
};

}  // namespace zrslicer
