#pragma once

#include <cstdint>
#include <string>

#include "zrmesh/Mesh.h"
#include "zrmesh/ivbool3d.h"

namespace zrmesh {

// The operand: 0 the model, 1 the tool shape (label, eraser or drain holes).
enum BooleanChannel : int {
    BooleanChannelModel = 0,
    BooleanChannelTool = 1,
};

// The operation, handed to the kit as it is.
enum BooleanMode : int {
    BooleanUnion = 1,
    BooleanIntersection = 2,
    BooleanDifference = 3, // model minus tool
    BooleanTrim = 5,       // the model's surface outside the tool, left open
};

// The binding of the boolean kit (rovivozoriv.so). The kit is loaded once per
// process by init and unloaded by uninit; each object wraps one processor of
// the kit. Every operation reports failure as false and throws nothing.
// init and uninit must not overlap with the use of any object.
class MeshBoolean {
public:
    // Loads the kit from an absolute path (UTF-8). True when the kit is
    // loaded, already or now; a relative path or bare file name is refused,
    // so the library search path never picks the file.
    static bool init(const std::string& path);
    // Shuts the kit down and unloads it; nothing when it is not loaded.
    static void uninit();
    static bool isValid();

    // Holds no processor when the kit is not loaded.
    MeshBoolean();
    ~MeshBoolean();
    MeshBoolean(const MeshBoolean&) = delete;
    MeshBoolean& operator=(const MeshBoolean&) = delete;

    // Gives the mesh, transformed by its matrix, to the processor as an
    // operand on the channel.
    bool addMesh(const PlacedMesh& mesh, BooleanChannel channel);
    bool doBoolean(BooleanMode mode);
    // Appends the result's vertices and triangles to the mesh and recomputes
    // its normals and box; the mesh is unchanged on failure.
    bool getMesh(const std::shared_ptr<Mesh>& mesh);
    // Drops the operands and the result.
    void reset();

private:
    // True when the processor belongs to the kit that is loaded now.
    bool live() const;

    ivbool3d::Processor* m_processor = nullptr;
    // The object's own reference to the library, so that an object outliving
    // uninit can still free its processor.
    void* m_module = nullptr;
    uint64_t m_generation = 0;

    static void* s_hModule;
    static ivCreateBooleanFunc s_iv3dCreate;
    static iv3dDoneFunc s_iv3dDone;
    static std::string s_path;
    // Counts the loads: an object made before an uninit answers false, even
    // once the kit is loaded again.
    static uint64_t s_generation;
};

} // namespace zrmesh
