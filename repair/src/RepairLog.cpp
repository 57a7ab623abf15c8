/*
 * Switches only the calling thread to the "C" locale around the print, then restores what it had.
 */
#include "RepairLog.h"

#include <clocale>
#include <cstdarg>
#include <locale.h>

#include <zrmesh/MeshUtils.h>

namespace zrrepair {

void repairLog(const char* file, int line, const char* format, ...)
{
    // Made on the first call and reused; if newlocale fails, the message still prints, in the
    // thread's current locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = static_cast<locale_t>(nullptr);
    if (cLocale) {
        previous = uselocale(cLocale);
    }
    va_list args;
    va_start(args, format);
    zrmesh::MeshUtils::printLogV(file, line, format, args);
    va_end(args);
    if (cLocale) {
        uselocale(previous);
    }
}

} // namespace zrrepair
