#pragma once

#include <memory>
#include <string>

#include <QString>

#include <zrmesh/Mesh.h>

#include "graph/GraphTypes.h"
#include "graph/Model.h"

namespace graph {

// Gathers the placed meshes of scene models and writes them as mesh, 3MF
// or SLC files: model export and the slicing engine's input files. The
// meshes are never changed; the writers apply the matrices as they write.
// The file writers go through a temporary beside the target.
class ModelWriter {
public:
    // STL (binary when binaryStl), OBJ or zrm through the mesh core, 3MF
    // through the 3MF writer, by the path's lower-cased extension; anything
    // else prints its refusal and gives 4. Entries without a mesh are left
    // out. Exceptions are the caller's.
    static int saveMesh(const QString& path, const zrmesh::PlacedMeshList& meshes, bool binaryStl,
                        ProcessCB callback, void* user);
    // The mesh models, then every model's supports and raft when supports
    // is set; a 3MF name goes to save3mf.
    static int saveMesh(const QString& path, const ModelPtrs& models, bool supports, bool binaryStl,
                        ProcessCB callback, void* user);
    // One pair per mesh model; with supports (and a support type in use
    // other than 1) a model with supports becomes one merged mesh in scene
    // coordinates.
    static int save3mf(const QString& path, const ModelPtrs& models, bool supports);
    // One mesh of all pairs in scene coordinates, the pairs' vertices and
    // triangles in order; null for a list without meshes. A mirroring
    // matrix swaps the winding back so the faces keep pointing outward.
    static std::shared_ptr<zrmesh::Mesh> mergeMeshes(const zrmesh::PlacedMeshList& meshes);

    // Gathering (the parts of every model that is not null, in order).
    static zrmesh::PlacedMeshList supportMeshes(const ModelPtrs& models);
    // Body (part kinds 1, 2, 4, 7, others and the rafts), tips (0, 5) and
    // bottom tips (3, 6).
    static void supportMeshesByRole(const ModelPtrs& models, zrmesh::PlacedMeshList& body,
                                    zrmesh::PlacedMeshList& tips, zrmesh::PlacedMeshList& bottomTips);
    static zrmesh::PlacedMeshList holeMeshes(const ModelPtrs& models);

    static int saveSlc(const QString& path, const ModelPtr& model, ProcessCB callback, void* user);

    // The support type in use: the support mode's own parameters while the
    // scene is in that mode, the committed ones otherwise.
    static int currentSupportType();
};

} // namespace graph
