#pragma once

#include <string>

#include <QString>
#include <QStringList>

#include "graph/GcodeId.h"
#include "graph/GraphTypes.h"
#include "graph/MeshCheck.h"
#include "graph/Model.h"
#include "graph/SliceModel.h"
#include "graph/TimeParam.h"

namespace graph {

// Turns model files into scene models and back and answers questions about
// the scene's models. Made by the manager factory; no exception leaves its
// file operations, which report failures as int codes.
class ModelManager {
public:
    virtual ~ModelManager() = default;

    // Reads one STL, OBJ, 3MF or SLC file (chosen by its lower-cased
    // extension) into new models appended to the list and named through the
    // scene's name table; nothing is added to the scene. error becomes true
    // when a loaded mesh is not closed and consistently oriented.
    // 0 success, 1 not read, 2 out of memory, 3 runtime or other standard
    // error, 4 unsupported extension.
    virtual int loadModel(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user) = 0;
    // loadModel in two steps, so that a big mesh is shown before its test:
    // readModel gives the models as loadModel does, but those of STL and OBJ
    // files untested (their test pending; 3MF and SLC models come complete);
    // checkModel then tests one such model's mesh on the calling thread,
    // reading only (the result codes of loadModel; the model is not changed,
    // and nothing is done for a model without a pending test, check.mesh
    // staying null); applyModelCheck, on the GUI thread, gives the verdict
    // to the model when it still holds the tested mesh.
    virtual int readModel(ModelPtrs& models, const QString& path, ProcessCB callback, void* user) = 0;
    virtual int checkModel(const ModelPtr& model, MeshCheck& check) = 0;
    virtual void applyModelCheck(const ModelPtr& model, const MeshCheck& check) = 0;
    // Reads a sliced (svgx) file or a tool-path file (gcode, g, gx, x3g;
    // chosen by the lower-cased extension) into a new preview model that the
    // caller takes over: kind 1 a SvgModel, kind 0 a GcodeModel. A non-empty
    // name becomes the shown name. The scene is not touched. 0 success, 1 the
    // file was rejected, 4 another extension, 2 or 3 as for loadModel; on
    // failure the handle is left as it was.
    virtual int loadGcode(GcodeId& id, const QString& path, const QString& name, ProcessCB callback,
                          void* user) = 0;

    // Writers. Each gathers placed meshes (mesh with its matrix to the scene)
    // and writes them through a temporary beside the target, so a failed
    // write leaves an earlier file as it was. 0 success, otherwise the
    // format writer's code, or 2 out of memory, 3 runtime or other standard
    // error, 1 anything else thrown, 4 an extension no writer takes.

    // The mesh models of the list, with every model's supports and raft
    // when supports is set, as one STL (binary when binaryStl), OBJ, zrm or
    // 3MF file chosen by the extension. In 3MF each model with supports
    // becomes one mesh in scene coordinates; supports are left out while
    // the support type in use is 1.
    virtual int saveMesh(const QString& path, const ModelPtrs& models, bool supports, bool binaryStl,
                         ProcessCB callback, void* user) = 0;
    // Every model's support parts and raft in one file.
    virtual int saveSupport(const QString& path, const ModelPtrs& models, bool binaryStl, ProcessCB callback,
                            void* user) = 0;
    // Support parts sorted by role: tips (kinds 0, 5), bottom tips (3, 6),
    // everything else with the rafts into the body file. An empty group
    // writes no file; the first failing file ends the operation.
    virtual int saveSupport(const QString& bodyPath, const QString& tipPath, const QString& bottomTipPath,
                            const ModelPtrs& models, bool binaryStl, ProcessCB callback, void* user) = 0;
    // Every model's drain holes in one file.
    virtual int saveHole(const QString& path, const ModelPtrs& models, bool binaryStl, ProcessCB callback,
                         void* user) = 0;
    // An SLC model's contours through its transform; any other model writes
    // nothing and gives 0.
    virtual int saveSlc(const QString& path, const ModelPtr& model, ProcessCB callback, void* user) = 0;

    // Takes a model out of the scene; 0 in every case.
    virtual int removeMesh(const ModelPtr& model) = 0;
    // Material slots: 0 for a model never assigned (or none).
    virtual ExtruderType getMeshExtruder(const ModelPtr& model) = 0;
    // The scene's models with at least one drain hole.
    virtual ModelPtrs getHoleModels() = 0;
    // True when the scene wants to be drawn again afterwards.
    virtual bool setMeshExtruder(const ModelPtr& model, ExtruderType type) = 0;
    // Slot 0 gives every scene model, another slot the models in it.
    virtual ModelPtrs getExtruderTypeMesh(ExtruderType type) = 0;
    virtual ModelPtrs getSlcModel() = 0;
    // A model never assigned counts as slot 2.
    virtual bool isExtruderUsed(ExtruderType type) = 0;

