#pragma once

#include <QString>
#include <QStringList>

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
