#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include <zrmesh/Mesh.h>

#include "RepairBridge.h"
#include "graph/ModelManager.h"

namespace graph {

class ModelManagerImpl : public ModelManager {
public:
    ModelManagerImpl() = default;
    ~ModelManagerImpl() override = default;

    int loadModel(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user) override;
    int readModel(ModelPtrs& models, const QString& path, ProcessCB callback, void* user) override;
    int checkModel(const ModelPtr& model, MeshCheck& check) override;
    void applyModelCheck(const ModelPtr& model, const MeshCheck& check) override;
    int loadGcode(GcodeId& id, const QString& path, const QString& name, ProcessCB callback, void* user) override;
    int saveMesh(const QString& path, const ModelPtrs& models, bool supports, bool binaryStl, ProcessCB callback,
                 void* user) override;
    int saveSupport(const QString& path, const ModelPtrs& models, bool binaryStl, ProcessCB callback,
                    void* user) override;
    int saveSupport(const QString& bodyPath, const QString& tipPath, const QString& bottomTipPath,
                    const ModelPtrs& models, bool binaryStl, ProcessCB callback, void* user) override;
    int saveHole(const QString& path, const ModelPtrs& models, bool binaryStl, ProcessCB callback,
                 void* user) override;
    int saveSlc(const QString& path, const ModelPtr& model, ProcessCB callback, void* user) override;
    int removeMesh(const ModelPtr& model) override;
    ExtruderType getMeshExtruder(const ModelPtr& model) override;
    ModelPtrs getHoleModels() override;
    bool setMeshExtruder(const ModelPtr& model, ExtruderType type) override;
    ModelPtrs getExtruderTypeMesh(ExtruderType type) override;
    ModelPtrs getSlcModel() override;
    bool isExtruderUsed(ExtruderType type) override;
    int getGcodeLayerCount() override;
    float getGcodeLayerHeight() override;
    QString getGcodeFilePath() override;
    int getGcodeCurrentLayer() override;
    void setGcodeCurrentLayer(unsigned int layer) override;
    size_t getGcodeUpperLayer() override;
    void setGcodeUpperLayer(int layer) override;
    size_t getGcodeLowerLayer() override;
    void setGcodeLowerLayer(int layer) override;
    float getGcodePrintTime(PrinterType type) override;
    float getGcodePrintMaterial(ExtruderType type) override;
    std::string getGcodeMaterialName() override;
    size_t getVagueLayer() override;
    void setVagueLayer(size_t layer) override;
    int getPrintTimeAndMaterial(const QString& path, float& time, float& firstMaterial,
                                float& secondMaterial) override;
    QStringList getSupprotedMeshExt() override;
    QStringList getSupprotedGcodeExt() override;
    QStringList getSupprotedGcodeExtEx() override;
    QStringList getSupprotedDlpExt() override;
    QStringList getSupportedSlcExt() override;
    QStringList getSupprotedX3GExt() override;
    QString getLastModelFile() override;
    bool isMeshError(const ModelPtr& model) override;
    int repairMesh(const ModelPtrs& models, ProcessCB callback, void* user) override;
    bool updateMesh(const ModelPtrs& models) override;
    int getSupportCount(const ModelPtr& model) override;
    void getSupportPartCount(int& tips, int& bottomTips, int& others, const ModelPtr& model) override;
    int getModelType(const ModelPtr& model) override;
    void removeUnrenderableModel() override;
    int getHoleCount(const ModelPtr& model) override;
    void getModelInfo(const ModelPtr& model, QString& name, bool& picked) override;
    float getModelVolume() override;
    float getModelPrintTime(PrinterType type, const TimeParam& param) override;
    bool isModelFixed(const ModelPtr& model) override;
    void getErrorModels(ModelPtrs& models, bool unused) override;
    void getSliceModelInfo(const SliceModelPtr& model, PrinterType type, SliceModelInfo& info) override;
    int getSliceLayerCount(const SliceModelPtr& model) override;
    bool getSliceLayerImage(const SliceModelPtr& model, unsigned int layer, SliceModelLayerData& data) override;
    bool getSlicePreviewImage(const SliceModelPtr& model, QImage& image) override;

    // Placed meshes into one STL, OBJ, zrm or 3MF file by the extension.
    int saveMesh(const QString& path, const zrmesh::PlacedMeshList& meshes, bool binaryStl, ProcessCB callback,
                 void* user);
    int save3mf(const QString& path, const ModelPtrs& models, bool supports);
    bool isMeshError(const std::shared_ptr<zrmesh::Mesh>& mesh);

    // The range the running repair stage reports into.
    RepairProgress& repairProgress() { return m_progress; }

    // The text after the last "." of a path, lower-cased; empty without ".".
    static std::string fileExtension(const std::string& path);
    // The text after the last slash or backslash; the whole path without one.
    static std::string fileName(const std::string& path);
    static std::string toUtf8(const QString& text);

private:
    // The reading of loadModel, by extension, its models untested.
    int read(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user);
    int loadMesh(ModelPtrs& models, const QString& path, const std::string& utf8, const std::string& name,
                 ProcessCB callback, void* user);
    // The test of a model whose test is pending; may throw.
    static void testMesh(const ModelPtr& model, MeshCheck& check);
    int load3mf(ModelPtrs& models, bool& error, const QString& path, const std::string& utf8,
                const std::string& name);
    int loadSlc(ModelPtrs& models, const QString& path, const std::string& utf8, const std::string& name,
                ProcessCB callback, void* user);

    // Written by loads on the task thread, read for the scene's name on the
    // GUI thread.
    void setLastModelFile(const QString& path);
    QString m_lastModelFile;
    std::mutex m_lastModelFileLock;
    // Used only while a repair runs, which sets it first.
    RepairProgress m_progress;
    // Made by repairMesh on the task thread, put in by updateMesh on the
    // GUI thread.
    std::mutex m_repairedLock;
    std::vector<RepairResult> m_repaired;
};

// The callback the mesh repair reports through; user is the manager.
void repairCallback(int percent, void* user);

} // namespace graph
