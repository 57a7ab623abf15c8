#pragma once

#include <QString>

// Text forms shared by the solution records: numbers in the general format
// with six significant digits and '.' whatever the locale, flags as 1 or 0,
// and token parsers that throw std::invalid_argument on a bad token.
namespace PrefText {

QString number(double v);
QString flag(bool b);

float toFloat(const QString& s);
double toDouble(const QString& s);
int toInt(const QString& s);
// A decimal integer; non-zero is true.
bool toBool(const QString& s);

} // namespace PrefText
