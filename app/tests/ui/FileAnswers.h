#pragma once

// Answers the program's open and save file dialogs for one scope and keeps
// what each showed, through FileDlg's test hooks:
//
//   FileAnswers files;
//   files.save(dir + "/scene", "*.wtp");  // the next save dialog: typed name, entry
//   files.open({dir + "/a.stl"});         // the next open dialog
//   ... code that asks ...
//   ASSERT_EQ(files.saveRequests().size(), 1);
//   EXPECT_EQ(files.saveRequests()[0].caption, "Select a path to save file");
//
// The answers are taken in turn; a dialog with none left is cancelled. The hooks that were set
// before are restored at the end of the scope.

#include "kit/FileDlg.h"

#include <QString>
#include <QStringList>
#include <QVector>

class FileAnswers {
public:
    FileAnswers()
    {
        m_previousOpen = FileDlg::setOpenHook([this](const FileDlg::Request& r) {
            m_openRequests.append(r);
            return m_opens.isEmpty() ? QStringList() : m_opens.takeFirst();
        });
        m_previousSave = FileDlg::setSaveHook([this](const FileDlg::Request& r) {
            m_saveRequests.append(r);
            return m_saves.isEmpty() ? FileDlg::SaveAnswer() : m_saves.takeFirst();
        });
    }
    ~FileAnswers()
    {
        FileDlg::setOpenHook(m_previousOpen);
        FileDlg::setSaveHook(m_previousSave);
    }
    FileAnswers(const FileAnswers&) = delete;
    FileAnswers& operator=(const FileAnswers&) = delete;

    // Queues the answer of the next save dialog: the name as typed and the
    // chosen entry (empty: the first); an empty path cancels.
    void save(const QString& path, const QString& filter = QString()) { m_saves.append({path, filter}); }
    // Queues the files of the next open dialog; an empty list cancels.
    void open(const QStringList& files) { m_opens.append(files); }

    const QVector<FileDlg::Request>& saveRequests() const { return m_saveRequests; }
    const QVector<FileDlg::Request>& openRequests() const { return m_openRequests; }

private:
    QVector<FileDlg::SaveAnswer> m_saves;
    QVector<QStringList> m_opens;
    QVector<FileDlg::Request> m_saveRequests;
    QVector<FileDlg::Request> m_openRequests;
    FileDlg::OpenHook m_previousOpen;
    FileDlg::SaveHook m_previousSave;
};
