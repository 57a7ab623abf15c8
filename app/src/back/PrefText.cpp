/*
 * Converts between values and text tokens; the parsers share one failure path, bad(), so a
 * malformed token never yields a number.
 */
#include "back/PrefText.h"

#include <stdexcept>

namespace PrefText {

namespace {

[[noreturn]] void bad(const QString& s)
{
    throw std::invalid_argument("bad token: " + s.toStdString());
}

} // namespace

// Six digits can round: 0.05 stays "0.05", but 1234567 becomes "1.23457e+06".
QString number(double v) { return QString::number(v, 'g', 6); }

QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

float toFloat(const QString& s)
{
    bool ok = false;
    const float v = s.toFloat(&ok);
    if (!ok)
        bad(s);
    return v;
}

double toDouble(const QString& s)
{
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        bad(s);
    return v;
}

int toInt(const QString& s)
{
    bool ok = false;
    // Base 10 is fixed, so "010" reads as ten.
    const int v = s.toInt(&ok, 10);
    if (!ok)
        bad(s);
    return v;
}

bool toBool(const QString& s) { return toInt(s) != 0; }

} // namespace PrefText
