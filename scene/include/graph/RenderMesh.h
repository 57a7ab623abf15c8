#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

namespace graph {

// Draws a mesh through display lists compiled once. The list names live in
// the mesh, so every renderer of one mesh shares them, and the mesh deletes
// them when it dies (through its destroy callback): a mesh must die on a
// thread whose current context shares the lists. Colours, transforms and
// shaders are the caller's; the lists hold geometry only.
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

    // The mesh's destroy callback.
    static void destoryDisplayList(zrmesh::Mesh* mesh);
    // Deletes the names that are lists and empties the vector.
    void destoryDisplayList(std::vector<uint32_t>& lists) const;

    // Faces per display list beyond the first, which takes one more.
    static constexpr int kFacesPerList = 10000;

private:
    mutable bool m_outOfMemory = false;
    std::shared_ptr<zrmesh::Mesh> m_mesh;
};

} // namespace graph
