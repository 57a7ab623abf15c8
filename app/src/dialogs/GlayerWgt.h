#pragma once

#include "kit/IntValidator.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

// Layer chooser of the previewed slice file: the layer count above
// "Layers", a slider and a number field kept in step. The chosen layer is
// only shown; nobody is told about it.
class GlayerWgt : public QWidget {
    Q_OBJECT
public:
    GlayerWgt();

    void translate();

    QLabel* caption() { return &m_caption; }
    QSlider* slider() { return &m_slider; }
    QLineEdit* field() { return &m_field; }

public slots:
    void onFontSizeChanged(int size);
    void onLayerChanged();
    // Back to the top layer of the preview (none: a count of 0).
    void onGCodeLoaded();

protected:
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();

    QLabel m_caption;
    QSlider m_slider;
    QLineEdit m_field;
    IntValidator m_validator{0, 0};
};
