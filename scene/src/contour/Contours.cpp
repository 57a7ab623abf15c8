/*
 * Finds the borders of regions of 1-pixels in an 8-bit grey image, using 4-connected neighbours,
 * and arranges them in a tree of outer borders and holes. Callers can use thresholdImage to get 0
 * and 1 pixels; findContours then copies the pixels into a label array, scans it row by row and
 * follows each border it meets, writing the border's number into the labels. The scan reads those
 * numbers to tell traced borders from new ones and to find parents. Straight runs of points are
 * thinned at the end.
 */
#include "contour/Contours.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace graph {

namespace {

// Neighbour directions around a centre, indexed for the examined flags.
enum Direction : int {
    EAST = 0,
    SOUTH = 1,
    WEST = 2,
    NORTH = 3,
    CENTRE = -1
};

const int kRowStep[4] = {0, 1, 0, -1};
const int kColStep[4] = {1, 0, -1, 0};

// CENTRE stands for every offset that is not one step along a row or column, so a diagonal or
// distant point gives it as well as the centre itself.
Direction directionOf(const Point& centre, const Point& p)
{
    const int dr = p.row - centre.row;
    const int dc = p.col - centre.col;
    if (dr == 0 && dc == 1) {
        return EAST;
    }
    if (dr == 1 && dc == 0) {
        return SOUTH;
    }
    if (dr == 0 && dc == -1) {
        return WEST;
    }
    if (dr == -1 && dc == 0) {
        return NORTH;
    }
    return CENTRE;
}

Point neighbour(const Point& centre, int dir)
{
    return Point{centre.row + kRowStep[dir], centre.col + kColStep[dir]};
}

// Clockwise with rows downwards: east, south, west, north.
void stepCW(Point& probe, const Point& centre)
{
    const Direction d = directionOf(centre, probe);
    probe = neighbour(centre, d == CENTRE ? EAST : (d + 1) % 4);
}

// Counter-clockwise: east, north, west, south.
void stepCCW(Point& probe, const Point& centre)
{
    const Direction d = directionOf(centre, probe);
    probe = neighbour(centre, d == CENTRE ? EAST : (d + 3) % 4);
}

void markExamined(const Point& centre, const Point& probe, bool examined[4])
{
    const Direction d = directionOf(centre, probe);
    if (d == CENTRE) {
        std::printf("Error: markExamined Failed\n");
        return;
    }
    examined[d] = true;
}

// Labels are 32-bit: 8-bit ones wrap past 127 borders, which traces
// borders twice and, at 256, never ends.
class Tracer {
public:
    Tracer(const QImage& image) : m_height(image.height()), m_width(image.width())
    {
        m_labels.resize(static_cast<size_t>(m_height) * static_cast<size_t>(m_width));
        for (int r = 0; r < m_height; ++r) {
            const uchar* line = image.constScanLine(r);
            int32_t* out = &m_labels[static_cast<size_t>(r) * static_cast<size_t>(m_width)];
            for (int c = 0; c < m_width; ++c) {
                // Read as signed bytes, as the labels once were: 255 is -1 and
                // starts no border, so unthresholded images give none.
                out[c] = static_cast<int8_t>(line[c]);
            }
        }
    }

    void run(std::vector<std::vector<Point>>& contours, std::vector<Node>& hierarchy);

private:
    bool outOfBounds(const Point& p) const
    {
        return p.row < 0 || p.col < 0 || p.row >= m_height || p.col >= m_width;
    }
    int32_t& label(int row, int col) { return m_labels[static_cast<size_t>(row) * m_width + col]; }
    int32_t& label(const Point& p) { return label(p.row, p.col); }
    // Outside the image counts as background. The bounds test must come first, as label does no
    // check and a probe at column -1 is normal.
    bool nonZero(const Point& p) { return !outOfBounds(p) && label(p) != 0; }

    void followBorder(int row, int col, const Point& start, const Border& border);

