#pragma once

#include <QString>

#include "graph/GcodeId.h"
#include "graph/GraphTypes.h"
#include "graph/Model.h"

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

    // Takes every scene model that cannot be drawn out of the scene.
    virtual void removeUnrenderableModel() = 0;

    // True for a model that is no mesh model or whose mesh went through
    // the repair.
    virtual bool isModelFixed(const ModelPtr& model) = 0;
    // Appends the scene's mesh models still in error and not repaired.
    virtual void getErrorModels(ModelPtrs& models, bool unused) = 0;
};

} // namespace graph
