#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrrepair/MeshCheck.h"

namespace zrrepair {

class ModelRepairImpl;

// The one entry to mesh check and repair. Made for one mesh and used on one
// thread: setMeshPtr, any number of checks and repairs, updateRepairMeshData.
// Out-of-memory and range errors of the containers pass to the caller, which
// catches them; nothing else is thrown.
class RepairModel {
public:
    RepairModel();
    ~RepairModel();
    RepairModel(const RepairModel&) = delete;
    RepairModel& operator=(const RepairModel&) = delete;

    // Starts over with the mesh. The repaired geometry is later written into
    // this same mesh: hand in a copy when the original must stay untouched.
    void setMeshPtr(const std::shared_ptr<zrmesh::Mesh>& mesh, bool repairDegenerate);
    void createTopology();
    void clear();
    std::shared_ptr<zrmesh::Mesh> getMeshPtr() const;

    // Checks and grades the mesh into the record (every field is
    // overwritten). checkType 0, 1 or 2 selects the progress values; any
    // other type reports nothing. True when errLevel is not 0.
    bool checkModel(zrmesh::meshCheck_t& check, int checkType, ProgressCallback cb, void* user);
    // Grades the record from its own fields.
    static void setErrLevel(zrmesh::meshCheck_t& check);

    // One pass of automatic repair; progressBase 1 reports 5 to 80, any other
    // value 25 to 100. False when the working mesh is empty.
    bool repairAuto(zrmesh::HOLEFIX_MOD mode, float tolerance, int progressBase, ProgressCallback cb,
                    void* user);
    // Writes the live faces, grouped by shell, into the held mesh.
    bool updateRepairMeshData();
    // The vertex at the face's corner and the sorted vertices joined to it by
    // an edge, itself included.
    bool getVertexAdjVertexs(int face, int corner, int& vertex, std::vector<uint32_t>& adj);

    // Single steps, each followed by the write of the working mesh.
    bool repairShells(ProgressCallback cb, void* user);
    bool repairAllAntiNormals(ProgressCallback cb, void* user);
    bool repairAntiNormals(const std::vector<int>& faces);
    bool repairStitch(ProgressCallback cb, void* user);
    bool repairHole(const std::vector<int>& holes, zrmesh::HOLEFIX_MOD mode);
    bool repairAllHole(zrmesh::HOLEFIX_MOD mode, ProgressCallback cb, void* user);
    // False when nothing was written or when a shell would have lost every
    // face: that shell is kept whole and its cuts are reported again.
    bool repairIntersectFace(bool deleteAll, ProgressCallback cb, void* user);

private:
    std::shared_ptr<ModelRepairImpl> m_impl;
};

} // namespace zrrepair
