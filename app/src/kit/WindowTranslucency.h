#pragma once

class QWidget;

// A top-level window with transparent parts (rounded corners, a soft shadow)
// needs someone to blend it over what lies beneath: on X11 a compositing
// manager. Without one the X server shows the transparent pixels black, so
// there such windows stay opaque and paint a backdrop of their own instead.

// False only on X11 while no compositing manager owns the screen's
// _NET_WM_CM_S<n> selection.
bool canShowTranslucentWindows();

// Gives the top-level window a translucent background where
// canShowTranslucentWindows(), before its native window exists (the visual is
// chosen when it is made). Returns whether it did.
bool setTranslucentWindow(QWidget* window);
