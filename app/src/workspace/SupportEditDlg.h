#pragma once

#include "kit/TitleDlg.h"

#include <functional>

// Placeholder for the dialog that edits the picked supports: the view
// builds it and runs it on a right click on a support, but it has no
// fields yet and shows nothing. Each run is handed to the run hook, so
// tests see when the view opens it. The real dialog replaces this pair of
// files.
class SupportEditDlg : public TitleDlg {
    Q_OBJECT
public:
    using RunHook = std::function<void()>;

    explicit SupportEditDlg(QWidget* parent);

    // Process-wide, GUI thread; returns the previous hook.
    static RunHook setRunHook(RunHook hook);

    // Calls the hook; answers Rejected (nothing changes).
    int exec() override;
};
