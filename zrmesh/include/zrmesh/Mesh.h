#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zrmesh/AABB.h"
#include "zrmesh/FaceBitFlag.h"
#include "zrmesh/FaceVertexAdj.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Plane.h"
#include "zrmesh/Triangle.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// The indexed triangle mesh: positions, one normal per face and three
// 32-bit indices per face (counter-clockwise seen from outside), plus the
// per-face and per-mesh results other code attaches. Always held through a
// shared pointer. The fields are public: readers, repair and the scene fill
// them directly.
class Mesh {
public:
    using DestoryCB = void (*)(Mesh*);

    std::string m_name;
    AABB m_boundingBox;
    std::vector<Vector3> m_vertices;
    std::vector<Vector3> m_normals;
    std::vector<uint32_t> m_indices;
    std::vector<uint32_t> m_edges;
    std::vector<uint32_t> m_outlines;
    // OpenGL display lists of the renderer; never copied with the mesh.
    std::vector<uint32_t> m_displayLists;
    DestoryCB m_destoryCB = nullptr;
    Plane m_maxPlane;
    std::vector<FaceFlags> m_faceFlags;
    bool m_fixed = false;
    std::vector<int32_t> m_faceShellIds;
    uint32_t m_shellsNum = 0;
    int32_t m_recordedIndexCount = 0;
    int32_t m_recordedFaceCount = 0;
    FaceVertexAdjTable m_vertexAdjVertexs;
    bool m_hasVertexAdj = false;
    std::set<int32_t> m_holeFaces;
    Vector3 m_holeAxis;

    Mesh();
    explicit Mesh(const std::string& name);
    // Deep copy of everything but the display lists and the destroy callback,
    // so a copy never owns the lists of its source.
    Mesh(const Mesh& other);
    // Takes everything, display lists and callback included.
    Mesh(Mesh&& other) noexcept;
    // Copies the data; the target keeps its own display lists and callback.
    Mesh& operator=(const Mesh& other);
    Mesh& operator=(Mesh&& other) noexcept;
    // Releases the geometry, then runs the destroy callback (which sees the
    // display lists intact), then the rest.
    virtual ~Mesh();

    // Releases the storage of vertices, indices, normals and face flags.
    void clear();
    void setDestoryCB(DestoryCB cb) { m_destoryCB = cb; }

    size_t faceCount() const { return m_indices.size() / 3; }

    // The face with its stored normal.
    Triangle getTriangle(int face) const;
    void getTriangle(int face, Vector3& p0, Vector3& p1, Vector3& p2) const;
    // One normal per face; a degenerate face keeps (0, 0, 0).
    void generateNormal();
    // Starts from AABB::invalid, so a mesh without vertices keeps that box.
    void updateBoundingBox();
    void centerModel();
    bool isValid() const { return !m_vertices.empty() && !m_indices.empty() && !m_normals.empty(); }
    void setMaxPlane(const Plane& plane);
    void setMaxPlane(const Vector3& normal, float d);

    std::vector<uint32_t>& edges() { return m_edges; }
    const std::vector<uint32_t>& edges() const { return m_edges; }
    std::vector<uint32_t>& outlines() { return m_outlines; }
    const std::vector<uint32_t>& outlines() const { return m_outlines; }
    void setEdges(const std::vector<uint32_t>& edges);
    void setOutlines(const std::vector<uint32_t>& outlines);

    // Quick equality: counts, boxes and about 10000 sampled corners, 1e-6.
    bool isSame(const Mesh& other) const;
    // Total surface area; -1 when a face names a vertex that does not exist
    // or has no normal.
    float calcMeshArea() const;
    // Signed enclosed volume: positive for a closed mesh with outward faces.
    float calcVolume() const;
    // Appends the other mesh (its indices offset) and recomputes the box.
    void mergeMesh(const Mesh& other);
    // The boxes intersect (touching counts).
    bool intersect(const Mesh& other) const;

    uint32_t getShellsNum() const { return m_shellsNum; }
    void getShellFaces(int32_t shellId, std::vector<uint32_t>& faces) const;
    void getShellVectors(int32_t shellId, std::vector<Vector3>& corners) const;

    void initFacesFlags();
    // Throws std::out_of_range for a bit above 7, changing nothing.
    void setFaceBitFlag(int face, FaceBitFlag bit, bool on);
    // Exchanges the given flags with the mesh's own.
    void setFaceFlags(std::vector<FaceFlags>& flags) { m_faceFlags.swap(flags); }

    void originalMeshInfo();
    void getOriginalMesh(int32_t& indexCount, int32_t& faceCount) const;

    void initVertexAdjVertexs();
    // Copies the ids and exchanges the lists with the face's own.
    void setVertexAdjVertexs(int face, int32_t id0, int32_t id1, int32_t id2, std::vector<uint32_t>& adj0,
                             std::vector<uint32_t>& adj1, std::vector<uint32_t>& adj2);
    bool getVertexAdjVertexs(int face, int corner, int32_t& id, std::vector<uint32_t>& adj) const;

    // Searches the bores once: true at once when hole faces are known.
    bool findHoles();
    bool hasHoleFace() const { return !m_holeFaces.empty(); }
    bool isHoleFace(int face) const { return m_holeFaces.count(face) != 0; }

private:
    void copyData(const Mesh& other);
    void moveData(Mesh& other);
};

using MeshPtr = std::shared_ptr<Mesh>;
// A mesh placed by its model matrix; every mesh writer takes a list of these.
using PlacedMesh = std::pair<std::shared_ptr<Mesh>, Matrix4>;
using PlacedMeshList = std::vector<PlacedMesh>;

} // namespace zrmesh
