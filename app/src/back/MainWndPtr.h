#pragma once

class QWidget;

// The main window, the parent of every message box and of the dialogs the
// managers open; null until the main window sets it (the boxes then have
// no parent).
struct MainWndPtr {
    static inline QWidget* s_ptr = nullptr;
};
