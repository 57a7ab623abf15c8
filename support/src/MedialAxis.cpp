// Medial axis from the segment Voronoi diagram: the inside primary edges form
// the axis, taken as a tree, straightened at its ends and pruned.
#include "MedialAxis.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/polygon/voronoi.hpp>

using ClipperLib::IntPoint;

namespace support {

namespace {

using Edge = boost::polygon::voronoi_edge<double>;
using Vertex = boost::polygon::voronoi_vertex<double>;

// Colours of edges. The colour field of a vertex is used differently: it counts the inside edges
// that meet there.
enum EdgeColour : std::size_t { kUnknown = 0, kInside = 1, kOutside = 2, kTaken = 3 };

struct Segment {
    boost::polygon::point_data<int32_t> p0;
    boost::polygon::point_data<int32_t> p1;
};

// Boost calls an edge secondary when it separates a segment from its own end point; such edges are
// not part of the axis.
bool unclassifiedPrimary(const Edge& e) { return e.is_primary() && e.color() == kUnknown; }

// An edge is stored as two half-edges. Both get the colour, so a walk from the other end does not
// take the edge again.
void colourPair(const Edge& e, std::size_t colour)
{
    e.color(colour);
    e.twin()->color(colour);
}

double dot(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

} // namespace

} // namespace support

namespace boost {
namespace polygon {

template <> struct geometry_concept<support::Segment> {
    typedef segment_concept type;
};

// Together with the concept above, this lets the Voronoi builder read Segment directly; the low
// direction is p0 and the high one p1.
template <> struct segment_traits<support::Segment> {
    typedef int32_t coordinate_type;
    typedef point_data<int32_t> point_type;
    static inline point_type get(const support::Segment& s, direction_1d dir) { return dir.to_int() ? s.p1 : s.p0; }
};

} // namespace polygon
} // namespace boost

namespace support {

MedialAxis::MedialAxis() = default;
MedialAxis::~MedialAxis() = default;

// Counts the edge to the parent as well as those to the children. The number is kept in the
// diagram, so the diagram must live as long as the nodes are in use.
size_t MedialAxis::degree(const GraphNode* n) const { return n->vertex ? n->vertex->color() : 0; }

void MedialAxis::setDegree(GraphNode* n, size_t d)
{
    if (n->vertex) n->vertex->color(d);
}

void MedialAxis::construct(const Paths& part, int width, Paths& out)
{
    out.clear();
    makeVoronoi(part);
    markOutside();
    // Counts the segments of the first ring by the same rule as makeVoronoi, which skips repeated
    // points. The two must agree, because markInside compares this count with the segment numbers
    // of the diagram.
    size_t firstRing = 0;
    if (!part.empty())
        for (size_t i = 0; i < part[0].size(); ++i) {
            const IntPoint& a = part[0][i == 0 ? part[0].size() - 1 : i - 1];
            if (!(a == part[0][i])) ++firstRing;
        }
    markInside(firstRing);
    if (!makeGraph()) return;
    mergeLeafs();
    pruneGraph(width);
    buildPath(out);
    clear();
}

void MedialAxis::makeVoronoi(const Paths& part)
{
    std::vector<Segment> segments;
    for (const Path& ring : part) {
        const size_t k = ring.size();
        for (size_t i = 0; i < k; ++i) {
            const IntPoint& a = ring[i == 0 ? k - 1 : i - 1];
            const IntPoint& b = ring[i];
            // A repeated point gives a segment of no length, which the builder
            // cannot take.
            if (a == b) continue;
            Segment s;
            // The coordinates are narrowed to 32 bits, so they have to fit. The builder further
            // expects segments that meet at their ends and do not cross.
            s.p0 = boost::polygon::point_data<int32_t>(int32_t(a.X), int32_t(a.Y));
            s.p1 = boost::polygon::point_data<int32_t>(int32_t(b.X), int32_t(b.Y));
            segments.push_back(s);
        }
    }
    m_nodes.clear();
    m_insideEdgeCount = 0;
    // A new diagram has all its colours at 0, which the marking and the edge counts start from.
    m_diagram = std::make_unique<Diagram>();
    boost::polygon::construct_voronoi(segments.begin(), segments.end(), m_diagram.get());
}

void MedialAxis::markOutside()
{
    if (!m_diagram) return;
    std::vector<const Vertex*> stack;
    for (const Edge& e : m_diagram->edges()) {
        if (!unclassifiedPrimary(e)) continue;
        // An edge that lacks a vertex runs to infinity and so lies outside. These are the seeds,
        // and the colour spreads from them over the primary edges joined to them.
        if (e.vertex0() && e.vertex1()) continue;
        colourPair(e, kOutside);
        const Vertex* start = e.vertex0() ? e.vertex0() : e.vertex1();
        if (!start) continue;
        stack.push_back(start);
        while (!stack.empty()) {
            const Vertex* v = stack.back();
            stack.pop_back();
            // rot_next turns around the start vertex, so this loop visits each edge that leaves v.
            const Edge* first = v->incident_edge();
            const Edge* around = first;
            do {
                if (unclassifiedPrimary(*around)) {
                    colourPair(*around, kOutside);
                    if (around->vertex1()) stack.push_back(around->vertex1());
                }
                around = around->rot_next();
            } while (around != first);
        }
    }
}

void MedialAxis::markInside(size_t firstRingSize)
{
    m_insideEdgeCount = 0;
    if (!m_diagram) return;
    for (const Edge& e : m_diagram->edges()) {
        // The seed is a primary edge still without a colour in the cell of a first-ring segment.
        // What lies within a hole borders on segments of other rings and is not picked here.
        if (!unclassifiedPrimary(e) || e.cell()->source_index() >= firstRingSize || !e.vertex0()) continue;
        std::vector<const Vertex*> stack{e.vertex0()};
        while (!stack.empty()) {
            const Vertex* v = stack.back();
            stack.pop_back();
            const Edge* first = v->incident_edge();
            const Edge* around = first;
            do {
                if (unclassifiedPrimary(*around)) {
                    colourPair(*around, kInside);
                    const Vertex* other = around->vertex1();
                    // Both ends count the edge, so a Y of three edges gives 3 at the centre and 1
                    // at each tip, while m_insideEdgeCount becomes 3.
                    v->color(v->color() + 1);
                    if (other) {
                        other->color(other->color() + 1);
                        stack.push_back(other);
                    }
                    ++m_insideEdgeCount;
                }
                around = around->rot_next();
            } while (around != first);
        }
        // One seed is enough, as the flood has reached everything joined to it.
        break;
    }
}

bool MedialAxis::makeGraph()
{
    m_nodes.clear();
    if (!m_diagram) return false;
    // Nodes point to each other within m_nodes, so it must not reallocate. A walk that takes each
    // edge once makes at most one node per edge plus the root, and the test against the capacity
    // holds it to that.
    m_nodes.reserve(size_t(m_insideEdgeCount) + 1);
    const Edge* firstInside = nullptr;
    for (const Edge& e : m_diagram->edges())
        if (e.color() == kInside && e.vertex0() && e.vertex1()) {
            firstInside = &e;
            break;
        }
    if (!firstInside) return false;
    // A vertex with two or more edges is preferred, so that the root is not a tip. On an axis of
    // one edge both ends are tips and vertex1 is taken.
    const Vertex* rootVertex = firstInside->vertex0()->color() >= 2 ? firstInside->vertex0() : firstInside->vertex1();
    GraphNode root;
    root.vertex = rootVertex;
    root.x = rootVertex->x();
    root.y = rootVertex->y();
    m_nodes.push_back(root);

    std::vector<GraphNode*> stack{&m_nodes[0]};
    while (!stack.empty()) {
        GraphNode* node = stack.back();
        stack.pop_back();
        const Edge* first = node->vertex->incident_edge();
        const Edge* around = first;
        do {
            if (around->color() == kInside && around->vertex1() && m_nodes.size() < m_nodes.capacity()) {
                // Taking the edge out of kInside is what ends the walk on a cycle. In a triangle
                // A, B, C rooted at A, B is reached from A and again from C, so it gets two nodes;
                // both are childless, yet their vertex has degree 2.
                colourPair(*around, kTaken);
                GraphNode child;
                child.vertex = around->vertex1();
                child.x = child.vertex->x();
                child.y = child.vertex->y();
                child.parent = node;
                m_nodes.push_back(child);
                node->children.push_back(&m_nodes.back());
                stack.push_back(&m_nodes.back());
            }
            around = around->rot_next();
        } while (around != first);
    }
    return !m_nodes.empty();
}

void MedialAxis::mergeLeafs()
{
    if (m_nodes.empty()) return;
    GraphNode* root = &m_nodes[0];
    size_t branching = 0;
    size_t leaves = 0;
    GraphNode* branch = nullptr;
    for (GraphNode* c : root->children) {
        if (degree(c) >= 2) {
            ++branching;
            branch = c;
        } else if (degree(c) == 1) {
            ++leaves;
        }
    }
    // The root has no parent to give a direction, so its tips are handled apart: as a star when
    // nothing leads on, or as the head of the axis when one branch does.
    if (branching == 0) mergeStarLeaf();
    else if (branching == 1 && leaves > 1) mergeHeadLeaf(branch);

    // Read after the root was merged, since that may have replaced its children.
    std::vector<GraphNode*> stack(root->children.begin(), root->children.end());
    while (!stack.empty()) {
        GraphNode* node = stack.back();
        stack.pop_back();
        // A degree above the children plus the parent means another edge here was taken from its
        // far end, as on a cycle. Such a node is not merged, nor is one with a child that leads
        // on; just a fork whose children are tips is.
        bool descend = degree(node) > node->children.size() + 1;
        for (GraphNode* c : node->children)
            if (degree(c) >= 2) descend = true;
        if (descend) {
            stack.insert(stack.end(), node->children.begin(), node->children.end());
        } else if (node->children.size() >= 2) {
            mergeLeaf(node);
        }
    }
}

void MedialAxis::mergeLeaf(GraphNode* node)
{
    if (!node->parent) return;
    const double ax = node->x, ay = node->y;
    double ux = ax - node->parent->x, uy = ay - node->parent->y;
    const double len = std::hypot(ux, uy);
    if (len <= 0.0) return;
    ux /= len;
    uy /= len;
    double best = 0.0;
    bool found = false;
    // The fork is replaced by a straight extension as long as its farthest tip reaches. With the
    // parent at (0, 0), the node at (10, 0) and tips at (14, 4) and (13, -4), the reaches are 4
    // and 3 and the node moves to (14, 0).
    for (const GraphNode* c : node->children) {
        const double p = dot(c->x - ax, c->y - ay, ux, uy);
        if (p > 0.0 && (!found || p > best)) {
            best = p;
            found = true;
        }
    }
    if (!found) return;
    node->x = ax + ux * best;
    node->y = ay + uy * best;
    node->children.clear();
    // pruneGraph tells a tip from a cut cycle by the degree, so the node must now count as a tip.
    setDegree(node, 1);
}

void MedialAxis::mergeStarLeaf()
{
    GraphNode* root = &m_nodes[0];
    if (root->children.size() < 3) return;
    const double ax = root->x, ay = root->y;
    // A star becomes a line through its centre. With the root at (0, 0) and tips at (10, 5), (10,
    // -5) and (-10, 0), f and g are the first two, their middle (10, 0) is one end, and the tip
    // reaching farthest the opposite way, 10 units, gives the other end at (-10, 0).
    GraphNode* f = nullptr;
    double farthest = 0.0;
    for (GraphNode* c : root->children) {
        const double d = std::hypot(c->x - ax, c->y - ay);
        if (d > farthest) {
            farthest = d;
            f = c;
        }
    }
    if (!f) return;
    const double ux = (f->x - ax) / farthest, uy = (f->y - ay) / farthest;
    GraphNode* g = nullptr;
    double bestG = -1000000.0;
    for (GraphNode* c : root->children) {
        if (c == f) continue;
        const double p = dot(c->x - ax, c->y - ay, ux, uy);
        if (p >= bestG) {
            bestG = p;
            g = c;
        }
    }
    if (!g) return;
    const double mx = 0.5 * (f->x + g->x), my = 0.5 * (f->y + g->y);
    double wx = ax - mx, wy = ay - my;
    const double wl = std::hypot(wx, wy);
    // The middle of f and g is the root itself, which gives no direction; the star stays as it is.
    if (wl <= 0.0) return;
    wx /= wl;
    wy /= wl;
    GraphNode* h = nullptr;
    double bestH = 0.0;
    for (GraphNode* c : root->children) {
        if (c == f || c == g) continue;
        const double p = dot(c->x - ax, c->y - ay, wx, wy);
        if (p > 0.0 && (!h || p > bestH)) {
            bestH = p;
            h = c;
        }
    }
    if (!h) return;
    f->x = mx;
    f->y = my;
    h->x = ax + wx * bestH;
    h->y = ay + wy * bestH;
    root->children = {f, h};
    setDegree(root, 2);
}

void MedialAxis::mergeHeadLeaf(GraphNode* node)
{
    GraphNode* root = &m_nodes[0];
    const double ax = root->x, ay = root->y;
    // The same extension as in mergeLeaf, but away from the one branch that leads on: the root
    // moves outward and becomes the tip.
    double ux = ax - node->x, uy = ay - node->y;
    const double len = std::hypot(ux, uy);
    if (len <= 0.0) return;
    ux /= len;
    uy /= len;
    double best = 0.0;
    bool found = false;
    for (const GraphNode* c : root->children) {
        if (degree(c) != 1) continue;
        const double p = dot(c->x - ax, c->y - ay, ux, uy);
        if (p > 0.0 && (!found || p > best)) {
            best = p;
            found = true;
        }
    }
    if (!found) return;
    root->x = ax + ux * best;
    root->y = ay + uy * best;
    root->children = {node};
    setDegree(root, 1);
}

void MedialAxis::pruneGraph(double width)
{
    if (m_nodes.empty()) return;
    // Entry 0 is no node; it receives the root's length, and the loop ends when it alone is left.
    std::vector<StackInfo> stack(2);
    stack[1].node = &m_nodes[0];
    stack[1].parentIndex = 0;
    while (stack.size() >= 2) {
        const size_t top = stack.size() - 1;
        StackInfo& e = stack[top];
        // The number of lengths received tells which child is next, so children are finished
        // before their parent without recursion. Pushing may move the entries, hence the continue:
        // e must not be used after it.
        if (e.childLengths.size() < e.node->children.size()) {
            StackInfo child;
            child.node = e.node->children[e.childLengths.size()];
            child.parentIndex = top;
            stack.push_back(std::move(child));
            continue;
        }
        double value;
        // A tip adds no length. A childless node of higher degree is where a cycle was cut, and
        // reporting the full width keeps the branch to it from being pruned.
        if (e.node->children.empty()) value = degree(e.node) < 2 ? 0.0 : width;
        else value = pruneNode(e, width);
        // Read before the pop, which destroys e.
        const size_t parent = e.parentIndex;
        stack.pop_back();
        stack[parent].childLengths.push_back(value);
    }
}

double MedialAxis::pruneNode(StackInfo& entry, double width)
{
    GraphNode* node = entry.node;
    const size_t count = node->children.size();
    std::vector<std::pair<double, GraphNode*>> branches;
    branches.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        GraphNode* c = node->children[i];
        // The edge to the child plus the longest way on from there.
        branches.emplace_back(std::hypot(c->x - node->x, c->y - node->y) + entry.childLengths[i], c);
    }
    std::stable_sort(branches.begin(), branches.end(),
                     [](const std::pair<double, GraphNode*>& a, const std::pair<double, GraphNode*>& b) {
                         return a.first > b.first;
                     });
    const bool cycle = degree(node) > count + 1;
    // The root keeps two branches so that the axis can run through it, other nodes one. On a cycle
    // the axis goes on by the edge not listed here, so each branch has to earn its place by
    // length.
    size_t keep = node->parent == nullptr ? 2 : (cycle ? 0 : 1);
    node->children.clear();
    // The lengths are in falling order, so the first one to fail ends the loop. For a width of 5
    // below the root, branches of 8, 6 and 3 leave 8 and 6.
    for (size_t i = 0; i < branches.size(); ++i)
        if (i < keep || branches[i].first >= width) node->children.push_back(branches[i].second);
        else break;
    double longest = branches.empty() ? 0.0 : branches.front().first;
    // The parent then sees at least the width and does not drop the way to the cycle.
    if (cycle) longest = std::max(longest, width);
    return longest;
}

void MedialAxis::buildPath(Paths& out)
{
    if (m_nodes.empty()) return;
    auto position = [](const GraphNode* n) {
        return IntPoint(ClipperLib::cInt(n->x + 0.5), ClipperLib::cInt(n->y + 0.5));
    };
    std::vector<GraphNode*> stack{&m_nodes[0]};
    Path current;
    while (!stack.empty()) {
        GraphNode* node = stack.back();
        stack.pop_back();
        current.push_back(position(node));
        if (!node->children.empty()) {
            // The last child is popped next, so the path runs on through it down to a tip. The
            // other children wait and each starts a path of its own.
            stack.insert(stack.end(), node->children.begin(), node->children.end());
            continue;
        }
        // A path that starts where the first one does, at the root, is turned round and put in
        // front of it. For children A and B of root R, the first path is R, B; then R, A comes,
        // and the result is A, R, B. Its front is now A, so a third branch stays separate.
        if (!out.empty() && !out[0].empty() && current.front() == out[0].front()) {
            Path head(current.rbegin(), current.rend());
            head.pop_back();
            out[0].insert(out[0].begin(), head.begin(), head.end());
        } else {
            out.push_back(current);
        }
        current.clear();
        // The next path begins at the fork it leaves, so that the lines stay connected.
        if (!stack.empty() && stack.back()->parent) current.push_back(position(stack.back()->parent));
    }
}

void MedialAxis::clear()
{
    m_diagram.reset();
    m_nodes.clear();
    m_insideEdgeCount = 0;
}

} // namespace support
