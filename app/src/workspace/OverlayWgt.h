#pragma once

#include <QColor>
#include <QWidget>

// A panel floating over the 3D view: the whole widget painted as one rounded
// rectangle of its (usually translucent) colour, without an outline. Colour
// and radius are fixed at construction.
class OverlayWgt : public QWidget {
public:
    OverlayWgt(QWidget* parent, const QColor& color, int radius);

    const QColor& color() const { return m_color; }
    int radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_color;
    int m_radius;
};
