/*
 * Holds one editable name: the caller presets it, runs the dialog and reads it back if accepted.
 */
#pragma once

#include "kit/TitleDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Asks for a printer's new name; the caller checks it.
class RenameDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit RenameDlg(QWidget* parent);

    void setName(const QString& name) { m_edit.setText(name); }
    QString name() const { return m_edit.text(); }

    QLineEdit* edit() { return &m_edit; }
    QPushButton* okBtn() { return &m_ok; }
    QPushButton* cancelBtn() { return &m_cancel; }

private:
    // Members are destroyed before the QWidget base, so Qt does not delete them again as children.
    QLabel m_label;
    QLineEdit m_edit;
    QPushButton m_ok;
    QPushButton m_cancel;
};