    int m_height;
    int m_width;
    std::vector<int32_t> m_labels;
    std::vector<std::vector<Point>> m_traced;
};

// Appends exactly one contour to m_traced, whichever way it returns. start is a background
// neighbour of the pixel, possibly outside the image. A row holding just two 1-pixels, at columns
// 0 and 1, traced as border 2, gives the points (0,0), (0,1) and the labels 2, -2.
void Tracer::followBorder(int row, int col, const Point& start, const Border& border)
{
    const Point origin{row, col};
    const int nbd = border.seqNum;
    Point probe = start;
    Point first;
    for (;;) {
        stepCW(probe, origin);
        if (samePoint(probe, start)) {
            label(origin) = -nbd;
            m_traced.push_back({origin});
            return;
        }
        if (nonZero(probe)) {
            first = probe;
            break;
        }
    }

    std::vector<Point> points;
    Point prev = first;
    Point cur = origin;
    for (;;) {
        bool examined[4] = {false, false, false, false};
        probe = prev;
        // prev is a nonzero neighbour of cur, so the turn ends after four steps at the latest,
        // back at prev; that is how a trace turns round at the end of a one-pixel-wide line.
        do {
            markExamined(cur, probe, examined);
            stepCCW(probe, cur);
        } while (!nonZero(probe));
        const Point next = probe;

        int32_t& here = label(cur);
        const Point east = neighbour(cur, EAST);
        if (nonZero(east)) {
            if (here == 1) {
                here = nbd;
            }
        } else if (examined[EAST]) {
            // The background to the east belongs to this border. A negative label fails the f >= 1
            // test in run, so the pixel does not start a hole border later.
            here = -nbd;
        } else if (!outOfBounds(east)) {
            if (here == 1) {
                here = nbd;
            }
        }
        points.push_back(cur);
        // Both points must match: a border can pass through origin more than once, and stopping at
        // the first return would cut it short.
        if (samePoint(next, origin) && samePoint(cur, first)) {
            break;
        }
        prev = cur;
        cur = next;
    }
    points.shrink_to_fit();
    m_traced.push_back(std::move(points));
}

void simplifyContours(std::vector<std::vector<Point>>& out, const std::vector<std::vector<Point>>& traced)
{
    // The frame at traced[0] is left out, so out[0] belongs to border 2.
    out.assign(traced.empty() ? 0 : traced.size() - 1, {});
    for (size_t k = 1; k < traced.size(); ++k) {
        std::vector<Point>& line = out[k - 1];
        line.reserve(traced[k].size());
        for (const Point& p : traced[k]) {
            // With (0,0) and (0,1) kept, (0,2) replaces (0,1) instead of adding a third point.
            if (line.size() >= 2 && sameLine(line[line.size() - 2], line.back(), p)) {
                line.back() = p;
            } else {
                line.push_back(p);
            }
        }
    }
}

void Tracer::run(std::vector<std::vector<Point>>& contours, std::vector<Node>& hierarchy)
{
    // Node k - 1 and traced contour k - 1 belong to border k; border 1 is the frame.
    std::vector<Node> nodes;
    nodes.push_back(Node{Border{1, BORDER_HOLE}, -1, -1, -1});
    m_traced.clear();
    m_traced.push_back({Point{-1, -1}});
    int nbd = 1;

    for (int i = 0; i < m_height; ++i) {
        // The border last met in this row; each row starts again at the frame.
        int lbd = 1;
        int lbdType = BORDER_HOLE;
        for (int j = 0; j < m_width; ++j) {
            const int32_t f = label(i, j);
            Border border;
            Point start;
            bool starts = false;
            if (f == 1 && (j == 0 || label(i, j - 1) == 0)) {
                starts = true;
                border.borderType = BORDER_OUTER;
                start = Point{i, j - 1};
            } else if (j + 1 < m_width && f >= 1 && label(i, j + 1) == 0) {
                starts = true;
                border.borderType = BORDER_HOLE;
                start = Point{i, j + 1};
                if (f > 1) {
                    lbd = f;
                    lbdType = nodes[f - 1].border.borderType;
                }
            }
            if (starts) {
                border.seqNum = ++nbd;
                // A border of the same kind as the last one met is its sibling and takes its
                // parent; one of the other kind lies inside it. So a hole met after outer border 2
                // gets parent 2, and an outer border met after the frame gets parent 1.
                int parent = border.borderType == lbdType ? nodes[lbd - 1].parent : lbd;
                if (parent < 1) {
                    parent = 1;
                }
                // The new node goes to the head of the parent's child list, so siblings run from
                // newest to oldest. The old firstChild must be read before it is replaced.
                nodes.push_back(Node{border, parent, -1, nodes[parent - 1].firstChild});
                nodes[parent - 1].firstChild = nbd;
                followBorder(i, j, start, border);
            }
            const int32_t now = std::abs(label(i, j));
            if (now > 1) {
                lbd = now;
                lbdType = nodes[now - 1].border.borderType;
            }
        }
    }

    if (nodes.size() != m_traced.size()) {
        std::printf("Storage offset error\n");
    }
    simplifyContours(contours, m_traced);
    hierarchy.assign(nodes.size() - 1, Node{});
    // Turns border numbers into indices of a list without the frame: border 2 becomes 0, and a
    // link to the frame becomes -1, so top-level borders have no parent.
    const auto shift = [](int link) { return link == -1 ? -1 : link - 2; };
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const Node& n = nodes[i + 1];
        hierarchy[i] = Node{n.border, shift(n.parent), shift(n.firstChild), shift(n.nextSibling)};
    }
}

} // namespace

