#pragma once

#include "kit/TitleDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The one-line input dialog (naming or renaming a profile). The caller runs
// it with exec(): OK gives 1; Cancel, Escape and the close button 0. The text
// is at most 128 characters and is not checked further: an empty or unchanged
// text comes back as it is, for the caller to judge.
class InputDlg : public TitleDlg {
    Q_OBJECT
public:
    InputDlg(const QString& title, const QString& prompt, const QString& text, const QString& toolTip,
             QWidget* parent = nullptr);

    QString value() const { return m_edit.text(); }
    QLineEdit* edit() { return &m_edit; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

private:
    QLabel m_label;
    QLineEdit m_edit;
    QPushButton m_ok;
    QPushButton m_cancel;
};
