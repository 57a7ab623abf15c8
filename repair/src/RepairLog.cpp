#include "RepairLog.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace zrrepair {

void repairLog(const char* file, int line, const char* format, ...)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = static_cast<locale_t>(nullptr);
    if (cLocale) {
        previous = uselocale(cLocale);
    }
    const char* name = std::strrchr(file, '/');
    std::printf("[%s, %d]: ", name ? name + 1 : file, line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    if (cLocale) {
        uselocale(previous);
    }
}

} // namespace zrrepair
