#pragma once

namespace engine {

// One line on standard output, after "[file, line]: "; a line end is added
// when the text has none.
void engineLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace engine

#define ENGINE_LOG(...) ::engine::engineLog(__FILE_NAME__, __LINE__, __VA_ARGS__)
