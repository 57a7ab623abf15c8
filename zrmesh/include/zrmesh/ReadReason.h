#pragma once

#include <exception>
#include <string>

namespace zrmesh {

// The readers' reasons for a refused file (ReadFailure.h), in words for the
// user and without the path.

// A reason for the user's message, formatted like printf.
std::string reasonText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// noteReadFailure(reasonText(...)).
void noteReadReason(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Why the file at path could not be opened for reading, from errno of the
// failed open (or the file's kind when it opened as no plain file).
void noteOpenFailure(const std::string& path, int error);
// For readers that open the file through a library: notes why the path
// cannot be read as a plain file and gives true, or gives false when it can.
bool noteIfUnreadable(const std::string& path);
// Why a read that threw was given up: out of memory, the file's end, or
// the exception's own words.
void noteReadException(const std::exception& e);

} // namespace zrmesh
