#include "kit/IntValidator.h"

#include <QLocale>

namespace {

// Plain digits whatever the user's locale: no group separators ("1.000" is
// not a thousand), as the fields are read back as plain numbers.
QLocale plainDigits()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

} // namespace

IntValidator::IntValidator(QObject* parent) : QIntValidator(parent) { setLocale(plainDigits()); }

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent)
{
    setLocale(plainDigits());
}

void IntValidator::fixup(QString& input) const
{
    bool ok = false;
    const qlonglong read = input.toLongLong(&ok, 10);
    const double v = ok ? double(read) : 0.0;
    if (v > top())
        input = QString::number(top());
    else if (v < bottom())
        input = QString::number(bottom());
    else
        input.setNum(v, 'g', 6);
}
