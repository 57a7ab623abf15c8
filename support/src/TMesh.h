#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Matrix3.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

#include <unordered_map>

#include "SampleGrid.h"
#include "SegmentGrid.h"
#include "SupportPath.h"
#include "support/SupportParam.h"

namespace support {

// A border edge of a face region, directed as in its face.
struct HEdge {
    int32_t start = 0;
    int32_t end = 0;
    int32_t face = 0;
    // Stored in ascending order against the face's direction.
    bool flipped = false;
};

// A ridge edge, low < high.
struct TEdge {
    int32_t low = 0;
    int32_t high = 0;
};

// Overhang face ids in ascending order.
using FaceRegion = std::vector<int32_t>;

// The border of a face region with what the move away from it looks up.
struct RegionBorder {
    RegionBorder(std::vector<HEdge> edges, const std::vector<zrmesh::Vector3>& vertices, float reach);

    std::vector<HEdge> edges;
    // Edges of some length, binned for the nearest-edge search.
    SegmentGrid grid;
    // The first border edge starting, and ending, at a vertex.
    std::unordered_map<int32_t, int32_t> startingAt;
    std::unordered_map<int32_t, int32_t> endingAt;
};

// One mesh placed on the platform (millimetres, z up, single precision)
// with the adjacency that overhang detection and sampling need, kept in
// flat arrays. Detection fills the overhang lists; sampling turns them
// into single-point support paths. The index list is read in place and
// must outlive the object.
class TMesh {
public:
    TMesh(const std::vector<zrmesh::Vector3>& vertices, const std::vector<uint32_t>& indices,
          const std::vector<zrmesh::Vector3>& normals, const zrmesh::Matrix4& matrix, int modelIndex,
          const SupportParam& param);

    // Detection and sampling of this mesh, appended to paths: tip
    // vertices, then ridge lines, then face regions.
    void sample(std::vector<SupportPath>& paths);

    // Topology.
    void buildTopology();
    void buildVF();
    void sortFaceAroundV();
    void buildFF();

    double volume() const;
    static zrmesh::Matrix3 getNormalMatrix(const zrmesh::Matrix4& matrix);

    // Detection.
    void findOverhang();
    void connectEdges(const std::vector<TEdge>& edges);
    void filterOverhangVertices();
    // Erases from the grid every sample within the tip clearance of a tip
    // vertex.
    void removePtsNearLocalMinimal(SampleGrid& grid) const;

    // Sampling.
    void addOverhangVertices(std::vector<SupportPath>& paths) const;
    void sampleOverhangEdges(std::vector<SupportPath>& paths) const;
    void sampleOverhangFaces(std::vector<SupportPath>& paths) const;
    static void samplePolyline(const std::vector<zrmesh::Vector3>& positions, float spacing,
                               std::vector<zrmesh::Vector3>& out);
    void sampleFaceRegion(const FaceRegion& region, SampleGrid& grid) const;
    void addSampleToSupport(const std::vector<SamplePtInfo>& samples, std::vector<SupportPath>& paths) const;
    SupportPath makePath(const zrmesh::Vector3& p, const zrmesh::Vector3& normal) const;

    // Face regions.
    void splitFaceRegions(std::vector<FaceRegion>& regions) const;
    void findBorderEdges(const FaceRegion& region, std::vector<HEdge>& border) const;
    // With borderOut given, it receives the border of the region when
    // nothing was erased, and is emptied otherwise.
    void removeSupportedFace(FaceRegion& region, std::vector<HEdge>* borderOut = nullptr) const;
    void removeSlenderRegion(FaceRegion& region) const;

    // Point selection on one region whose samples fill grid. With
    // unmoved given, it also receives every chosen sample as it was
    // before the move away from the border.
    // A known border of the region may be handed in; an empty one is
    // found anew.
    void selectSamplePtDirectly(const FaceRegion& region, SampleGrid& grid, std::vector<SupportPath>& paths,
                                std::vector<SamplePtInfo>* unmoved = nullptr,
                                std::vector<HEdge> knownBorder = {}) const;
    void getVisinity2D(const zrmesh::Vector3& p, std::vector<int32_t>& out, const SampleGrid& grid) const;
    void sampleDirectly(const zrmesh::Vector3& p, std::vector<int32_t>& out, const SampleGrid& grid) const;
    // Covers the samples around sample s (s among them) and, when asked,
    // extends the front; the front keeps only uncovered samples.
    void setVisited(int32_t s, std::vector<int32_t>& front, bool addToFront, SampleGrid& grid) const;
    // Moves a chosen sample inward until it lies the clearance away from
    // the border, walking across overhang faces; at most two passes.
    void moveAwayFromBorder(SamplePtInfo& s, const RegionBorder& border, float clearance) const;
    // The border edge nearest to p (the first on ties) if it lies nearer
    // than reach, else -1.
    int32_t nearestBorderEdge(const zrmesh::Vector3& p, const RegionBorder& border, float reach, float& dist2) const;

