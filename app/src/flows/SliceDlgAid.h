#pragma once

#include "back/Singleton.h"
#include "back/TaskLoadFile.h"
#include "back/TaskSlice.h"

#include "engine/SliceProfile.h"
#include "graph/Model.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QString>

#include <zrslicer/slicer_config.h>

class QWidget;

// The GUI-thread side of slicing: builds the slice profile from the
// engine's default configuration ("default-dlp.cfg" beside the engine),
// the printer model and the user's slice settings; starts the slice task
// and draws two thumbnails of the scene for it while it runs; keeps the result as the temporary slice
// file "slice_<pid>.svgx" in the private temporary folder, held open for
// reading, which the printing dialog previews, exports or sends. Any edit
// of the scene, a new slice and the preview of another print file discard
// it; its own preview keeps it. A failed or aborted slice leaves none.
//
// Used through Singleton<SliceDlgAid>, on the GUI thread; made after the
// scene front. Boxes have the main window as parent.
class SliceDlgAid : public QObject, public Singleton<SliceDlgAid> {
    Q_OBJECT
public:
    SliceDlgAid();

    // Fills the profile for the current printer model; false when the
    // default configuration cannot be read or there is no private temporary
    // folder to slice into.
    bool getBaseProfile(engine::SliceProfile& profile);
    // Applies the printer model's stored slice choice to the configuration:
    // the layer height, and the values of the solution of that height when
    // the chosen material (or user profile) has one; the raft switches and
    // the print mode in every case.
    static void getSliceProfile(zrslicer::slicer_config_t& config);

    // Slices the scene's current models (the list is not read) into the
    // temporary slice file; false, after an error box, when an old one
    // cannot be removed. The caller checks TaskMgr::isBusy first.
    bool doSlice(const engine::SliceProfile& profile, const graph::ModelPtrs& models, const QString& taskName);
    void startSlice(const QString& outputPath, const QString& taskName, const engine::SliceProfile& profile);

    // Discards the temporary slice file (no signal when there is none).
    void removeTmpGcode();
    void cleanTmpSliceFile();
    bool canSendTmpSliceFile() const;
    bool isTmpSliceFileValid() const;
    QString tmpSliceFile() const { return m_tmpSliceFile; }
    // The path the temporary slice file has in this process.
    static QString tmpSlicePath();

    // Saves a copy under a name the user chooses; an earlier file there is
    // replaced only by a complete copy, else it stays as it was. The path
    // saved to; empty when nothing was saved.
    QString exportTmpSliceFile(const QString& defaultName);
    // Shows the temporary slice file as the preview, under the name.
    void loadTmpSliceFile(const QString& name);
    // Asks for an export path; a file name of 37 UTF-8 bytes or more is
    // offered shortened. False when cancelled or when an existing file
    // there cannot be replaced.
    bool getSaveName(QString& path, const QString& defaultName, QWidget* parent);
    // The name cut so that it takes at most maxBytes UTF-8 bytes, its
    // extension kept whole.
    static QString getShortName(const QFileInfo& file, int maxBytes);

    // The tasks, for their listeners and tests.
    TaskSlice& sliceTask() { return m_sliceTask; }
    TaskLoadFile& previewTask() { return m_previewTask; }
    const QString& taskName() const { return m_taskName; }

signals:
    void sliceProcFinished();
    void tmpGcodeRemoved();

public slots:
    void onTaskFinished(TaskBase* task);

private:
    QString m_taskName;
    QString m_pendingSlicePath;
    QString m_tmpSliceFile;
    QFile m_sliceFile;
    TaskSlice m_sliceTask;
    TaskLoadFile m_previewTask;
    // Counts the slices started: the thumbnails drawn for one go to it only.
    quint64 m_sliceCount = 0;
    QImage m_smallThumb;
};
