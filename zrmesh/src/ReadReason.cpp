/*
 * Turns failed opens, unreadable paths and exceptions into a sentence for the user and leaves it
 * in the calling thread's slot through noteReadFailure. Fixed sentences are stored as they are;
 * those with an errno text or other values are formatted by vformat first. A later note replaces
 * an earlier one.
 */
#include "zrmesh/ReadReason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ios>
#include <new>
#include <vector>

#include "zrmesh/ReadFailure.h"

namespace zrmesh {

namespace {

std::string vformat(const char* format, va_list args)
{
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second pass.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (size <= 0) {
        return std::string();
    }
    std::vector<char> text(static_cast<size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(size));
}

} // namespace

std::string reasonText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

void noteReadReason(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    noteReadFailure(vformat(format, args));
    va_end(args);
}

void noteOpenFailure(const std::string& path, int error)
{
    // The caller's errno came in by value, so this stat cannot disturb it; what the path is
    // outranks the error code.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        noteReadFailure(S_ISDIR(st.st_mode) ? "It is a folder, not a file." : "It is no plain file.");
        return;
    }
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        noteReadFailure("The file does not exist.");
        break;
    case EACCES:
    case EPERM:
        noteReadFailure("No permission to read the file.");
        break;
    default:
        noteReadReason("The file cannot be opened (%s).", std::strerror(error));
        break;
    }
}

bool noteIfUnreadable(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        noteOpenFailure(path, errno);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        // No call has failed, so there is no errno to hand on; the other function's own stat picks
        // the sentence.
        noteOpenFailure(path, 0);
        return true;
    }
    // Only regular files get here: opening a FIFO for reading could block until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        noteOpenFailure(path, errno);
        return true;
    }
    ::close(fd);
    return false;
}

void noteReadException(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        noteReadFailure("There is not enough memory to read the file.");
    } else if (dynamic_cast<const std::ios_base::failure*>(&e)) {
        noteReadFailure("The file ends before its data.");
    } else {
        noteReadReason("The file cannot be read (%s).", e.what());
    }
}

} // namespace zrmesh
