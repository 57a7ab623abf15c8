/*
 * Converts decimal text to float in single precision, taking '.' as the decimal point whatever the
 * locale, stopping at the first character that does not fit, and giving 0 for null or for text
 * that starts with no number.
 */
#include "com/com_atof.h"

#include <cctype>
#include <cstdlib>

namespace com {

float Atof(const char* text)
{
    if (!text)
        return 0.0f;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && *p < 0x80 && std::isspace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    float value = 0.0f;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0f + static_cast<float>(*p++ - '0');
    if (*p == '.') {
        ++p;
        float factor = 0.1f;
        while (*p >= '0' && *p <= '9') {
            // For 12.25, value is 12 here and then gains 2 * 0.1 and 5 * 0.01.
            value += static_cast<float>(*p++ - '0') * factor;
            factor *= 0.1f;
        }
    }
    if (*p == 'e' || *p == 'E') {
        // The exponent is read as a signed 8-bit number, as the printers write it.
        const signed char exponent = static_cast<signed char>(std::atoi(reinterpret_cast<const char*>(p + 1)));
        // An exponent beyond the 8-bit range has wrapped by now: 200 arrives as -56.
        if (exponent > 0)
            for (int i = 0; i < exponent; ++i)
                value *= 10.0f;
        else
            for (int i = 0; i < -exponent; ++i)
                value *= 0.1f;
    }
    return negative ? -value : value;
}

} // namespace com
