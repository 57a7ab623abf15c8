#pragma once

#include <QString>

// The style sheets that give every panel the same look: white controls with
// rounded corners, blue hover "#009bff", blue pressed or focus "#00a3ec"
// ("#8eb6d8" for plain buttons), grey disabled states. The push-button sheets
// name the exact class (".QPushButton"), so subclasses keep their own look.
class Style {
public:
    // Panel titles: bold, "#0065ba".
    static QString titleLabelStyle();
    // Check-box indicator pictures.
    static QString checkBoxStyle();
    // The ordinary push buttons of a panel.
    static QString buttonStyle();
    // The push buttons of the panels floating over the 3D view.
    static QString overlayButtonStyle();
    // A button of a segmented row, with its corner radii in pixels (top-left,
    // top-right, bottom-right, bottom-left); it has no disabled look.
    static QString roundButtonStyle(int topLeft, int topRight, int bottomRight, int bottomLeft);
    // The line and text edits of the floating panels.
    static QString overlayEditStyle();
    // Every spin box, subclasses included.
    static QString spinBoxStyle();
};
