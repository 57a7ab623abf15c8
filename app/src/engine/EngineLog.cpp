#include "engine/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {

void engineLog(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    }
    va_end(again);
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    std::printf("[%s, %d]: %s", file, line, text.c_str());
    // The log is what is left to read after a failed slice.
    std::fflush(stdout);
}

} // namespace engine
