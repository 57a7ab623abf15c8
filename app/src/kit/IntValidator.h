#pragma once

#include <QIntValidator>

// An integer validator that brings an unfinished entry back into range when
// editing ends: above the top gives the top, below the bottom (or not a
// number, read as 0) the bottom, anything else the number written plainly
// ("007" gives "7"). What can be typed is the base validator's rule.
class IntValidator : public QIntValidator {
public:
    explicit IntValidator(QObject* parent = nullptr);
    IntValidator(int bottom, int top, QObject* parent = nullptr);

    void fixup(QString& input) const override;
};
