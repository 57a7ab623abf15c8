/*
 * Builds the menu tree by recursion: build lists one folder, and the constructor of each submenu
 * calls it again one level down. A menu keeps its folder and an action its bare file name; the two
 * are joined when the entry is chosen. The full path then climbs to the top menu from signal to
 * signal.
 */
#include "kit/FileTreeMenu.h"

#include "back/Utils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

// A name shown as it is: a menu reads "&" as the mark of a shortcut key.
QString menuText(QString name) { return name.replace(QLatin1Char('&'), QLatin1String("&&")); }

} // namespace

FileTreeMenu::FileTreeMenu(const QString& dirPath, const QStringList& suffixes, QWidget* parent)
    : FileTreeMenu(dirPath, suffixes, parent, QStringList())
{
}

FileTreeMenu::FileTreeMenu(const QString& dirPath, const QStringList& suffixes, QWidget* parent,
                           QStringList ancestors)
    : QMenu(parent), m_dirPath(dirPath)
{
    build(suffixes, std::move(ancestors));
}

void FileTreeMenu::build(const QStringList& suffixes, QStringList ancestors)
{
    const QDir dir(m_dirPath);
    const QString canonical = dir.canonicalPath();
    // canonicalPath is empty for a folder that does not exist.
    if (canonical.isEmpty())
        return;
    ancestors << canonical;
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Canonical paths resolve links, so a link in "/a/b" that leads to "/a" is skipped.
            // The list is passed by value and holds just this branch's parents, so a folder linked
            // from two branches appears in both.
            if (ancestors.contains(entry.canonicalFilePath()))
                continue;
            auto* sub = new FileTreeMenu(Utils::joinPath(m_dirPath, entry.fileName()), suffixes, this, ancestors);
            sub->setTitle(menuText(entry.fileName()));
            // This is the class's own signal with a file name, which hides QMenu's
            // triggered(QAction*).
            connect(sub, &FileTreeMenu::triggered, this, &FileTreeMenu::triggered);
            addMenu(sub);
        } else if (suffixes.contains(entry.suffix(), Qt::CaseInsensitive)) {
            QAction* action = addAction(menuText(entry.fileName()));
            // The raw name is kept as data because the shown text may differ: "a&b.stl" has the
            // text "a&&b.stl".
            action->setData(entry.fileName());
            connect(action, &QAction::triggered, this, &FileTreeMenu::onActionTriggered);
        }
    }
}

void FileTreeMenu::onActionTriggered()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        emit triggered(Utils::joinPath(m_dirPath, action->data().toString()));
}
