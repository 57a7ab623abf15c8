/*
 * Runs the open dialogs, or hands the same request to a hook when one is set. Both open functions
 * test the hook first and otherwise go through runOpenDialog, which starts in a folder that exists
 * and widens the columns. The save hook is only stored and handed out here.
 */
#include "kit/FileDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include <utility>

namespace {

// The static is built at the first call, so a hook can be set early in start-up, whatever the
// order in which globals are initialised.
FileDlg::OpenHook& openHook()
{
    static FileDlg::OpenHook h;
    return h;
}

FileDlg::SaveHook& saveHookRef()
{
    static FileDlg::SaveHook h;
    return h;
}

} // namespace

FileDlg::OpenHook FileDlg::setOpenHook(OpenHook hook)
{
    // The old hook is moved out before the new one goes in; the caller can pass it back later to
    // restore it.
    OpenHook previous = std::move(openHook());
    openHook() = std::move(hook);
    return previous;
}

FileDlg::SaveHook FileDlg::setSaveHook(SaveHook hook)
{
    SaveHook previous = std::move(saveHookRef());
    saveHookRef() = std::move(hook);
    return previous;
}

const FileDlg::SaveHook& FileDlg::saveHook() { return saveHookRef(); }

namespace {

QStringList runOpenDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                          QFileDialog::FileMode mode)
{
    QFileDialog dlg(parent, caption, FileDlg::existingFolder(directory), filter);
    dlg.setFileMode(mode);
    FileDlg::fitColumns(&dlg);
    return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles() : QStringList();
}

} // namespace

QStringList FileDlg::getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                      const QString& filter)
{
    // An empty function tests false and leads to the real dialog. A filter "*.stl;;*.wtp" reaches
    // the hook as two entries.
    if (openHook())
        return openHook()(Request{parent, caption, directory, filter.split(QStringLiteral(";;"))});
    return runOpenDialog(parent, caption, directory, filter, QFileDialog::ExistingFiles);
}

QString FileDlg::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter)
{
    if (openHook()) {
        const QStringList files = openHook()(Request{parent, caption, directory, filter.split(QStringLiteral(";;"))});
        return files.isEmpty() ? QString() : files.first();
    }
    const QStringList files = runOpenDialog(parent, caption, directory, filter, QFileDialog::ExistingFile);
    return files.isEmpty() ? QString() : files.first();
}

// Climbs until a folder is found: for "/a/b/c" where only "/a" exists it tries "/a/b/c", "/a/b"
// and "/a", and returns "/a". A file's path gives the folder it is in.
QString FileDlg::existingFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QDir::homePath();
    QString path = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        // A root is its own parent, so without this test a missing drive would keep the loop
        // running for ever.
        if (parent == path)
            return QDir::homePath();
        path = parent;
    }
    return QDir::cleanPath(path);
}

void FileDlg::fitColumns(QFileDialog* dialog)
{
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // A dialog that has not built the toolkit's own list has no such child and is left as it is.
    if (!tree)
        return;
    // Size, type and date as wide as their longest text; the name takes
    // the rest.
    QHeaderView* header = tree->header();
    // Otherwise the last column would also claim spare width that is meant for the name.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // expandedTo only enlarges: 600 × 500 becomes 820 × 500.
    dialog->resize(dialog->size().expandedTo(QSize(820, 480)));
}
