#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace svfuzz {

// One reader of outside input, run on one input: it must take any bytes
// without crashing, hanging or reading out of bounds. Refusing them (an
// error code, a caught exception) is fine; an exception that leaves the
// reader is a fault and ends the run.
struct reader_t {
    const char* name;
    void (*run)(const uint8_t* data, size_t size);
};

const std::vector<reader_t>& readers();
// Null when no reader has that name.
const reader_t* findReader(const std::string& name);

// The input as a file of its own (in a folder of this process, removed at
// exit), named with the extension the reader picks its format by.
std::string inputFile(const uint8_t* data, size_t size, const std::string& extension);
// A path in that folder, for outputs and side files.
std::string scratchPath(const std::string& name);
// A file of that folder holding the bytes; its path.
std::string scratchFile(const std::string& name, const uint8_t* data, size_t size);

} // namespace svfuzz