    // The scene's sliced-file preview; without one the getters give 0 or
    // empty (the vague layer 1) and the setters do nothing.
    virtual int getGcodeLayerCount() = 0;
    virtual float getGcodeLayerHeight() = 0;
    virtual QString getGcodeFilePath() = 0;
    // The preview has no current layer: always -1, and setting it does nothing.
    virtual int getGcodeCurrentLayer() = 0;
    virtual void setGcodeCurrentLayer(unsigned int layer) = 0;
    // The layers drawn are [lower, upper); a negative value is stored
    // widened with its sign.
    virtual size_t getGcodeUpperLayer() = 0;
    virtual void setGcodeUpperLayer(int layer) = 0;
    virtual size_t getGcodeLowerLayer() = 0;
    virtual void setGcodeLowerLayer(int layer) = 0;
    // Seconds.
    virtual float getGcodePrintTime(PrinterType type) = 0;
    // Millilitres of resin, whatever slot is asked.
    virtual float getGcodePrintMaterial(ExtruderType type) = 0;
    virtual std::string getGcodeMaterialName() = 0;
    virtual size_t getVagueLayer() = 0;
    virtual void setVagueLayer(size_t layer) = 0;

    // Print time (minutes) and filament (metres) of the first and the second
    // tool of a G-code file, computed from its moves. 0 success, 1 the file
    // was rejected, 4 another extension, 2 or 3 as for loadModel; the
    // outputs are written only on success.
    virtual int getPrintTimeAndMaterial(const QString& path, float& time, float& firstMaterial,
                                        float& secondMaterial) = 0;

    // Accepted extensions, lower case.
    virtual QStringList getSupprotedMeshExt() = 0;
    virtual QStringList getSupprotedGcodeExt() = 0;
    virtual QStringList getSupprotedGcodeExtEx() = 0;
    virtual QStringList getSupprotedDlpExt() = 0;
    virtual QStringList getSupportedSlcExt() = 0;
    virtual QStringList getSupprotedX3GExt() = 0;

    // The last file that loadModel read successfully; empty before.
    virtual QString getLastModelFile() = 0;

    // True for a mesh model whose mesh is not closed and consistently
    // oriented; an untested model is tested once and keeps the result.
    virtual bool isMeshError(const ModelPtr& model) = 0;
    // Checks every mesh model of the list and repairs it in up to three
    // automatic passes, on the calling thread (the task thread). The models
    // are not changed here: updateMesh puts the repaired meshes in. A
    // failure (2, 3 or 1 as for the writers) leaves nothing to put in.
    virtual int repairMesh(const ModelPtrs& models, ProcessCB callback, void* user) = 0;
    // On the GUI thread after repairMesh: each model of the list that was
    // repaired takes its repaired mesh (marked repaired) and error state.
    virtual bool updateMesh(const ModelPtrs& models) = 0;

    // Counts of a model's parts; 0 for none.
    virtual int getSupportCount(const ModelPtr& model) = 0;
    // The support parts by role (tips, bottom tips, everything else); a raft
    // adds one to the last.
    virtual void getSupportPartCount(int& tips, int& bottomTips, int& others, const ModelPtr& model) = 0;
    // 1 for an SLC model, 0 for any other.
    virtual int getModelType(const ModelPtr& model) = 0;

    // Takes every scene model that cannot be drawn out of the scene.
    virtual void removeUnrenderableModel() = 0;

    virtual int getHoleCount(const ModelPtr& model) = 0;
    // The shown name (with its sequence number) and whether it is picked.
    virtual void getModelInfo(const ModelPtr& model, QString& name, bool& picked) = 0;

    // Millilitres: the shown sliced file's volume, otherwise the scene's
    // models with their supports and rafts.
    virtual float getModelVolume() = 0;
    // Seconds to print the scene at the layer height of the parameters; 0
    // for an empty scene or a layer height that gives no layer count.
    virtual float getModelPrintTime(PrinterType type, const TimeParam& param) = 0;

    // True for a model that is no mesh model or whose mesh went through
    // the repair.
    virtual bool isModelFixed(const ModelPtr& model) = 0;
    // Appends the scene's mesh models still in error and not repaired.
    virtual void getErrorModels(ModelPtrs& models, bool unused) = 0;

    // Forwards to a sliced result; a null one gives nothing, 0 or false.
    // A print time of 0 is estimated from the result's other fields.
    virtual void getSliceModelInfo(const SliceModelPtr& model, PrinterType type, SliceModelInfo& info) = 0;
    virtual int getSliceLayerCount(const SliceModelPtr& model) = 0;
    virtual bool getSliceLayerImage(const SliceModelPtr& model, unsigned int layer, SliceModelLayerData& data) = 0;
    virtual bool getSlicePreviewImage(const SliceModelPtr& model, QImage& image) = 0;
};

} // namespace graph