    // Geometry.
    int32_t corner(int32_t f, int k) const { return static_cast<int32_t>(indices[3 * size_t(f) + k]); }
    const zrmesh::Vector3& position(int32_t v) const { return vertices[v]; }
    int32_t neighborFace(const HEdge& e) const;
    int32_t thirdV(int32_t f, int32_t a, int32_t b) const;
    static float p2LineMinDist2(const zrmesh::Vector3& p, const zrmesh::Vector3& a, const zrmesh::Vector3& b);
    float p2LineMinDist2(int32_t i, int32_t j, int32_t k) const;
    static zrmesh::Vector3 p2LineNearest(const zrmesh::Vector3& p, const zrmesh::Vector3& a,
                                         const zrmesh::Vector3& b);
    float p2BorderMinDist2(const zrmesh::Vector3& p, const std::vector<HEdge>& border, size_t& k) const;
    float areaOfFace(int32_t f) const;
    static float squaredDistInXYPlane(const zrmesh::Vector3& a, const zrmesh::Vector3& b);
    static float distInXYPlane(const zrmesh::Vector3& a, const zrmesh::Vector3& b);
    static float sideOnXY(const zrmesh::Vector3& p, const zrmesh::Vector3& q, const zrmesh::Vector3& d);
    static zrmesh::Vector3 intersectXY(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const zrmesh::Vector3& q,
                                       const zrmesh::Vector3& d);
    bool zOfFace(zrmesh::Vector3& p, int32_t f) const;
    int vInnerIdx(int32_t v, int32_t f) const;
    GridCell toGridPt(const zrmesh::Vector3& p) const;
    // Calls f(sample) for the grid's samples in the cells gridPtsNear(p, r).
    template <class F>
    void forEachNear(const SampleGrid& grid, const zrmesh::Vector3& p, float r, F f) const
    {
        grid.forEachInCells(cellOf(p.x - r - gridOrigin.x), cellOf(p.x + r - gridOrigin.x),
                            cellOf(p.y - r - gridOrigin.y), cellOf(p.y + r - gridOrigin.y), f);
    }

    // The faces around v: in fan order where the fan chains completely.
    const int32_t* facesBegin(int32_t v) const { return vfFaces.data() + vfStart[v]; }
    const int32_t* facesEnd(int32_t v) const { return vfFaces.data() + vfStart[size_t(v) + 1]; }
    size_t faceCountOf(int32_t v) const { return vfStart[size_t(v) + 1] - vfStart[v]; }
    // The vertices sharing a face with v, ascending.
    void vertexNeighbours(int32_t v, std::vector<int32_t>& out) const;
    bool isOverhangFace(int32_t f) const { return f >= 0 && normals[f].z <= overhangNormalZ; }
    // The face names only existing vertices.
    bool faceUsable(int32_t f) const { return m_badFaces.empty() || !m_badFaces[f]; }

    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    std::vector<zrmesh::Vector3> vertices;
    // Unit length in platform coordinates (zero for a degenerate face).
    std::vector<zrmesh::Vector3> normals;
    const std::vector<uint32_t>& indices;
    std::vector<uint32_t> overhangFaces;
    std::vector<std::vector<int32_t>> overhangLines;
    std::vector<int32_t> overhangVertices;
    const SupportParam& param;
    int modelIndex = 0;

    // Faces of vertex v: vfFaces[vfStart[v] .. vfStart[v + 1]).
    std::vector<uint32_t> vfStart;
    std::vector<int32_t> vfFaces;
    // Size of each vertex's neighbour set.
    std::vector<int32_t> neighbourCount;
    // Entry 3f + k: the face across the edge from corner k to corner
    // k + 1 of face f, -1 when there is none.
    std::vector<int32_t> faceNeighbours;

    float overhangNormalZ = 0.0f;
    zrmesh::Vector3 gridOrigin;
    float gridCell = 0.4f;
    float latticeStep = 0.2f;
    float latticeStep2 = 0.04f;
    float layerGap = 0.0f;
    float spacing = 0.0f;
    float spacing2 = 0.0f;
    float frontRadius = 0.0f;
    float frontRadius2 = 0.0f;
    float supportedDist = 0.0f;
    float supportedDist2 = 0.0f;
    float tipClearance = 2.0f;
    float tipClearance2 = 4.0f;
    float clusterCut = 0.0f;
    float bottomZLimit = 0.0f;

private:
    // The lattice samples of one face, or its centroid.
    void latticeOfFace(int32_t f, std::vector<SamplePtInfo>& out) const;
    // One pass of the move: false when the sample stays.
    bool moveOnce(SamplePtInfo& s, const RegionBorder& border, float clearance) const;
    // Walks from the border edge e along the ray from h along u for the
    // given length; the face where it ends, or -1 when it leaves the
    // overhang.
    int32_t walkInward(const HEdge& e, const zrmesh::Vector3& h, const zrmesh::Vector3& u, float length) const;

    static int64_t cellOf(float offsetFromOrigin, float cell);
    int64_t cellOf(float offsetFromOrigin) const { return cellOf(offsetFromOrigin, gridCell); }

    std::vector<uint8_t> m_badFaces;
};

// Float to integer, truncated toward zero; not-a-number gives 0 and values
// beyond the range are clamped.
int64_t truncToInt64(double v);
int32_t truncToInt32(double v);

} // namespace support
