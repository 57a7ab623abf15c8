#include "dialogs/EmailValidator.h"

EmailValidator::EmailValidator(QObject* parent)
    : QValidator(parent),
      m_complete(QRegularExpression::anchoredPattern("[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,4}")),
      m_typing(QRegularExpression::anchoredPattern("[a-z0-9._%+-]*@?[a-z0-9.-]*\\.?[a-z]*"))
{
}

QValidator::State EmailValidator::validate(QString& input, int&) const
{
    fixup(input);
    if (m_complete.match(input).hasMatch())
        return Acceptable;
    if (m_typing.match(input).hasMatch())
        return Intermediate;
    // A blank inside the text, as in "a b", fits neither pattern.
    return Invalid;
}

void EmailValidator::fixup(QString& input) const
{
    input = input.trimmed().toLower();
}
