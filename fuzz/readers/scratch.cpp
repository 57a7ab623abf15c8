/*
 * Puts input bytes into files in a folder of this process's own, for readers that take a path.
 * inputFile goes through scratchFile, which gets its place from scratchPath; the first path asked
 * for creates the folder.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "readers.h"

namespace svfuzz {

namespace {

// Memory-backed where the system has it: inputs are written many thousand
// times a second.
struct Folder {
    Folder()
    {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        // The process id keeps runs side by side apart.
        path = std::string(base) + "/sv-fuzz-" + std::to_string(getpid());
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error) {
            std::fprintf(stderr, "sv-fuzz: cannot make %s: %s\n", path.c_str(), error.message().c_str());
            std::abort();
        }
    }
    ~Folder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

Folder& folder()
{
    // Removed at normal exit; a crash or abort skips the destructor and leaves the folder behind.
    static Folder f;
    return f;
}

} // namespace

std::string scratchPath(const std::string& name)
{
    return folder().path + "/" + name;
}

std::string inputFile(const uint8_t* data, size_t size, const std::string& extension)
{
    return scratchFile("input." + extension, data, size);
}

std::string scratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratchPath(name);
    // A repeated name, such as input.stl, replaces the previous input.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size > 0) {
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Closing first flushes the buffer, so the check below also catches late write errors.
    out.close();
    if (!out) {
        std::fprintf(stderr, "sv-fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

} // namespace svfuzz
