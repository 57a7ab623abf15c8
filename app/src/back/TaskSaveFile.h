#pragma once

#include "back/GraphMgr.h"
#include "back/TaskBase.h"

#include <QImage>
#include <QString>

// Saves the scene as it was at the hand-over: as a project under its own
// name, or under a new name as a mesh or a project by the suffix. A failed
// save says "Failed to save file." with the name and, on a line below, why
// (the failed step's error: no space left, no permission, no folder); a
// name of no kind that can be written is a failure too, never a save that
// did nothing. A cancelled save leaves the earlier file as it was: the
// writers put a complete temporary in its place only at the end.
class TaskSaveFile : public TaskBase {
    Q_OBJECT
public:
    TaskSaveFile();
    // Swaps the thumbnail in (the caller gets the task's previous one, null
    // the first time) and takes the scene as it is now; an empty name and
    // false save the open project.
    void setFileName(QImage& thumb, const QString& name, bool saveAs);

    QString description() const override;
    void run() override;

    // The description, a blank and the file name.
    static void updateCall(int progress, void* user);

    const QImage& thumb() const { return m_thumb; }

    // Why a name of that suffix saves nothing, naming the kinds that can
    // be written (".wtp", ".stl" ...).
    static QString unwritableKindText(const QString& suffix, const QStringList& kinds);

private:
    void fail(const QString& name, const QString& reason);
    // The writer's words for its failure, empty when it gave none.
    static QString writerReason();

    QString m_fileName;
    QImage m_thumb;
    bool m_saveAs = false;
    SceneSnapshot m_scene;
};
