#pragma once

#include "workspace/EditWgt.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

class QHBoxLayout;

// The "Position" panel: turns the picked models about X, Y and Z by typed
// angles, resets their rotation, and switches "Select Base", in which the
// user picks a face to lay the model on the platform. The fields count from
// 0 for every selection: each value taken turns the models by its difference
// to the value taken before. SLC models and supports can be turned about Z
// only.
class PositionWgt : public EditWgt {
    Q_OBJECT
public:
    explicit PositionWgt(QWidget* parent);

    QDoubleSpinBox* xField() { return &m_xField; }
    QDoubleSpinBox* yField() { return &m_yField; }
    QDoubleSpinBox* zField() { return &m_zField; }
    QPushButton* selectBaseButton() { return &m_selectBase; }
    QPushButton* resetButton() { return &m_reset; }

public slots:
    void adjustSize();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    QHBoxLayout* createLblSpinLayout(QDoubleSpinBox* field, QLabel* label);
    // Turns about the axis by the field's change since the last turn.
    void rotate(double value, float& applied, float x, float y, float z);
    void onSnapToggled(bool checked);
    void onModelUpdated();
    void onFontSizeChanged(int size);

    QLabel m_xLabel;
    QDoubleSpinBox m_xField;
    QLabel m_yLabel;
    QDoubleSpinBox m_yField;
    QLabel m_zLabel;
    QDoubleSpinBox m_zField;
    QPushButton m_selectBase;
    QPushButton m_reset;
    float m_appliedX = 0.0f;
    float m_appliedY = 0.0f;
    float m_appliedZ = 0.0f;
    // Set while the panel writes its fields or turns the models itself.
    bool m_updating = false;
};
