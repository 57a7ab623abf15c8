#pragma once

#include "kit/RangeSlider.h"
#include "workspace/OverlayWgt.h"

#include <QLabel>
#include <QSpinBox>
#include <QWidget>

#include <cfloat>

// The vertical two-handle slider over the 3D view that limits what the scene
// shows in height. Both handles count layers from 0 to n. In the print-file
// preview they choose the lowest and highest preview layers; in the other
// modes they set the scene's clip heights, in layers of the current slice
// settings' layer height. Beside each handle a small box shows its height in
// millimetres and its layer number, which can be typed.
//
// The range is rebuilt, showing everything, whenever the project, the layer
// height or the printer model changes. An empty scene, a preview without
// layers or a layer height of 0 or less leaves the panel disabled with the
// range 0..0 (and, for such a height, clip heights that show everything).
class RangeSliderWgt : public QWidget {
    Q_OBJECT
public:
    explicit RangeSliderWgt(QWidget* parent = nullptr);

    // Disables the panel until enabled again, whatever the range updates
    // find (the label mode).
    void setEnabled(bool enabled);
    // Takes the keyboard focus from both layer boxes.
    void clearFocus();

    static QString spinStyleSheet();

    // The parts, for the tests.
    RangeSlider* slider() { return &m_slider; }
    QSpinBox* upperSpin() { return &m_upperSpin; }
    QSpinBox* lowerSpin() { return &m_lowerSpin; }
    QLabel* upperLabel() { return &m_upperLabel; }
    QLabel* lowerLabel() { return &m_lowerLabel; }
    OverlayWgt* upperBox() { return &m_upperBox; }
    OverlayWgt* lowerBox() { return &m_lowerBox; }
    float topHeight() const { return m_topHeight; }
    float layerHeight() const { return m_layerHeight; }

    void updateHeightRange();

signals:
    void lowerValueChanged(int layer);
    void upperValueChanged(int layer);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void initWidget();
    void setupLayout();
    void connectEvent();
    void onFontSizeChanged(int size);
    void sliderUpperValueChanged(int value, bool fromSlider);
    void sliderLowerValueChanged(int value, bool fromSlider);
    void spinValueChanged(QSpinBox* spin);
    void updateUpperPos(int value);
    void updateLowerPos(int value);
    // The height of a layer number, never above the top.
    float heightOf(int value) const;
    bool previewing() const;

    RangeSlider m_slider;
    OverlayWgt m_upperBox;
    QLabel m_upperLabel;
    QSpinBox m_upperSpin;
    OverlayWgt m_lowerBox;
    QLabel m_lowerLabel;
    QSpinBox m_lowerSpin;
    float m_topHeight = FLT_MAX;
    bool m_enabled = true;
    // As found by the last range update; 0 or less: no usable height.
    float m_layerHeight = 0.0f;
};
