#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BoundaryGraph.h"
#include "RepairMesh.h"
#include "core/DefaultInitAllocator.h"
#include "core/SmallIds.h"
#include "zrmesh/Mesh.h"
#include "zrrepair/MeshCheck.h"

namespace zrrepair {

// A boundary edge on which other loop vertices lie; the stitching splits the
// face on it.
struct stitchEdge_t {
    int32_t edgeId = -1;
    int32_t startVertexId = -1;
    int32_t endVertexId = -1;
    std::vector<int32_t> midVertexIds;
};

// The engine behind RepairModel: the working mesh and the lists of the last
// check, which the repair steps consume.
class ModelRepairImpl {
public:
    // Two faces that cut each other (first < second), and whether they lie
    // on each other with the same facing.
    struct CutPair {
        uint32_t first;
        uint32_t second;
        bool overlap;
    };

    RepairMesh repairMesh;
    // Border edges of the last edge check.
    std::vector<int32_t> errEdges;
    std::vector<int32_t> overlapFaces;
    // The faces of every region to flip, one list per region.
    std::vector<std::vector<int32_t>> antiNormals;
    std::vector<zrmesh::shell_t> shells;
    std::vector<int32_t> intersectFaceList;
    std::vector<zrmesh::hole_t> holes;
    std::vector<stitchEdge_t> stitchEdges;
    // A check reuses what the last one found wherever the repair since then
    // left it as it was; false makes every check start from nothing (the
    // tests compare the two).
    bool reuseChecks = true;
    // What the last check took over from the one before it.
    enum class Reused { Nothing, CutPairs, Everything };
    Reused lastCheckReused() const { return m_reused; }

    ModelRepairImpl() = default;
    ~ModelRepairImpl() { clear(); }

    void setMeshPtr(const std::shared_ptr<zrmesh::Mesh>& mesh, bool repairDegenerate);
    void clear();

    // The full check into the record; always true.
    bool checkModel(zrmesh::meshCheck_t& check, int checkType, ProgressCallback cb, void* user);
    // The repair mesh's topology and the held mesh's corner adjacency.
    void createTopology();
    bool getVertexAdjVertexs(int face, int corner, int& vertex, std::vector<uint32_t>& adj) const;

    void checkIsolateAndDelFace(std::vector<int32_t>& isolateFaces, std::vector<int32_t>& delFaces) const;
    int32_t checkErrEdge();
    void checkShells();
    // state holds a byte per face (kStateVisited, kStateDeleted,
    // kStateInShell) in place of the face flags while the floods run.
    // Appends the shell's faces to found.
    void searchShell(uint32_t start, RawVector<int32_t>& found, std::vector<uint8_t>& state);
    // Area and volume of every shell found so far; their faces carry the
    // shell's position in shellId.
    void calShellVolums();
    bool isTwoAdjFaceOverlay(int32_t edge, const Face& f, const Face& g) const;
    void setFaceShellId();
    int32_t checkNormal();
    // Appends the faces of the seed's region, in the order of the flood.
    void seachFaceByNormal(uint32_t seed, int32_t shellId, RawVector<int32_t>& region, std::vector<uint8_t>& state,
                           std::vector<uint32_t>& stack);
    // The smallest face id next to the region that lies in another region of
    // the same shell; -1 when there is none.
    int64_t getAdjFaceByNormal(IdSpan<int32_t> regionFaces, const SmallIds& labels, int32_t label) const;
    // Finds the boundary loops of every shell and classifies them into
    // holes; fills holes and stitchEdges.
    void checkHoles();
    // Per shell, its boundary edges, each once, in the order a walk over the
    // shell's faces, each face's edges in slot order, first reaches them.
    void getShellBoundaryEdges(std::vector<std::vector<uint32_t>>& perShell) const;
    BoundaryGraph createGraph(const std::vector<uint32_t>& boundaryEdges) const;
    void setHoleType();
    // Corner normals and the vertices around the loop; true when the
    // surroundings bend away from the loop's corners (a hole in a curved
    // surface).
    bool getHolePntsFirstLoopDis(const zrmesh::hole_t& hole, std::vector<zrmesh::Vector3>& normals,
                                 std::vector<uint32_t>& ring);
    // True when most of the ring lies inside the loop: the loop is the
    // outer border of an open surface.
    bool isHoleContour(const zrmesh::hole_t& hole, const std::vector<uint32_t>& ring,
                       const zrmesh::Vector3& meanNormal) const;
    // True when loop points lie on other loop edges (a gap whose sides
    // meet); appends a stitch record per such edge.
    bool isStitchHole(const zrmesh::hole_t& hole);
    void checkNoiseShells();
    void checkIntersectFaces();
    void setIntersectFaces(std::vector<std::vector<zrmesh::intersectface_t>>& out) const;
    void updateMeshDataAfterCheck();

