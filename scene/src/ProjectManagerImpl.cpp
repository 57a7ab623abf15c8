/*
 * Tracks the current project's path, its never-saved state and the scene's changed flag around
 * reading and writing project files. Reading and applying are separate steps: openProject or
 * readProject fills a project object, and applyProject puts its models into the scene. The actual
 * file work is left to projectread and ProjectWriter, and their result code is passed on, with 0
 * as success. The state after an open or a save is set in projectOpened and projectSaved, which
 * callers can also reach directly.
 */
#include "ProjectManagerImpl.h"

#include "graph/CommandManager.h"

#include <QImage>

#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"
#include "project/ProjectReader.h"
#include "project/ProjectWriter.h"

namespace graph {

namespace {

const char* const kUntitled = "untitled.wtp";

Scene* scene() { return Singleton<Scene>::instance(); }

} // namespace

// Resets the name and flags only; the scene's contents are emptied separately by clearProject.
int ProjectManagerImpl::newProject()
{
    m_projectName = QString::fromLatin1(kUntitled);
    m_otherProjectName.clear();
    m_neverSaved = true;
    scene()->setDirty(false);
    return 0;
}

// The project path and the saved state move on only when read returns 0, so after a failed open
// the former project's path still stands.
int ProjectManagerImpl::openProject(ProjectPtr& project, const QString& path, ProcessCB cb, void* user)
{
    const int result = read(project, path, m_fileName, m_fileVersion, cb, user);
    if (result == 0) {
        projectOpened(path);
    }
    return result;
}

// The name and version go into locals that are thrown away, so a project can be read without
// becoming the current one.
int ProjectManagerImpl::readProject(ProjectPtr& project, const QString& path, ProcessCB cb, void* user)
{
    std::string fileName;
    int32_t version = 0;
    return read(project, path, fileName, version, cb, user);
}

int ProjectManagerImpl::read(ProjectPtr& project, const QString& path, std::string& fileName, int32_t& version,
                             ProcessCB cb, void* user)
{
    const std::string utf8 = path.toStdString();
    const std::string ext = PublicFunc::getFileExt(utf8);
    fileName = PublicFunc::getFileName(utf8);
    // getFileExt has already lowered the case, so "A.WTP" passes here as "wtp". Other extensions
    // are logged and give -1 before the reader is called.
    if (ext != "wtp" && ext != "qhp") {
        PublicFunc::printLog(__FILE__, __LINE__, "Unknown File Type(%s)!\n", ext.c_str());
        return -1;
    }
    return projectread::readProjectFile(project, utf8, fileName, version, cb, user);
}

// A null project gives -1 and leaves the scene unchanged. The models are added to what the scene
// already holds, so clear it first when replacing a project.
int ProjectManagerImpl::applyProject(const ProjectPtr& project)
{
    if (!project) {
        return -1;
    }
    Scene* s = scene();
    for (const ModelPtr& model : project->models) {
        s->addModel(model);
    }
    // Runs after the loop so that it finds all the added models in the scene.
    s->initFileNameChecker();
    s->setDirty(false);
    return 0;
}

// An unchanged project counts as success without writing a file. As isDirty is false in preview
// mode, nothing is written there either.
int ProjectManagerImpl::saveProject(const QImage& preview1, const QImage& preview2, ProcessCB cb, void* user)
{
    if (!isDirty()) {
        return 0;
    }
    return saveProject(m_projectName, preview1, preview2, cb, user);
}

int ProjectManagerImpl::saveProject(const QString& path, const QImage& preview1, const QImage& preview2,
                                    ProcessCB cb, void* user)
{
    const int result = ProjectWriter::saveScene(path, preview1, preview2, cb, user);
    if (result == 0) {
        projectSaved(path);
    }
    return result;
}

// Writes just the given models and leaves the name and flags alone; projectSaved records the
// outcome as a separate step.
int ProjectManagerImpl::saveProject(const QString& path, const ModelPtrs& models, const QImage& preview1,
                                    const QImage& preview2, ProcessCB cb, void* user)
{
    return ProjectWriter().write(path.toStdString(), models, preview1, preview2, cb, user);
}

// The command history is cleared before the switch to model mode, because clearing acts on the
// mode the scene is in at that moment.
int ProjectManagerImpl::clearProject()
{
    // Only the history of the mode the scene is in: the model history of a
    // support-mode clear stays as it was.
    Singleton<CommandManager>::instance()->clearCommand();
    Scene* s = scene();
    s->setRenderMode(RENDER_MODE_MODEL, true);
    s->clearModel();
    s->setPreviewSupport(nullptr);
    s->setEraser(nullptr);
    s->clearFileNameChecker();
    Singleton<PickContainer>::instance()->reset();
    return 0;
}

bool ProjectManagerImpl::isDirty()
{
    const Scene* s = scene();
    // A previewed sliced file is never a change to the project.
    return s->getRenderMode() != RENDER_MODE_PREVIEW && s->isDirty();
}

// In preview mode the name comes from the sliced file, or from a fixed fallback when none is
// loaded; otherwise it is the project path.
QString ProjectManagerImpl::getProjectName()
{
    const Scene* s = scene();
    if (s->getRenderMode() == RENDER_MODE_PREVIEW) {
        const SvgModel* preview = s->gcodeModel();
        return preview ? QString::fromStdString(preview->getFileName()) : QStringLiteral("untitle.g");
    }
    return m_projectName;
}

QStringList ProjectManagerImpl::getSupportedProjectExt() { return {QStringLiteral("wtp")}; }

QStringList ProjectManagerImpl::getSupportedProjectExtR() { return {QStringLiteral("wtp"), QStringLiteral("qhp")}; }

void ProjectManagerImpl::setDirty(bool dirty) { scene()->setDirty(dirty); }

// Takes the extension through getFileExt, so "b.QHP" is treated as a sibling project as well.
void ProjectManagerImpl::projectOpened(const QString& path)
{
    projectOpened(path, PublicFunc::getFileExt(path.toStdString()));
}

void ProjectManagerImpl::projectOpened(const QString& path, const std::string& ext)
{
    if (ext == "qhp") {
        // The sibling file's path is kept apart from m_projectName, which is where a save without
        // a path writes to, so such a save does not overwrite the sibling file.
        m_projectName = QString::fromLatin1(kUntitled);
        m_otherProjectName = path;
        m_neverSaved = true;
        scene()->setDirty(true);
    } else {
        m_projectName = path;
        m_otherProjectName.clear();
        m_neverSaved = false;
        scene()->setDirty(false);
    }
}

void ProjectManagerImpl::projectSaved(const QString& path)
{
    projectSaved(path, false);
}

void ProjectManagerImpl::projectSaved(const QString& path, bool editedSince)
{
    m_projectName = path;
    m_neverSaved = false;
    // A model's own flags are cleared with the scene's; an edit made while
    // the save ran marks the scene changed again.
    scene()->setDirty(false);
    if (editedSince) {
        scene()->setDirty(true);
    }
}

} // namespace graph
