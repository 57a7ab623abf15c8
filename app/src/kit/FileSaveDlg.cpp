/*
 * Takes a file name from the real dialog or from the save hook and applies the same rules to both.
 * exec stores a hook's answer in the members that chosenFiles and chosenFilter read, so
 * getSelectedFile need not know the source. getSelectedFile works the name out afresh at each
 * call, and exec uses it to learn whether the overwrite question is due.
 */
#include "kit/FileSaveDlg.h"

#include "back/MainWndPtr.h"
#include "back/TextMgr.h"
#include "back/Utils.h"
#include "kit/FileDlg.h"
#include "kit/MsgDlg.h"

#include <QFileInfo>
#include <QVector>

namespace {

// The folder part made one that exists, the proposed name kept.
QString inExistingFolder(const QString& path)
{
    const QFileInfo info(path);
    // An empty path or an existing folder has no name part to keep. For "/a/gone/scene" with only
    // "/a" present, the folder "/a" is joined with the name "scene".
    if (path.isEmpty() || info.isDir())
        return FileDlg::existingFolder(path);
    return Utils::joinPath(FileDlg::existingFolder(info.absolutePath()), info.fileName());
}

} // namespace

// m_directory keeps the corrected folder and name together, as the hook's request needs them.
FileSaveDlg::FileSaveDlg(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
    : QFileDialog(parent, caption, inExistingFolder(directory), filter), m_directory(inExistingFolder(directory))
{
    QVector<QStringList> groups;
    Utils::fromQtFilter(filter, groups);
    for (const QStringList& group : groups)
        m_suffixes += group;
    setAcceptMode(QFileDialog::AcceptSave);
    FileDlg::fitColumns(this);
}

QStringList FileSaveDlg::chosenFiles() const
{
    if (m_hooked)
        return m_hookFile.isEmpty() ? QStringList() : QStringList{m_hookFile};
    return selectedFiles();
}

QString FileSaveDlg::chosenFilter() const { return m_hooked ? m_hookFilter : selectedNameFilter(); }

QString FileSaveDlg::getSelectedFile(bool* suffixAdded) const
{
    if (suffixAdded)
        *suffixAdded = false;
    const QStringList files = chosenFiles();
    if (files.isEmpty())
        return QString();
    const QString& file = files.first();
    QVector<QStringList> groups;
    Utils::fromQtFilter(chosenFilter(), groups);
    // An entry without a suffix has nothing to append.
    if (groups.isEmpty() || groups.first().isEmpty() || groups.first().first().isEmpty())
        return file;
    // Compared with the suffixes of all entries, not just the selected one: under "*.wtp
    // *.stl;;*.wtp", "scene.stl" stays as typed even with the second entry selected, while
    // "scene.v2" becomes "scene.v2.wtp".
    if (m_suffixes.contains(QFileInfo(file).suffix(), Qt::CaseInsensitive))
        return file;
    if (suffixAdded)
        *suffixAdded = true;
    // The two-string arg fills both places in one pass, so a "%2" inside the file name is left
    // alone.
    return QStringLiteral("%1.%2").arg(file, groups.first().first());
}

int FileSaveDlg::exec()
{
    if (const FileDlg::SaveHook& hook = FileDlg::saveHook()) {
        const FileDlg::SaveAnswer answer = hook(FileDlg::Request{parentWidget(), windowTitle(), m_directory, nameFilters()});
        m_hooked = true;
        m_hookFile = answer.path;
        // value(0) gives an empty string when there are no entries, where first() would need at
        // least one.
        m_hookFilter = answer.filter.isEmpty() ? nameFilters().value(0) : answer.filter;
        if (m_hookFile.isEmpty())
            return QDialog::Rejected;
    } else if (QFileDialog::exec() != QDialog::Accepted) {
        return QDialog::Rejected;
    }
    bool added = false;
    const QString file = getSelectedFile(&added);
    // Only the answer 0 lets the save go on. Declining leaves the chosen name in place, so callers
    // must test exec's result before they use getSelectedFile.
    if (added && QFileInfo::exists(file) &&
        MsgDlg::question(MainWndPtr::s_ptr, ts(24), ts(309).arg(file)) != 0)
        return QDialog::Rejected;
    return QDialog::Accepted;
}
