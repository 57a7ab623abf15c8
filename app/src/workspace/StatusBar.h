#pragma once

#include <QWidget>

// The status bar along the bottom of the 3D view (printer, material, layer
// height, volume, time and task progress). For now an empty bar of its final
// height.
class StatusBar : public QWidget {
public:
    explicit StatusBar(QWidget* parent = nullptr);
};
