#pragma once

#include <QString>

#include <ostream>

// GoogleTest shows Qt texts as text, not as lists of bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
