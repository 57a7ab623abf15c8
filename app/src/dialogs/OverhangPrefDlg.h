#pragma once

#include "kit/TitleDlg.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

// The overhang threshold with which the 3D view marks steep overhanging
// faces, 15 to 60 degrees, kept as "overhangThresh" of group "general_".
// Building it hands the stored threshold to the scene; OK hands the chosen
// one over (the scene redraws only when it differs), stores it and writes
// the group. Cancel and the close button store nothing. Run with exec().
class OverhangPrefDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit OverhangPrefDlg(QWidget* parent = nullptr);

    QDoubleSpinBox* thresholdBox() { return &m_threshold; }
    QLabel* thresholdLabel() { return &m_label; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void setupLayout();
    void translate();
    void connectEvent();
    void updateFontSize();
    void onOk();

    QLabel m_label;
    QDoubleSpinBox m_threshold;
    QPushButton m_ok;
    QPushButton m_cancel;
};