    // One pass of automatic repair: the steps below in order, with the
    // progress of RepairModel::repairAuto.
    bool repairAuto(zrmesh::HOLEFIX_MOD mode, float tolerance, int progressBase, ProgressCallback cb, void* user);
    // Repair steps on the lists of the last check.
    bool fixShell(float unused, ProgressCallback cb, void* user);
    bool fixStitch(ProgressCallback cb, void* user);
    // False when a shell would have lost every face: that shell's faces are
    // kept and its cuts stay for the next check to report.
    bool fixIntersectFace(bool deleteAll, ProgressCallback cb, void* user);
    bool fixAllHole(zrmesh::HOLEFIX_MOD mode, ProgressCallback cb, void* user);
    bool fixHole(const std::vector<int>& holeIndices, zrmesh::HOLEFIX_MOD mode);
    bool fixAntiNormals(const std::vector<int>& faces);
    bool fixAllAntiNormals(ProgressCallback cb, void* user);
    // Writes the working mesh, deleted faces flagged, into the held mesh.
    bool updateMeshData(ProgressCallback cb, void* user);
    // Writes the live faces grouped by shell, vertices renumbered; false,
    // and the mesh left as it was, when no face would be written.
    bool updateRepairMeshData();

private:
    // What the last complete check saw, for the next one to reuse.
    struct CheckMemo {
        bool valid = false;
        size_t faces = 0;
        size_t vertices = 0;
        size_t coords = 0;
        uint64_t edits = 0;
        // The corner table the check left in the mesh, and the mesh's
        // triangle count then.
        uint64_t cornerStamp = 0;
        size_t meshTriangles = 0;
        // Per face of the first `faces`, in its flags (kFaceMemoGone,
        // kFaceMemoLow; memoStateOf): kGone when deleted, else whether
        // corner 1 is below corner 2. Between checks an old face changes
        // only by being deleted or flipped, and a flip swaps corners 1 and 2
        // (the corners of a live face differ); two bits tell that as well as
        // the corners would, and in the face they take no list of their own
        // beside the repair's others.
        // The holes are still the check's: no hole search since found others.
        bool holesFromCheck = false;
        // The cutting pairs in the order the check met them; only when
        // pairsValid (the check filed the faces).
        bool pairsValid = false;
        std::vector<CutPair> pairs;
    };
    static constexpr uint8_t kGone = 2;
    static uint8_t faceStateOf(const Face& f)
    {
        return f.isDeleted() ? kGone : static_cast<uint8_t>(f.vertexIds[1] < f.vertexIds[2] ? 1 : 0);
    }
    static uint8_t memoStateOf(const Face& f)
    {
        return (f.flags & kFaceMemoGone) ? kGone : static_cast<uint8_t>((f.flags & kFaceMemoLow) ? 1 : 0);
    }

    // The last check still describes the mesh: nothing was deleted, added or
    // flipped and the topology is the one it built.
    bool lastCheckHolds(const CheckMemo& last) const;
    // A check whose results all stand: the mesh writes, lists and messages
    // of a whole check, from what the last one found.
    void repeatCheck(zrmesh::meshCheck_t& check, CheckMemo& last, const std::function<void(int)>& report);
    // Takes in the memo what this check saw; its pairs are in already.
    void rememberCheck(CheckMemo& memo);
    void rememberCornerTable(CheckMemo& memo) const;
    void assembleRecord(zrmesh::meshCheck_t& check, int32_t errEdgeCount);
    // The mesh's corner adjacency from the topology.
    void writeCornerTable();
    // Takes the mesh's corner adjacency away.
    void dropCornerTable();
    void logShells() const;
    bool isTested(size_t face) const;
    // Every cutting pair, in order; false when no face could be filed.
    bool findAllPairs(std::vector<CutPair>& pairs);
    // The same pairs from the last check's: only pairs with a face that
    // changed, joined a shell it was not in or was not tested are tested.
    // False (pairs untouched) when too much changed to gain from it.
    bool findPairsAgain(const CheckMemo& last, const SmallIds& oldShells, std::vector<CutPair>& pairs);
    // The intersection step on these pairs: the faces' rows and the lists.
    void takePairs(const std::vector<CutPair>& pairs);
    // checkIntersectFaces, lent the last check's pairs when there is one;
    // the pairs found go into m_memo.
    void intersectStep(const CheckMemo* last, const SmallIds& oldShells);

    CheckMemo m_memo;
    Reused m_reused = Reused::Nothing;

    // Per face slot: the face across the edge when the edge has two faces,
    // with what the shell flood does there (bits 29-30) and whether the
    // region flood may step over (bit 31); kNoFace on a border, kManyFaces
    // where more faces meet. Both steps are the same from either side of the
    // edge, so they are worked out once, in face order, and the floods read
    // one small row per face instead of scattered faces, edges and positions.
    static constexpr uint32_t kNoFace = ~0u;
    static constexpr uint32_t kManyFaces = ~0u - 1;
    static constexpr uint32_t kFaceBits = 0x1FFFFFFFu;
    static constexpr uint32_t kShellCross = 0u << 29;
    static constexpr uint32_t kShellOverlay = 1u << 29;
    static constexpr uint32_t kShellSameFace = 2u << 29;
    static constexpr uint32_t kShellStepBits = 3u << 29;
    static constexpr uint32_t kRegionStep = 1u << 31;
    static constexpr uint8_t kStateVisited = 0x1;
    static constexpr uint8_t kStateDeleted = 0x2;
    static constexpr uint8_t kStateInShell = 0x4;

    // Fills the holes of type 1 among these and adds the new faces to their
    // shells.
    void fillHoles(const std::vector<zrmesh::hole_t>& toFill, zrmesh::HOLEFIX_MOD mode);
    void buildCrossFaces();
    // Takes out of the list, and keeps live, the faces of every shell that
    // the list would leave without a face; true when it did.
    bool spareWholeShells(std::vector<uint32_t>& doomed);
    // The fold test for the edge in slot k of f (normal nf) and slot kg of
    // g (normal ng), corners known to name positions.
    bool isFoldedOnto(const Face& f, const zrmesh::Vector3& nf, int k, const Face& g, const zrmesh::Vector3& ng,
                      int kg) const;
    void markRegionSteps();
    // Clears the faces' visited bits and returns their flood states.
    std::vector<uint8_t> startFaceFlood();
    // A shell whose every edge has exactly two faces, both its own.
    bool isWatertight(const zrmesh::shell_t& shell) const;

    RawVector<uint32_t> m_cross;
    // One mark per vertex while the hole rings are walked, all clear.
    std::vector<uint8_t> m_vertexMarks;
};

} // namespace zrrepair
