#pragma once

#include "back/TaskBase.h"

#include <QString>
#include <QStringList>

// Loads a list of files into the scene, each by its kind: meshes and SLC
// files as models, projects, print files as the sliced-file preview (which
// switches the UI mode to the preview). A file that fails does not stop the
// others; each failure adds "Failed to load file." with its path and, on a
// line below, the reader's reason, so the task's error names every file
// that failed. A file of any other kind is skipped. A cancel leaves out the
// file being read and those after it; files read before it are in the scene
// already.
class TaskLoadFile : public TaskBase {
    Q_OBJECT
public:
    TaskLoadFile();
    // The display name is the name the preview shows for a print file; the
    // temp flag only tells the task's listeners whose load it was.
    void setArgs(const QStringList& files, const QString& name, bool temp);
    bool isTemp() const { return m_temp; }
    QStringList fileList() const { return m_files; }

    QString description() const override;
    void run() override;

    // The description, a blank and the file being loaded.
    static void updateCall(int progress, void* user);
    // True for 0; otherwise errored with code 5: the lines of every failed
    // file so far, the current one's path and reason last.
    bool checkRet(int result);

private:
    bool m_temp = false;
    QString m_name;
    QStringList m_files;
    const QString* m_current = nullptr;
    QStringList m_failures;
};
