#pragma once

#include <QObject>

// Follows the UI mode for the main window: leaving support editing for
// model editing with supports in a changed scene offers to save them.
class UiStateDlg : public QObject {
public:
    UiStateDlg();
    void onUiModeChanged(int newMode, int oldMode);
};
