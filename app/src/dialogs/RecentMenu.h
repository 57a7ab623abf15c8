#pragma once

#include "back/ConfigMgr.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>

// The File menu's recent files, newest at the top, above a separator and
// "Clear recent files". It edits the settings' list ("recentFile" of group
// "history", oldest first) in place and follows every load the load
// workflow starts; an entry loads its file again. Disabled while the list
// is empty. GUI thread only.
class RecentMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int limit = ConfigMgr::recentFileLimit;

    explicit RecentMenu(QWidget* parent = nullptr);

    QAction* clearAction() { return &m_clear; }
    // The entries' paths from the top.
    QStringList entries() const;

public slots:
    void addFile(const QString& path);
    void clearFile();
    void loadFile();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    // An entry for the path at the top of the menu.
    void addAction(const QString& path);
    // The first entry showing the path.
    void removeAction(const QString& path);
    void limitActionCnt();

    QAction m_clear;
    QStringList& m_files;
};
