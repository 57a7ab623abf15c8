#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrmesh {

namespace holes {
struct WorkerScratch;
}

// The bore detector behind Mesh::findHoles. Over the vertices and faces of a
// closed mesh it looks for cylindrical holes (the screw channel of an
// implant model), works out the direction of their axis and collects the
// faces of the bore walls and of what closes them. The object lives for one
// findHoles call; it writes the two outputs only at the end of a successful
// run. The stages are public so that each can be run and checked alone.
class MeshHole {
public:
    // One face edge: in lines the smaller vertex is start and reversed tells
    // that the face runs end to start; a border line holds the edge as its
    // face runs it.
    struct Line {
        int32_t start;
        int32_t end;
        int32_t face;
        bool reversed;
    };

    struct Axis {
        Vector3 center;
        Vector3 dir;
        float radius = 0.0f;
        float area = 0.0f;
    };

    struct Cylinder {
        Vector3 center;
        Vector3 dir;
        float radius = 0.0f;
        float length = 0.0f;
        float maxErr = 0.0f;
    };

    using FaceSet = std::set<int32_t>;
    using VertexLoop = std::vector<int32_t>;
    using EdgeKey = std::pair<int32_t, int32_t>;
    using PointLineMap = std::map<int32_t, std::vector<int32_t>>;

    // A strict look-up whose key is not there. It ends the search with
    // failure; the mesh is left as it was.
    class MissingKey : public std::out_of_range {
    public:
        using std::out_of_range::out_of_range;
    };

    // Directed edge (a, b), as a face's winding runs it, to that face; where
    // two faces run the same edge the later one wins. Built once and then
    // only looked up, so it is one sorted run of (b, face) per start vertex a.
    class EdgeFaceTable {
    public:
        void build(const std::vector<uint32_t>& indices, int32_t faceCount, int32_t vertexCount);
        // -1 when the edge is not there.
        int32_t find(int32_t a, int32_t b) const;
        bool contains(int32_t a, int32_t b) const { return find(a, b) >= 0; }
        // Throws MissingKey when the edge is not there.
        int32_t at(int32_t a, int32_t b) const;
        // Number of directed edges that start at a.
        int32_t outDegree(int32_t a) const;
        bool empty() const { return m_entries.empty(); }

    private:
        struct Entry {
            int32_t end;
            int32_t face;
        };
        std::vector<uint32_t> m_offsets;
        std::vector<Entry> m_entries;
    };

    MeshHole(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices, std::set<int32_t>& holeFaces,
             Vector3& holeAxis);
    ~MeshHole();
    MeshHole(const MeshHole&) = delete;
    MeshHole& operator=(const MeshHole&) = delete;

    // The whole search. False when the mesh is not closed, a face names a
    // vertex that does not exist, the search met a topology it cannot walk
    // or memory ran out; the outputs are then left as they were. A walk of
    // the feature lines themselves that finds a vertex missing (a closed but
    // badly wound mesh) throws MissingKey to the caller.
    bool findHoles();

    Vector3 getFaceNormal(int32_t face) const;
    int32_t calcFaceNormals();
    void processLoops();
    void fillHole();

    // Edge table, feature lines, links, loops and arcs.
    bool calcLines();
    void calcPtToLineMap();
    void findLinks();
    void findLinks_impl(std::vector<VertexLoop>& links);
    void removeDuplicateLinks(std::vector<VertexLoop>& links);
    static bool isSameLink(const VertexLoop& a, const VertexLoop& b);
    void connectLinks(std::vector<VertexLoop>& links, float limit);
    void omitLeft1DegreeLink();
    void findLoops();
    void splitArcs(const VertexLoop& chain, std::vector<VertexLoop>& arcList, int32_t minSize);

    // Axes from closed loops and from arcs.
    void findAxises();
    void removeDuplicateAxis();
    void calcLoopAxisAveDir();
    void calcLinkAxisAveDir();

