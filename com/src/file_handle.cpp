/*
 * Wraps a POSIX file descriptor whose access mode is fixed at construction and which the
 * destructor closes. Reads, writes and get_open_size need a successful open first, while
 * get_file_size looks the path up afresh. The transfer methods hide interrupted and partial system
 * calls from their callers.
 */
#include "com/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace com {

// Nothing is opened here; a handle that could neither read nor write is refused with an exception.
FileHandle::FileHandle(const std::string& path_, bool read, bool write, bool append)
    : path(path_), readable(read), writable(write), private_append(append)
{
    if (!read && !write)
        throw std::runtime_error("Invalid file mode");
}

FileHandle::~FileHandle() { close(); }

bool FileHandle::open()
{
    if (opened)
        return true;
    int flags = O_CLOEXEC;
    mode_t mode = 0644;
    if (readable && writable)
        flags |= O_CREAT | O_RDWR;
    else if (writable)
        flags |= O_CREAT | O_WRONLY;
    else
        flags |= O_RDONLY | O_NONBLOCK; // a FIFO or device must not block the open or the reads
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. Mode 0600
    // matters only when this call creates the file; an existing one keeps its permissions.
    if (private_append && writable) {
        flags |= O_APPEND | O_NOFOLLOW;
        mode = 0600;
    }
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0)
        return false;
    descriptor = fd;
    opened = true;
    return true;
}

// Can be called repeatedly: the descriptor is reset to -1, so a number the system may have reused
// is not closed again.
bool FileHandle::close()
{
    if (opened && descriptor >= 0)
        ::close(descriptor);
    opened = false;
    descriptor = -1;
    return true;
}

long long FileHandle::get_file_size() const
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

// Asks the descriptor, so renaming or replacing the path after open does not change the answer.
// Only a regular file has a size here; otherwise the result is -1.
long long FileHandle::get_open_size() const
{
    struct stat st{};
    if (!opened || fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

// Success with len below size means the end of the file was reached. On failure len is left
// untouched.
bool FileHandle::read_data(char* buffer, int size, int& len)
{
    if (size <= 0) {
        len = 0;
        return true;
    }
    if (!opened)
        return false;
    int got = 0;
    while (got < size) {
        ssize_t n = ::read(descriptor, buffer + got, static_cast<size_t>(size - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    len = got;
    return true;
}

bool FileHandle::write_data(const char* buffer, int size, int& len)
{
    if (!opened)
        return false;
    // A write may accept only part of the data, so the loop continues from there. If it fails
    // midway, len still tells how many bytes went out.
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(descriptor, buffer + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            len = done;
            return false;
        }
        if (n == 0) {
            len = done;
            return false;
        }
        done += static_cast<int>(n);
    }
    len = done;
    return true;
}

bool FileHandle::get_filename(const std::string& path, std::string& name)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        name = path;
        return true;
    }
    name = path.substr(slash + 1);
    // Trailing spaces are cut: "dir/a.gx  " gives "a.gx", and a last part of only spaces gives an
    // empty name.
    std::string::size_type end = name.find_last_not_of(' ');
    name.erase(end == std::string::npos ? 0 : end + 1);
    return true;
}

} // namespace com
