#pragma once

#include "workspace/EditWgt.h"
#include "workspace/FontModelOptDlg.h"

#include "kit/ComboBox.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The "Tool" panel: the label tool (UI mode 4, with the label's text, size
// and depth, stored by "Apply") and the plane cut (model edit mode 1, a
// preset or drawn plane, its position, "Reset Cut", and a tip box above the
// picked models with OK and Cancel). The rules are evaluated again on every
// pick, toggle, mode change and task start or end.
class ToolWgt : public EditWgt {
    Q_OBJECT
public:
    explicit ToolWgt(QWidget* parent);

    // Model editing, models picked, none of them with supports or drain
    // holes, no SLC model, and no task running.
    bool canCut();

    QPushButton* labelToggle() { return &m_fontToggle; }
    QPushButton* cutToggle() { return &m_cutToggle; }
    QPushButton* resetCutButton() { return &m_cutReset; }
    ComboBox* directionBox() { return &m_cutOrient; }
    QDoubleSpinBox* positionField() { return &m_cutPosition; }
    QLineEdit* contentField() { return &m_content; }
    QDoubleSpinBox* sizeField() { return &m_fontSize; }
    QDoubleSpinBox* depthField() { return &m_fontDepth; }
    QPushButton* applyButton() { return &m_apply; }
    OverlayWgt* tipBox() { return &m_tipBox; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }
    FontModelOptDlg* fontModelOptDlg() { return &m_fontOptDlg; }

public slots:
    void adjustSize();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();
    void initWidget();
    void translate();
    void onFontSizeChanged(int size);
    void updateWidget();
    void onFontToggled(bool checked);
    void onCutToggled(bool checked);
    void onCutOrientChanged(int index);
    void onCutPositionChanged(double value);
    void onCutPositionUpdated();
    void onCutReset();
    void onOk();
    void onCancel();
    void onFontApply();
    void onPickedModelChanged();
    void updateModelCut(QObject* source);
    void resetCutDir(int dir);
    void resetCutPlane();
    void showTipWidget();
    void updateTipWidgetPos();

    QPushButton m_fontToggle;
    QPushButton m_cutToggle;
    QPushButton m_cutReset;
    QLabel m_cutOrientLabel;
    ComboBox m_cutOrient;
    QLabel m_cutPositionLabel;
    QDoubleSpinBox m_cutPosition;
    QLabel m_contentLabel;
    QLineEdit m_content;
    QLabel m_fontSizeLabel;
    QDoubleSpinBox m_fontSize;
    QLabel m_fontDepthLabel;
    QDoubleSpinBox m_fontDepth;
    QPushButton m_apply;
    bool m_cutPosUpdating = false;
    FontModelOptDlg m_fontOptDlg;
    OverlayWgt m_tipBox;
    QPushButton m_ok;
    QPushButton m_cancel;
};
