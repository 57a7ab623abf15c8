#pragma once

#include <QAction>
#include <QMenu>

#include <functional>

// The right-click menu of the picked models: duplicate, delete, dental
// base. Built once by the scene with the main window as parent.
//
// Test hook: a process-wide function, set with setRunHook, runs in place of
// the modal run (the view's tests count the runs without a menu showing).
class ModelSubMenu : public QMenu {
    Q_OBJECT
public:
    using RunHook = std::function<void()>;

    explicit ModelSubMenu(QWidget* parent);

    // GUI thread; returns the previous hook.
    static RunHook setRunHook(RunHook hook);

    // At the cursor; a chosen action has run when this returns.
    QAction* exec();

    QAction* duplicateAction() { return &m_duplicate; }
    QAction* deleteAction() { return &m_delete; }
    QAction* generateBaseAction() { return &m_generateBase; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void connectEvent();
    void translate();

    QAction m_duplicate;
    QAction m_delete;
    QAction m_generateBase;
};
