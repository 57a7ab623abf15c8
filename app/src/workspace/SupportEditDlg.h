#pragma once

#include "kit/TitleDlg.h"

#include "back/SupportPref.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

// Reshapes the picked supports together. Each run shows the values the
// picked supports share; a value they differ in shows the stored solution's
// value marked "<different values>" and is written back as "keep each
// support's own" until the user changes it. Built once by the scene.
//
// Test hook: a process-wide function, set with setRunHook, runs in place of
// the modal loop once the fields are filled (it may press OK or Cancel).
class SupportEditDlg : public TitleDlg {
public:
    using RunHook = std::function<void()>;

    explicit SupportEditDlg(QWidget* parent);

    // GUI thread; returns the previous hook.
    static RunHook setRunHook(RunHook hook);

    // Fills the fields from the picked supports, then runs the dialog.
    int exec() override;

    // The stored solution of the current printer model that stands in for
    // differing values, whether expert mode is on or not: the user profile
    // of the choice only when the choice is a user profile.
    static SupportPref& getSupportOpt();

    QTabWidget* tabWidget() { return &m_tabs; }
    QDoubleSpinBox* tipDiameterSpin() { return &m_tipDiameter; }
    QDoubleSpinBox* tipAngleSpin() { return &m_tipAngle; }
    QDoubleSpinBox* postDiameterSpin() { return &m_postDiameter; }
    QDoubleSpinBox* baseDiameterSpin() { return &m_baseDiameter; }
    QDoubleSpinBox* baseHeightSpin() { return &m_baseHeight; }
    QCheckBox* ballTipChk() { return &m_ballTip; }
    QDoubleSpinBox* ballTipDiameterSpin() { return &m_ballTipDiameter; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();
    void initWidget();
    void translate();
    void onFontSizeChanged(int size);
    void onOk();
    void onSpinValueChanged(QDoubleSpinBox* spin);
    void onChkClicked();

    QTabWidget m_tabs;
    QWidget m_postPage;
    QLabel m_tipDiameterLabel;
    QDoubleSpinBox m_tipDiameter;
    QLabel m_tipAngleLabel;
    QDoubleSpinBox m_tipAngle;
    QLabel m_postDiameterLabel;
    QDoubleSpinBox m_postDiameter;
    QLabel m_baseDiameterLabel;
    QDoubleSpinBox m_baseDiameter;
    QLabel m_baseHeightLabel;
    QDoubleSpinBox m_baseHeight;
    QWidget m_othersPage;
    QLabel m_ballTipLabel;
    QCheckBox m_ballTip;
    QLabel m_ballTipDiameterLabel;
    QDoubleSpinBox m_ballTipDiameter;
    QPushButton m_ok;
    QPushButton m_cancel;
};
