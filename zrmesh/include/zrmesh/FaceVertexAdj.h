#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrmesh {

// Corner adjacency of one face, as the mesh repair's topology sees it.
struct FaceVertexAdj {
    // Vertex id of each corner.
    int32_t vertexIds[3] = {0, 0, 0};
    // For each corner, the ids of the vertices joined to it.
    std::vector<uint32_t> adjVertexs[3];
};

// The corner adjacency of a whole mesh: per face corner its vertex and the
// ids of the vertices joined to it. The lists sit in one flat pool and the
// corners of one vertex share their vertex's list, so a mesh of millions of
// faces costs a few flat arrays rather than three heap lists per face.
class FaceVertexAdjTable {
public:
    FaceVertexAdjTable() = default;
    FaceVertexAdjTable(const FaceVertexAdjTable&) = default;
    FaceVertexAdjTable& operator=(const FaceVertexAdjTable&) = default;
    // The source is left empty.
    FaceVertexAdjTable(FaceVertexAdjTable&& other) noexcept;
    FaceVertexAdjTable& operator=(FaceVertexAdjTable&& other) noexcept;

    // Faces in the table.
    size_t size() const { return m_cornerVertex.size() / 3; }
    bool empty() const { return m_cornerVertex.empty(); }
    void clear();
    // Every corner of `faces` faces at vertex 0 with no list.
    void reset(size_t faces);
    // The whole table: cornerVertex holds three vertex ids per face, and
    // list v (ids[listStart[v] .. listStart[v + 1])) is the list of vertex v.
    // Corners of the first `filled` faces take their vertex's list; those of
    // the others stay at vertex 0 with no list.
    void assign(std::vector<int32_t> cornerVertex, size_t filled, std::vector<uint32_t> listStart,
                std::vector<uint32_t> ids);
    // The same, with every list v a sorted list that holds v once, stored
    // without v unless v is all it holds: getList puts v back in its place.
    // A vertex list of a large mesh then takes one id less for every vertex.
    void assignVertexLists(std::vector<int32_t> cornerVertex, size_t filled, std::vector<uint32_t> listStart,
                           std::vector<uint32_t> ids);

    int32_t vertex(size_t face, int corner) const { return m_cornerVertex[3 * face + static_cast<size_t>(corner)]; }
    void getList(size_t face, int corner, std::vector<uint32_t>& out) const;
    // Gives the face's corners these vertices and lists; the lists are
    // exchanged with the face's own, which come back in them.
    void setFace(size_t face, const int32_t vertices[3], std::vector<uint32_t>* lists[3]);

    // Heap bytes held.
    size_t memoryBytes() const;
    // Tells contents apart: every change gives the table a number no table
    // of the process had before, and a copy shares its source's. So a
    // writer that finds its number again finds what it wrote. 0: empty as
    // made.
    uint64_t stamp() const { return m_stamp; }

private:
    static constexpr uint32_t kNoList = ~0u;
    uint32_t listOf(size_t corner) const;

    std::vector<int32_t> m_cornerVertex;
    // Per corner its list; empty while every corner takes its vertex's list.
    std::vector<uint32_t> m_cornerList;
    std::vector<uint32_t> m_listStart;
    std::vector<uint32_t> m_ids;
    // Faces whose corners take their vertex's list when m_cornerList is
    // empty; the corners of later faces have none.
    size_t m_filled = 0;
    // Lists below this number are stored without their own vertex.
    size_t m_selfless = 0;
    uint64_t m_stamp = 0;

    void changed();
};

} // namespace zrmesh
