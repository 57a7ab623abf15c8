#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Edge.h"
#include "Face.h"
#include "IdLists.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Vector3.h"

namespace zrrepair {

// The repair engine's working copy of a triangle mesh. Faces are never
// removed: a deleted face keeps its index and its flag, so face i is always
// triangle i of the mesh handed in; new faces are appended.
//
// The per-record id lists are rows of flat pools here (row v of
// vertexEdgeIds is the edge list of vertex v, and so on), built by sorting
// and counting rather than by millions of small heap blocks.
class RepairMesh {
public:
    static constexpr uint32_t kNotFound = ~0u;

    std::shared_ptr<zrmesh::Mesh> mesh;
    std::vector<Face> faces;
    std::vector<Edge> edges;
    // The EdgeFlag bits of each edge, beside the edges: one byte an edge
    // rather than four more in Edge.
    std::vector<uint8_t> edgeFlags;
    // Vertex i is at coords[i]; a vertex has no record of its own.
    Coords coords;

    // Live edges ending at each vertex.
    IdLists<int32_t> vertexEdgeIds;
    // Live faces on each edge, in face order: nearly always one or two.
    FixedIdLists<uint32_t, 2> edgeFaceIds;
    // Live faces sharing an edge with each face: nearly always three.
    FixedIdLists<uint32_t, 3> adjFaceIds;
    // Faces of the same shell cutting each face, and those of them lying on
    // it; kept from one check to the next.
    SparseIdLists<int32_t> intersectFaceIds;
    SparseIdLists<int32_t> overlapFaceIds;

    RepairMesh() = default;

    size_t vertexCount() const { return coords.size(); }

    // Builds vertices, coordinates and faces from the mesh, repairing or
    // deleting degenerate and duplicate triangles. Returns the number of
    // faces it deleted. Throws std::out_of_range for a corner that names no
    // vertex.
    int32_t init(const std::shared_ptr<zrmesh::Mesh>& source, bool repairDegenerate);
    void clear();
    // Empties the edges and every adjacency row; face edge ids, the
    // intersection rows and all flags stay.
    void clearTopology();
    // Errors (out of memory, ids out of range) pass to the caller, so that
    // nothing is graded from a half-built topology.
    void createTopology();
    // The live faces of every vertex, in face order, into the rows.
    void createFaceVertexTopology(IdLists<uint32_t>& vertexFaceIds);
    void createFaceEdgeTopology(const IdLists<uint32_t>& vertexFaceIds);
    void createFace2FaceTopology();
    // The edges of every vertex, ascending, from the edge list.
    void createVertexToEdge();

    // The first edge of the list joining a and b; kNotFound otherwise.
    uint32_t getEdgeId(IdSpan<int32_t> edgeIds, int32_t a, int32_t b) const;
    void clearFaceVisitFlag();
    void clearEdgeVisitFlag();

    // Flags the face deleted and takes it out of the lists of its edges,
    // vertices and neighbours; the face keeps its own lists.
    void deleteFace(uint32_t face);
    // Links the face (corners set, id = the face count) into the topology
    // and appends it.
    void addNewFace(Face& face, int32_t id);
    // Appends a position and its vertex; returns the vertex id.
    int32_t addVertex(const zrmesh::Vector3& position);

    // The face's normal from its corners as they are. Its area and perimeter
    // are those measured when it was made: a flip does not measure again,
    // nor does the move of a corner.
    zrmesh::Vector3 faceNormal(size_t f) const { return faces.at(f).calNormal(coords); }
    float faceArea(size_t f) const
    {
        const Face& face = faces.at(f);
        return (face.flags & kFaceMeasureKept) ? m_keptMeasures.at(static_cast<uint32_t>(f)).area
                                               : face.calArea(coords);
    }
    float facePerimeter(size_t f) const
    {
        const Face& face = faces.at(f);
        return (face.flags & kFaceMeasureKept) ? m_keptMeasures.at(static_cast<uint32_t>(f)).perimeter
                                               : face.calPerimeter(coords);
    }
    // Keeps the face's area and perimeter as they are, before a corner of it
    // moves.
    void keepMeasures(uint32_t f);
    // Gives the face this area and perimeter, whatever its corners.
    void setMeasures(uint32_t f, float area, float perimeter);

    // The live faces using the vertex, ascending. Worked out from the faces
    // of its edges: every live face lies on an edge its corner lists (the
    // edge a face leaves a corner by is always in that corner's list), and
    // the hole steps that ask are few.
    std::vector<uint32_t> vertexFaces(uint32_t vertex) const;
    // Both ends of every edge of the vertex, ascending and once each.
    void getVertexNeighbours(uint32_t vertex, std::vector<uint32_t>& out) const;

    // Counts the changes made to the lists through the calls above, so a
    // check can tell whether the topology it built is still the one there.
    uint64_t edits() const { return m_edits; }
    // Prints what createTopology prints, for a check that keeps the topology.
    void logTopologyKept() const;

private:
    void checkVertexId(int32_t v) const;

    uint64_t m_edits = 0;

    struct FaceMeasures {
        float area;
        float perimeter;
    };
    // The few faces whose measures are older than their corners' positions.
    std::unordered_map<uint32_t, FaceMeasures> m_keptMeasures;
};

} // namespace zrrepair
