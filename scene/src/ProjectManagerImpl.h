#pragma once

#include <cstdint>
#include <string>

#include "graph/ProjectManager.h"

namespace graph {

class ProjectManagerImpl : public ProjectManager {
public:
    ProjectManagerImpl() = default;

    int newProject() override;
    int openProject(ProjectPtr& project, const QString& path, ProcessCB cb, void* user) override;
    int applyProject(const ProjectPtr& project) override;
    int saveProject(const QImage& preview1, const QImage& preview2, ProcessCB cb, void* user) override;
    int saveProject(const QString& path, const QImage& preview1, const QImage& preview2, ProcessCB cb,
                    void* user) override;
    int readProject(ProjectPtr& project, const QString& path, ProcessCB cb, void* user) override;
    int saveProject(const QString& path, const ModelPtrs& models, const QImage& preview1, const QImage& preview2,
                    ProcessCB cb, void* user) override;
    void projectOpened(const QString& path) override;
    void projectSaved(const QString& path, bool editedSince) override;
    int clearProject() override;
    bool isNeverSaved() override { return m_neverSaved; }
    bool isDirty() override;
    QString getProjectName() override;
    QString getOtherProjectName() override { return m_otherProjectName; }
    QStringList getSupportedProjectExt() override;
    QStringList getSupportedProjectExtR() override;

    // Sets the scene's changed flag.
    void setDirty(bool dirty);

    // The state after a successful open: a project of this program keeps its
    // path and counts as saved and unchanged; a sibling project ("qhp") is
    // new and unsaved, remembered as the other project.
    void projectOpened(const QString& path, const std::string& ext);
    // The state after a successful save under `path`.
    void projectSaved(const QString& path);

    int32_t fileVersion() const { return m_fileVersion; }
    const std::string& fileName() const { return m_fileName; }

private:
    // Reads without changing the state; the name and version read go to the
    // given fields.
    static int read(ProjectPtr& project, const QString& path, std::string& fileName, int32_t& version, ProcessCB cb,
                    void* user);

    bool m_neverSaved = true;
    int32_t m_fileVersion = 0;
    QString m_projectName = QStringLiteral("untitled.wtp");
    QString m_otherProjectName;
    std::string m_fileName;
};

} // namespace graph
