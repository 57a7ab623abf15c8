#pragma once

#include <string>

#include <QString>

#include "graph/ModelManager.h"

namespace graph {

class ModelManagerImpl : public ModelManager {
public:
    ModelManagerImpl() = default;
    ~ModelManagerImpl() override = default;

    int loadModel(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user) override;
    QString getLastModelFile() override { return m_lastModelFile; }

    // The text after the last "." of a path, lower-cased; empty without ".".
    static std::string fileExtension(const std::string& path);
    // The text after the last slash or backslash; the whole path without one.
    static std::string fileName(const std::string& path);

private:
    int loadMesh(ModelPtrs& models, bool& error, const QString& path, const std::string& utf8,
                 const std::string& name, ProcessCB callback, void* user);
    int load3mf(ModelPtrs& models, bool& error, const QString& path, const std::string& utf8,
                const std::string& name);
    int loadSlc(ModelPtrs& models, const QString& path, const std::string& utf8, const std::string& name,
                ProcessCB callback, void* user);

    QString m_lastModelFile;
    // Used only while a repair runs, which sets all four first.
    int m_progressBegin = 0;
    int m_progressEnd = 0;
    ProcessCB m_progressCallback = nullptr;
    void* m_progressUser = nullptr;
};

} // namespace graph
