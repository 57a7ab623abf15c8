#pragma once

namespace com {

// Parses the decimal number at the start of text, independent of the locale;
// text after the number is ignored, a text without one gives 0.
float Atof(const char* text);

} // namespace com
