#pragma once

#include <string>

namespace com {

// POSIX file wrapper used for uploads, CRC checks and the protocol logs.
class FileHandle {
public:
    // Throws std::runtime_error "Invalid file mode" when neither mode is set.
    // private_append opens for appending, mode 0600, refusing a symbolic link
    // (the protocol logs).
    FileHandle(const std::string& path, bool read, bool write, bool private_append = false);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool open();
    bool close();

    // Size of the file at the path (stat); -1 when it cannot be examined.
    long long get_file_size() const;
    // Size of the open file itself (fstat); -1 when not open or not a regular file.
    long long get_open_size() const;

    bool read_data(char* buffer, int size, int& len);
    bool write_data(const char* buffer, int size, int& len);

    static bool get_filename(const std::string& path, std::string& name);

    bool is_open() const { return opened; }
    int get_descriptor() const { return descriptor; }
    const std::string& get_path() const { return path; }

private:
    std::string path;
    bool readable;
    bool writable;
    bool private_append;
    bool opened = false;
    int descriptor = -1;
};

} // namespace com
