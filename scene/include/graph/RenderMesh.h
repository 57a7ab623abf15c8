#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

namespace graph {

// Draws a mesh through display lists compiled once, or, where the driver
// has buffer objects, through buffers of its faces filled once (a name with
// the top bit set; lists stay for drivers without buffers). The names live
// in the mesh, so every renderer of one mesh shares them, and the mesh
// deletes them when it dies (through its destroy callback): a mesh must die
// on a thread whose current context shares them. A mesh made from another
// may draw the other's lists or buffers for the faces they share; such a
// name goes with the last mesh that draws it. Colours, transforms and
// shaders are the caller's; the names hold geometry only, and drawing them
// leaves the current normal as calling the lists would.
class RenderMesh {
public:
    RenderMesh() = default;
    explicit RenderMesh(const std::shared_ptr<zrmesh::Mesh>& mesh);
    // Deletes no lists: the mesh owns them.
    ~RenderMesh() = default;

    // Compiles the mesh unless it has lists already; the same mesh again does
    // nothing.
    void setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh);
    const std::shared_ptr<zrmesh::Mesh>& mesh() const { return m_mesh; }

    // 0, 1 when no list name could be made, or the OpenGL error code. Out of
    // OpenGL memory sets the flag and throws std::bad_alloc. A failed compile
    // leaves the mesh without list names.
    int generateDisplayList() const;
    // Compiles first when the mesh has no lists, unless it ran out of memory.
    void render() const;
    // Set by a compile that ran out of OpenGL memory; a different mesh clears it.
    bool isOutOfMemory() const { return m_outOfMemory; }

    // Compiles a mesh made from drawn, whose lists must hold drawn's present
    // geometry: drawn's lists serve every run of faces the two share in
    // order (as the boolean kit keeps the faces away from its tool), and
    // only the rest is compiled, in lists of at most kFacesPerList faces, on
    // a few threads with contexts sharing the current one when there are
    // many. A mesh with lists is left as it is. 0, 1 when no list name could be
    // made, or the OpenGL error code; a failed compile leaves the mesh
    // without names, to be compiled whole when it is drawn.
    static int shareDisplayLists(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Mesh& drawn);

    // Draws the names the mesh holds, as render does once they exist.
    static void drawNames(const zrmesh::Mesh& mesh);
    // One of them: a list or a buffer of faces.
    static void drawName(uint32_t name);
    // Whether the name is a live list or buffer of the current context.
    static bool isName(uint32_t name);
    static bool isBufferName(uint32_t name);

    // The mesh's destroy callback.
    static void destoryDisplayList(zrmesh::Mesh* mesh);
    // Deletes the names that are lists and empties the vector.
    void destoryDisplayList(std::vector<uint32_t>& lists) const;

    // Faces per display list beyond the first, which takes one more.
    static constexpr int kFacesPerList = 10000;
    // Names drawn between the fences that keep the driver from taking in
    // a whole large mesh before it draws it (the memory it keeps is the
    // most it held at once).
    static constexpr int kNamesPerFence = 10;

private:
    mutable bool m_outOfMemory = false;
    std::shared_ptr<zrmesh::Mesh> m_mesh;
};

} // namespace graph
