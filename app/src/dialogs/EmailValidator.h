#pragma once

#include <QRegularExpression>
#include <QValidator>

// The reply address of the feedback dialog: typed in lower case without
// surrounding blanks; a whole address is Acceptable, one being typed
// Intermediate, anything else refused.
class EmailValidator : public QValidator {
    Q_OBJECT
public:
    explicit EmailValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    QRegularExpression m_complete;
    QRegularExpression m_typing;
};
