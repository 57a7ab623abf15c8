/*
 * Mirrors the settings' list of recent files as menu entries. The list runs from oldest to newest
 * and the menu the other way, so walking the list forwards and putting each path on top gives the
 * right order. Loaded files come in through addFile(), and a clicked entry goes out through
 * loadFile().
 */
#include "dialogs/RecentMenu.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "flows/LoadDlgMgr.h"

#include <QDir>
#include <QEvent>

// Entries removed are deleted later: one may be the entry whose triggered
// signal is being delivered.

RecentMenu::RecentMenu(QWidget* parent) : QMenu(parent), m_files(Singleton<ConfigMgr>::instance()->recentFile)
{
    translate();
    for (const QString& path : m_files)
        addAction(path);
    setEnabled(!m_files.isEmpty());
    addSeparator();
    // The class's own addAction() hides the inherited ones, so the base is named.
    QWidget::addAction(&m_clear);
    connect(&m_clear, &QAction::triggered, this, &RecentMenu::clearFile);
    connect(Singleton<LoadDlgMgr>::instance(), &LoadDlgMgr::fileLoaded, this, &RecentMenu::addFile);
}

QStringList RecentMenu::entries() const
{
    QStringList paths;
    for (QAction* a : actions()) {
        if (a->isSeparator())
            break;
        paths << a->text();
    }
    return paths;
}

void RecentMenu::addAction(const QString& path)
{
    // The text is the path itself: entries(), removeAction() and loadFile() all read it back from
    // there.
    auto* action = new QAction(path, this);
    const QList<QAction*> all = actions();
    if (all.isEmpty())
        QWidget::addAction(action);
    else
        insertAction(all.first(), action);
    connect(action, &QAction::triggered, this, &RecentMenu::loadFile);
}

void RecentMenu::removeAction(const QString& path)
{
    for (QAction* a : actions()) {
        if (!a->isSeparator() && a != &m_clear && a->text() == path) {
            QWidget::removeAction(a);
            a->deleteLater();
            return;
        }
    }
}

void RecentMenu::limitActionCnt()
{
    // The oldest entry goes, in the list and at the foot of the menu (the
    // settings keep no more than the limit from the file).
    while (m_files.size() > limit) {
        m_files.removeFirst();
        const QStringList shown = entries();
        // The entries start at index 0, so with four shown the lowest is index 3. For no entries
        // the index is -1 and value() gives null.
        QAction* oldest = actions().value(shown.size() - 1);
        if (oldest && !oldest->isSeparator()) {
            QWidget::removeAction(oldest);
            oldest->deleteLater();
        }
    }
}

void RecentMenu::addFile(const QString& fileName)
{
    QString path = fileName;
    // "a\b.stl" and "a/b.stl" name one file here.
    if (QDir::separator() == '/')
        path.replace('\\', '/');
    else
        path.replace('/', '\\');
    // The last place is the newest: a file already there changes nothing and is not written again.
    // Otherwise, with a, b, c in the list, loading a gives b, c, a, and the menu shows a, c, b.
    const int found = m_files.indexOf(path);
    if (found >= 0 && found == m_files.size() - 1)
        return;
    if (found >= 0) {
        m_files.move(found, m_files.size() - 1);
        removeAction(path);
    } else {
        m_files.append(path);
    }
    addAction(path);
    limitActionCnt();
    ConfigMgr::syncHistory();
    setEnabled(true);
}

void RecentMenu::clearFile()
{
    m_files.clear();
    // actions() returns a copy of the list, so entries can be removed during the loop. The
    // separator ends it, which keeps the clear action.
    for (QAction* a : actions()) {
        if (a->isSeparator())
            break;
        QWidget::removeAction(a);
        a->deleteLater();
    }
    ConfigMgr::syncHistory();
    setEnabled(false);
}

void RecentMenu::loadFile()
{
    // sender() is set only during a signal's delivery; a direct call does nothing.
    if (auto* action = qobject_cast<QAction*>(sender()))
        Singleton<LoadDlgMgr>::instance()->loadFile(QStringList{action->text()});
}

void RecentMenu::translate() { m_clear.setText(ts(39)); }

void RecentMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QMenu::changeEvent(e);
}
