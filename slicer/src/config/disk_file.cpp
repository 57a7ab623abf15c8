#include "zrslicer/disk_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrslicer {

namespace {

std::runtime_error open_error(const std::string& path) {
  return std::runtime_error("fail to open file " + path);
}

// Creates a new file beside `path` for the data of one write; the name is
// unique within the machine (process id) and the process (counter).
FILE* create_pending(const std::string& path, std::string& pendingPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    pendingPath = path + "." + std::to_string(getpid()) + "-" +
                  std::to_string(counter.fetch_add(1)) + ".part";
    const int fd = ::open(pendingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
      ::close(fd);
      ::unlink(pendingPath.c_str());
    }
    return f;
  }
  return nullptr;
}

}  // namespace

DiskFile::DiskFile(std::string path) : m_path(std::move(path)) {}

DiskFile::~DiskFile() {
  close();
  discardPending();
}

void DiskFile::open(open_mode_t mode) {
  close();
  discardPending();
  m_writeFailed = false;
  if (mode == mode_read) {
    m_file = std::fopen(m_path.c_str(), "rb");
    if (!m_file) throw open_error(m_path);
    // A folder opens but reads as empty; it must not pass for an empty file.
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0 || S_ISDIR(st.st_mode)) {
      std::fclose(m_file);
      m_file = nullptr;
      throw open_error(m_path);
    }
    return;
  }
  m_file = create_pending(m_path, m_pendingPath);
  if (!m_file) throw open_error(m_path);
  m_pending = true;
}

void DiskFile::close() {
  if (!m_file) return;
  if (std::fclose(m_file) != 0) m_writeFailed = true;
  m_file = nullptr;
  // Data that is known to be incomplete is never kept for a commit.
  if (m_pending && m_writeFailed) discardPending();
}

int DiskFile::descriptor() const { return m_file ? fileno(m_file) : -1; }

void DiskFile::flush() {
  if (m_file && std::fflush(m_file) != 0) m_writeFailed = true;
}

int64_t DiskFile::read(void* buffer, uint32_t size) {
  if (!m_file) return -1;
  return static_cast<int64_t>(std::fread(buffer, 1, size, m_file));
}

int64_t DiskFile::write(const void* data, uint32_t size) {
  if (!m_file) return -1;
  const size_t n = std::fwrite(data, 1, size, m_file);
  if (n != size) m_writeFailed = true;
  return static_cast<int64_t>(n);
}

int DiskFile::seek(int64_t offset, seek_dir_t dir) {
  if (!m_file) return -1;
  int whence;
  switch (dir) {
    case seek_beg: whence = SEEK_SET; break;
    case seek_cur: whence = SEEK_CUR; break;
    case seek_end: whence = SEEK_END; break;
    default: return -1;
  }
  return fseeko(m_file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

#ifndef ZRSLICER_APP_FILE
int64_t DiskFile::tell() { return m_file ? static_cast<int64_t>(ftello(m_file)) : -1; }
#endif

void DiskFile::commit() {
  if (m_pending && m_file) {
    // On disk before it replaces the earlier file, so a crash cannot leave
    // an empty file under the target's name.
    if (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0) m_writeFailed = true;
    close();
  }
  if (!m_pending) {
    if (m_writeFailed) {
      m_writeFailed = false;
      throw std::runtime_error("fail to write file " + m_path);
    }
    return;
  }
  if (std::rename(m_pendingPath.c_str(), m_path.c_str()) != 0) {
    discardPending();
    throw std::runtime_error("fail to write file " + m_path);
  }
  m_pending = false;
  m_pendingPath.clear();
}

void DiskFile::discardPending() {
  if (!m_pending) return;
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  ::unlink(m_pendingPath.c_str());
  m_pending = false;
  m_pendingPath.clear();
}

}  // namespace zrslicer
