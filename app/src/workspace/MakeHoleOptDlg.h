#pragma once

#include "kit/ComboBox.h"
#include "kit/TitleDlg.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

// The drain hole options of the hole tool: shape, size, bottom diameter of a
// frustum, depth and direction, kept in group "makeHole". The widgets load
// the stored values when built and on Reset only, so a cancelled edit stays
// in the widgets (not in the settings) until Reset or OK.
class MakeHoleOptDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit MakeHoleOptDlg(QWidget* parent = nullptr);

    ComboBox* shapeBox() { return &m_shape; }
    QLabel* sizeLabel() { return &m_sizeLabel; }
    QDoubleSpinBox* sizeBox() { return &m_size; }
    QLabel* bottomLabel() { return &m_bottomLabel; }
    QDoubleSpinBox* bottomBox() { return &m_bottom; }
    QDoubleSpinBox* depthBox() { return &m_depth; }
    ComboBox* directionBox() { return &m_direction; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }
    QPushButton* resetButton() { return &m_reset; }

public slots:
    void adjustSize();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    void loadSettings();
    void updateSizeLabel();
    void updateFontSize();
    void onOk();
    void onReset();
    void onHoleShapeChanged(int index);

    QLabel m_shapeLabel;
    ComboBox m_shape;
    QLabel m_sizeLabel;
    QDoubleSpinBox m_size;
    QLabel m_bottomLabel;
    QDoubleSpinBox m_bottom;
    QLabel m_depthLabel;
    QDoubleSpinBox m_depth;
    QLabel m_directionLabel;
    ComboBox m_direction;
    QPushButton m_ok;
    QPushButton m_cancel;
    QPushButton m_reset;
};
