#pragma once

#include "back/Singleton.h"

#include "graph/Model.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
class TaskBase;
class TaskLoadFile;
class TaskSaveFile;

// Everything between the wish to open or save a file and the load or save
// task: which of the offered paths may be loaded together, the open and
// save dialogs (both start in the settings' remembered folder), the
// question whether unsaved changes shall be saved first (and the wait for
// that save), the hand-over to the one load and the one save task, and,
// when models arrive, laying them out or offering to put them on the
// platform. The File menu, recent and example files, drops on the views,
// the command line and the system's file-open event all come here.
//
// Every message box has the main window (MainWndPtr) as parent. Used
// through Singleton<LoadDlgMgr>, on the GUI thread; made after the scene
// front (it listens to it).
class LoadDlgMgr : public QObject, public Singleton<LoadDlgMgr> {
    Q_OBJECT
public:
    LoadDlgMgr();

    // The one load and the one save task of the file workflow, made on
    // first use and reused for every load and save.
    static TaskLoadFile& loadTask();
    static TaskSaveFile& saveTask();

    // The paths that may be loaded together now, in input order. Models
    // mode (0): any meshes ("stl", "obj", "3mf") and SLC files, unknown
    // suffixes skipped, but a project or a slice file only as the one file
    // given (else nothing at all); slice-file preview (1): one slice file;
    // other modes: nothing.
    QStringList getAcceptedFileList(const QStringList& files);
    // The save dialog (FileSaveDlg) in the remembered folder, proposing the
    // name (proposedName() when empty); the chosen file's folder is
    // remembered and written to the settings at once. "" when cancelled.
    QString getSaveFileName(const QString& filter, QWidget* parent, const QString& name);
    // The project's name once saved or opened, else the first model's (its
    // file's name without the suffix), else "untitled".
    QString proposedName();
    // True when the caller may go on: nothing unsaved, the user declined
    // to save, or the save that was asked for finished without error. The
    // text is the question (text 339 when empty).
    bool questionSaveAndWait(const QString& text);

signals:
    // Once per file handed to the load task, right after the hand-over
    // (also for a file that fails to load later).
    void fileLoaded(QString fileName);

public slots:
    // File > Load: the open dialog, then the files it accepts.
    bool loadFile();
    bool loadFile(QString fileName);
    // A project asks first whether unsaved changes shall be saved.
    bool loadFile(QStringList fileList);
    // File > Save As: a project or, by the suffix, the models as a mesh.
    void saveFileAs();
    // File > Save: under the project's own name, or a new one when never
    // saved. True when the save was handed to the task thread.
    bool saveProj();
    void onModelLoaded(graph::ModelPtrs idList);
    // The automatic levelling and layout of loaded models wait for their
    // test, which finds the level plane.
    void onModelChecked();
    void placeOnPlatform(const graph::ModelPtrs& idList);
    void onSaveProjErrored();
    // "No room on the platform for <names>.", once per load (when its task
    // ends) or at once for any other new models.
    void onNoRoomOnPlatform(QStringList names);

private:
    void onTaskStoped(TaskBase* task);
    void tellNoRoom();

    bool saveSucceeded = false;
    // A load handed to the task thread has not ended yet.
    bool m_loading = false;
    // The names of a load still running, told when it ends.
    QStringList m_noRoom;
    // Loads whose placing waits for the test of their models.
    std::vector<graph::ModelPtrs> m_awaitingCheck;
    // Every file handed to a load: saving supports over one of them asks
    // first.
    QSet<QString> m_sourceFiles;
};