void setPoint(Point* point, int row, int col)
{
    assert(point);
    point->row = row;
    point->col = col;
}

void setNode(Node* node, int parent, int firstChild, int nextSibling)
{
    assert(node);
    node->parent = parent;
    node->firstChild = firstChild;
    node->nextSibling = nextSibling;
}

void resetNode(Node* node)
{
    setNode(node, -1, -1, -1);
}

// Compares cross products without dividing, so vertical lines need no special case. The casts
// widen the products: 50000 x 50000 already exceeds a signed 32-bit int.
bool sameLine(const Point& a, const Point& b, const Point& p)
{
    return static_cast<int64_t>(p.col - a.col) * (a.row - b.row) ==
           static_cast<int64_t>(p.row - a.row) * (a.col - b.col);
}

// On a wrong format both outputs keep their old content; otherwise they are replaced, and
// contours[i] belongs to hierarchy[i].
bool findContours(const QImage& image, std::vector<std::vector<Point>>& contours, std::vector<Node>& hierarchy)
{
    if (image.format() != QImage::Format_Grayscale8) {
        return false;
    }
    Tracer tracer(image);
    tracer.run(contours, hierarchy);
    return true;
}

// A value equal to the threshold counts as set: at 128, 127 gives 0 and 128 gives 1. Images of
// another depth are left unchanged.
void thresholdImage(QImage& image, int threshold)
{
    if (image.depth() != 8) {
        return;
    }
    for (int r = 0; r < image.height(); ++r) {
        uchar* line = image.scanLine(r);
        for (int c = 0; c < image.width(); ++c) {
            line[c] = line[c] >= threshold ? 1 : 0;
        }
    }
}

void printHierarchy(const Node* nodes, int count)
{
    for (int i = 0; i < count; ++i) {
        std::printf("%2d:: parent: %3d first child: %3d next sibling: %3d\n", i + 1, nodes[i].parent,
                    nodes[i].firstChild, nodes[i].nextSibling);
    }
}

// Needs three writable bytes. b goes to byte 2 and c to byte 1, so 10, 20, 30 are stored as 10,
// 30, 20.
void setPixel(uint8_t* pixel, uint8_t a, uint8_t b, uint8_t c)
{
    pixel[0] = a;
    pixel[2] = b;
    pixel[1] = c;
}

} // namespace graph
