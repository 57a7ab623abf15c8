#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// The program's open and save file dialogs go through here, so a test can
// answer them. The open dialog is the toolkit's multi-file open dialog; the
// save dialog is FileSaveDlg, which asks its answer here in place of its
// modal run and then applies its own suffix and overwrite rules to it.
//
// Test hooks: one function per dialog for the whole process. Each is given
// what the dialog would show and returns what the user would choose:
//
//   FileDlg::setOpenHook([](const FileDlg::Request& r) { return QStringList{dir + "/a.stl"}; });
//   FileDlg::setSaveHook([](const FileDlg::Request& r) {
//       return FileDlg::SaveAnswer{dir + "/scene", r.filters.first()};  // typed name, chosen entry
//   });
//   ...                          // every file dialog of the program answers through them
//   FileDlg::setOpenHook(nullptr);  // real dialogs again
//
// An empty list (open) or an empty path (save) is the user's Cancel. A save
// answer's filter names one of the request's entries; an empty one stands
// for the first. The program's start-up function takes both hooks (with the
// message box's), so whole-program tests start with them set.
class FileDlg {
public:
    // What a dialog shows: its caption, the folder (for the save dialog the
    // proposed file path, folder and name) and its filter entries in order.
    struct Request {
        QWidget* parent = nullptr;
        QString caption;
        QString directory;
        QStringList filters;
    };
    struct SaveAnswer {
        QString path;   // as typed: FileSaveDlg may still append a suffix
        QString filter; // the selected entry
    };
    using OpenHook = std::function<QStringList(const Request& request)>;
    using SaveHook = std::function<SaveAnswer(const Request& request)>;

    // Set the process-wide hooks (empty: the real dialogs); return the
    // previous ones. GUI thread only.
    static OpenHook setOpenHook(OpenHook hook);
    static SaveHook setSaveHook(SaveHook hook);
    static const SaveHook& saveHook();

    // The files chosen in the open dialog (the filter is ";;"-separated);
    // empty when cancelled.
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter);
    // One existing file, or "" when cancelled; through the same open hook,
    // whose first path is taken.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                   const QString& filter);

    // The folder itself when it exists, else its nearest existing parent,
    // else the home folder: a dialog never opens in the program's working
    // folder, nor proposes the missing folder's name as the file's.
    static QString existingFolder(const QString& folder);
    // The toolkit's own dialog (not a desktop's) gets columns wide enough
    // for their texts and a size that shows them.
    static void fitColumns(QFileDialog* dialog);
};
