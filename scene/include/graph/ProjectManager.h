#pragma once

#include <QString>
#include <QStringList>

#include "graph/Model.h"
#include "graph/ProcessCB.h"
#include "graph/Project.h"

class QImage;

namespace graph {

// The current project: the name it is saved under, whether it was ever
// saved, the sibling project it came from, and whether the scene changed.
class ProjectManager {
public:
    virtual ~ProjectManager() = default;

    // 0. Names an empty, never-saved project; the caller clears the scene first.
    virtual int newProject() = 0;
    // Reads a project file into a new project without touching the scene.
    virtual int openProject(ProjectPtr& project, const QString& path, ProcessCB cb, void* user) = 0;
    // Puts the project's models into the scene; -1 for no project.
    virtual int applyProject(const ProjectPtr& project) = 0;
    // Saves under the current name; nothing to do when unchanged.
    virtual int saveProject(const QImage& preview1, const QImage& preview2, ProcessCB cb, void* user) = 0;
    virtual int saveProject(const QString& path, const QImage& preview1, const QImage& preview2, ProcessCB cb,
                            void* user) = 0;

    // The forms a task calls on the task thread. They read nothing of the
    // scene and change no state: the GUI thread hands over what they need
    // and records their outcome afterwards with projectOpened or
    // projectSaved, so nothing the GUI thread draws or edits is touched
    // meanwhile.
    // Reads a project file as openProject does.
    virtual int readProject(ProjectPtr& project, const QString& path, ProcessCB cb, void* user) = 0;
    // Writes the given models, in their order, as saveProject does; the
    // caller refuses the save of a previewed sliced file itself.
    virtual int saveProject(const QString& path, const ModelPtrs& models, const QImage& preview1,
                            const QImage& preview2, ProcessCB cb, void* user) = 0;
    // GUI thread, after readProject succeeded: the state openProject leaves.
    virtual void projectOpened(const QString& path) = 0;
    // GUI thread, after the snapshot form of saveProject succeeded: named
    // after the path, saved, and unchanged unless the scene was edited
    // since the snapshot was taken.
    virtual void projectSaved(const QString& path, bool editedSince) = 0;

    // Empties the scene; names and flags stay.
    virtual int clearProject() = 0;
    virtual bool isNeverSaved() = 0;
    // Never while a sliced file is previewed.
    virtual bool isDirty() = 0;
    // The previewed sliced file's path while one is shown.
    virtual QString getProjectName() = 0;
    virtual QString getOtherProjectName() = 0;
    // Extensions written, then read.
    virtual QStringList getSupportedProjectExt() = 0;
    virtual QStringList getSupportedProjectExtR() = 0;
};

} // namespace graph
