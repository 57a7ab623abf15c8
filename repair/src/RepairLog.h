#pragma once

namespace zrrepair {

// "[file, line]: " and the message on standard output, numbers always in the
// "C" locale whatever the program's locale.
void repairLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace zrrepair

#define ZR_LOG(...) ::zrrepair::repairLog(__FILE__, __LINE__, __VA_ARGS__)