    // Fits and tests.
    static bool fitPlane(const std::vector<Vector3>& points, Vector3& normal);
    static bool fitCircle(const std::vector<Vector3>& points, Vector3& center, float& radius, float& maxErr,
                          float& arcAngle);
    // False when the circle fit was singular: radius 0 and maxErr the
    // largest float then, and the centre is the vertex mean.
    bool fitSubMeshByCylinder(const FaceSet& faces, Cylinder& cylinder) const;
    static bool fitMeshByCylinder(std::vector<Vector3> vertices, const std::vector<int32_t>& faceIndices,
                                  Cylinder& cylinder);
    static void calcMinProjectionDir(const std::vector<Vector3>& vertices, const std::vector<int32_t>& faceIndices,
                                     Vector3& dir);
    static float calcProjectAreas(const std::vector<Vector3>& vertices, const std::vector<int32_t>& faceIndices,
                                  const Vector3& dir);
    bool isLoopAroundAxis(const VertexLoop& chain, const Vector3& point, const Vector3& dir) const;
    bool isHoleAxis(const Vector3& point, const Vector3& dir, const VertexLoop& chain) const;
    bool getIntersectWithLine(const Vector3& point, const Vector3& dir, Vector3& hit) const;
    static bool isLineIntersectWithTriangle(const Vector3& point, const Vector3& dir, const Vector3& p0,
                                            const Vector3& p1, const Vector3& p2, Vector3& hit);
    static float lineDistanceSquared(const Vector3& p1, const Vector3& d1, const Vector3& p2, const Vector3& d2);
    static float lineDistanceSquared2(const Vector3& p1, const Vector3& d1, const Vector3& p2, const Vector3& d2);
    static Vector3 projectToRay(const Vector3& p, const Vector3& point, const Vector3& dir);

    // Hole faces of the loop axes and the face-set operations.
    void findHoleFaces();
    void extendFaces(const Axis& axis, FaceSet barrier, FaceSet start, FaceSet& result);
    void selectFaceByContinuity(int32_t seed, FaceSet& result, float limit);
    bool isOutCylinderFace(const Vector3& point, const Vector3& dir, int32_t face, float limit) const;
    void mapToSubMesh(const FaceSet& faces, std::vector<Vector3>& subVertices, std::vector<int32_t>& subIndices) const;
    float getProjectArea(const FaceSet& faces, const Vector3& dir) const;
    Vector3 boundingBoxSize(const FaceSet& faces) const;

    // Bores from arcs.
    void processLinks();
    // out holds at least n entries; n comes back as the number found.
    void findNextV(int32_t a, int32_t b, int32_t* out, int32_t& n) const;
    int32_t getThirdV(int32_t face, int32_t a, int32_t b) const;

    // Border of the arc bores' faces and the faces that close it.
    void findBorders(const FaceSet& faces);
    void prepareMap();
    bool remove2MoreDegreeV();
    void findBorderLoop();
    void fillHole_impl();
    void addLine(int32_t a, int32_t b, int32_t face);
    void eraseVLine(int32_t v, int32_t w);
    int32_t anotherV(int32_t v, int32_t line) const;

    const std::vector<Vector3>& vertices;
    const std::vector<uint32_t>& indices;
    std::set<int32_t>& holeFaces;
    Vector3& holeAxis;
    int32_t vertexCount;
    int32_t faceCount;
    std::vector<Vector3> faceNormals;
    std::vector<Line> lines;
    EdgeFaceTable edgeFaceMap;
    PointLineMap fullPtToLineMap;
    PointLineMap ptToLineMap;
    std::vector<VertexLoop> arcs;
    std::vector<VertexLoop> loops;
    std::vector<Axis> linkAxes;
    std::vector<Axis> loopAxes;
    Vector3 linkAxisDir;
    Vector3 loopAxisDir;
    FaceSet linkHoleFaces;
    FaceSet loopHoleFaces;
    std::vector<int32_t> axisLoopIds;
    std::vector<Line> borderLines;
    std::map<EdgeKey, int32_t> borderEdgeFaceMap;
    PointLineMap borderPtToLineMap;
    std::vector<VertexLoop> borderLoops;

    // Face and vertex marks reused by the growth steps, so that growing over
    // a large flat region costs no tree inserts; made on first use.
    struct Scratch;
    Scratch& scratch() const;

private:
    bool runSearch();
    std::vector<int32_t> loopAxisFaces(size_t axis, holes::WorkerScratch& scratch) const;

    mutable std::unique_ptr<Scratch> m_scratch;
};

} // namespace zrmesh
