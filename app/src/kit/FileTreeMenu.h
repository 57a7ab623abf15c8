#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

// A menu that mirrors a folder tree, built once at construction: one
// submenu per subfolder (empty folders give empty submenus) and one entry
// per file whose suffix is accepted (ignoring case), each level in the
// folder listing's order (by name, ignoring case). Choosing an entry emits
// triggered with the file's full path; submenus pass theirs on, so one
// connection on the top menu serves the whole tree. A missing or unreadable
// folder gives an empty menu; a folder reached again through a link to one
// of its own parents is left out, so a looping tree ends.
class FileTreeMenu : public QMenu {
    Q_OBJECT
public:
    FileTreeMenu(const QString& dirPath, const QStringList& suffixes, QWidget* parent = nullptr);

    const QString& dirPath() const { return m_dirPath; }

signals:
    void triggered(const QString& fileName);

public slots:
    void onActionTriggered();

private:
    FileTreeMenu(const QString& dirPath, const QStringList& suffixes, QWidget* parent, QStringList ancestors);
    void build(const QStringList& suffixes, QStringList ancestors);

    QString m_dirPath;
};
