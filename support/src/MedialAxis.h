#pragma once

#include <memory>
#include <vector>

#include "support/IntPoint.h"

namespace boost {
namespace polygon {
template <typename T> struct voronoi_diagram_traits;
template <typename T, typename TRAITS> class voronoi_diagram;
template <typename T> class voronoi_vertex;
} // namespace polygon
} // namespace boost

namespace support {

// Medial axis of one polygon part (outer ring first, then holes), pruned of
// short side branches and straightened at its ends, as open polylines.
class MedialAxis {
public:
    using Diagram = boost::polygon::voronoi_diagram<double, boost::polygon::voronoi_diagram_traits<double>>;
    using Vertex = boost::polygon::voronoi_vertex<double>;

    struct GraphNode {
        // Position kept apart from the diagram so straightening can move it.
        double x = 0.0;
        double y = 0.0;
        const Vertex* vertex = nullptr;
        GraphNode* parent = nullptr;
        std::vector<GraphNode*> children;
    };

    struct StackInfo {
        GraphNode* node = nullptr;
        size_t parentIndex = 0;
        std::vector<double> childLengths;
    };

    MedialAxis();
    ~MedialAxis();
    MedialAxis(const MedialAxis&) = delete;
    MedialAxis& operator=(const MedialAxis&) = delete;

    void construct(const Paths& part, int width, Paths& out);

    void makeVoronoi(const Paths& part);
    void markOutside();
    void markInside(size_t firstRingSize);
    bool makeGraph();
    void mergeLeafs();
    void mergeStarLeaf();
    void mergeHeadLeaf(GraphNode* node);
    void mergeLeaf(GraphNode* node);
    void pruneGraph(double width);
    double pruneNode(StackInfo& entry, double width);
    void buildPath(Paths& out);
    void clear();

    int32_t insideEdgeCount() const { return m_insideEdgeCount; }

private:
    size_t degree(const GraphNode* n) const;
    void setDegree(GraphNode* n, size_t d);

    std::unique_ptr<Diagram> m_diagram;
    int32_t m_insideEdgeCount = 0;
    std::vector<GraphNode> m_nodes;
};

} // namespace support
