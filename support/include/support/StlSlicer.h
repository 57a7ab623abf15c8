#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "support/IntPoint.h"
#include "support/ProgressCallback.h"
#include "support/SliceData.h"
#include "support/TriMesh.h"

namespace support {

// Cuts integer meshes into layers of closed outlines: every facet crossing
// a plane gives one segment, and the segments are chained along the facet
// neighbours into outlines.
class StlSlicer {
public:
    // The cut of one facet by one plane. Segments of an outward mesh run
    // counter-clockwise around material seen from above.
    struct Segment {
        int32_t facet = 0;
        ClipperLib::IntPoint start;
        ClipperLib::IntPoint end;
    };
    // The neighbour slots of a segment's facet.
    using Neighbours = std::array<int32_t, 3>;

    StlSlicer(int spanTolerance, int stepTolerance);

    void setProgressCallback(ProgressCallback callback, void* user, int start, int end);

    // z0 is the bottom of the first layer and step the layer thickness, in
    // mm; layer i is cut at z0 + (i + 1/2) * step. The step must round to at
    // least one unit. The facets are cut in bands of layers, streaming them
    // in facet order, and the layers chained in parallel; progress is
    // reported per layer in order from the calling thread.
    void doSlice(const std::vector<TriMesh>& meshes, float z0, float step, SliceData& out) const;

    // One layer at a plane height in units, testing every facet.
    void sliceLayer(const std::vector<TriMesh>& meshes, int height, LayerData& layer) const;

    // Appends the segments of the facets that cross the plane, in facet
    // order.
    static void intersectFacets(const TriMesh& mesh, int height, std::vector<Segment>& segments);
    // False when the facet lies wholly below or wholly above the plane; a
    // vertex on the plane counts as above.
    static bool instrectFace(const TriMesh& mesh, int32_t facet, int height, Segment& segment);

    // Chains the segments of one mesh in one layer and appends the closed
    // outlines to out.
    void generatePolygons(const std::vector<TriFacet>& facets, const std::vector<Segment>& segments,
                          Paths& out) const;
    // The outline of a closed chain, simplified and appended; false when it
    // has fewer than three points.
    bool makePolygon(const std::vector<Segment>& segments, const std::vector<int32_t>& chain, Paths& out) const;
    // Joins open chains end to end, first where their ends meet exactly,
    // then where they come within 0.05 mm; chains nothing closes are dropped.
    void connectUnclosedPaths(const std::vector<Segment>& segments, std::vector<std::vector<int32_t>>& chains,
                              Paths& out) const;
    // The outline of a closed sequence of chains (k + 1 for chain k taken
    // forward, -(k + 1) backward); empties its chains once it is appended.
    void makePolygon(const std::vector<Segment>& segments, std::vector<std::vector<int32_t>>& chains,
                     const std::deque<int32_t>& sequence, Paths& out) const;

private:
    // One mesh's cut of one layer, with the neighbour slots of each
    // segment's facet copied while the facet was at hand.
    struct Cut {
        std::vector<Segment> segments;
        std::vector<Neighbours> neighbours;
    };

    void chainSegments(const std::vector<Segment>& segments, const std::vector<Neighbours>& neighbours,
                       Paths& out) const;
    // Chains, unites and simplifies the cuts of every mesh into the layer.
    void finishLayer(const std::vector<TriMesh>& meshes, const std::vector<Cut>& cuts, LayerData& layer) const;

    int32_t m_spanTolerance;
    int32_t m_stepTolerance;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
    int32_t m_progressStart = 0;
    int32_t m_progressEnd = 100;
};

} // namespace support
