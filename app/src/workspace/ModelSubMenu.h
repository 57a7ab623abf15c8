#pragma once

#include <QMenu>

#include <functional>

// Placeholder for the context menu of the picked models: the view builds
// it and runs it on a right click on a picked model, but it has no actions
// yet and shows nothing. Each run is handed to the run hook, so tests see
// when the view opens it. The real menu replaces this pair of files.
class ModelSubMenu : public QMenu {
    Q_OBJECT
public:
    using RunHook = std::function<void()>;

    explicit ModelSubMenu(QWidget* parent);

    // Process-wide, GUI thread; returns the previous hook.
    static RunHook setRunHook(RunHook hook);

    // Calls the hook; no action is chosen.
    QAction* exec();
};
