#pragma once

#include <QPointer>
#include <QWidget>

// The main window, parent of every message box and dialog that the
// workflows show. The main window sets it when it is built; until then (and
// in tests without one) the boxes have no parent. A guarded pointer: it
// reads null once the window is gone.
struct MainWndPtr {
    static inline QPointer<QWidget> s_ptr;
};
