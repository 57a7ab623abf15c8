#pragma once

#include "kit/TitleDlg.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

// The options of the shell extraction: the wall thickness and the precision
// (the slice step of the hollowing), both in millimetres, kept in the
// settings' CfgExtractShell record (group "extractShell").
//
// For the shell workflow: run it with exec(). Every showing starts from the
// stored values. OK stores both values in ConfigMgr::extractShell, writes the
// group (ConfigMgr::syncExtractShell) and only then accepts, so a slot on
// `accepted` reads the values just chosen from the settings. Cancel, Escape
// and the title bar's close button reject and store nothing.
class ExtractShellDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit ExtractShellDlg(QWidget* parent = nullptr);

    QDoubleSpinBox* thicknessBox() { return &m_thickness; }
    QDoubleSpinBox* precisionBox() { return &m_precision; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    void onOk();
    void onShellThicknessChanged(double value);

    QLabel m_thicknessLabel;
    QDoubleSpinBox m_thickness;
    QLabel m_precisionLabel;
    QDoubleSpinBox m_precision;
    QPushButton m_ok;
    QPushButton m_cancel;
};
