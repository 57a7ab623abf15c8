#pragma once

#include "kit/ConfigDlg.h"

#include <QComboBox>
#include <QLabel>

// Asks for the printer model on the first start (and after the settings
// were reset): the stored model is preselected and OK, the only button,
// makes the chosen one current. The window's close button changes nothing.
// Its texts keep the language it was built in.
class MSelectDlg : public ConfigDlg {
    Q_OBJECT
public:
    explicit MSelectDlg(QWidget* parent = nullptr);

    QComboBox* machineCmb() { return &m_machine; }
    QLabel* noteLabel() { return &m_note; }
    QLabel* machineLabel() { return &m_label; }

public slots:
    void onOk();

private:
    void translate();
    void setupLayout();

    QLabel m_label;
    QComboBox m_machine;
    QLabel m_note;
};
