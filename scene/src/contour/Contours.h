#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

namespace graph {

// A pixel position; rows grow downwards.
struct Point {
    int32_t row = 0;
    int32_t col = 0;
};

inline bool samePoint(const Point& a, const Point& b)
{
    return a.row == b.row && a.col == b.col;
}

void setPoint(Point* point, int row, int col);

enum BorderType : int {
    BORDER_HOLE = 1,
    BORDER_OUTER = 2
};

// seqNum 1 is the image frame; traced borders are numbered from 2 in the
// order the scan meets them.
struct Border {
    int seqNum = 0;
    int borderType = BORDER_HOLE;
};

// Links are contour indices in the returned hierarchy, -1 for none.
struct Node {
    Border border;
    int parent = -1;
    int firstChild = -1;
    int nextSibling = -1;
};

void setNode(Node* node, int parent, int firstChild, int nextSibling);
void resetNode(Node* node);

// Border following on a 4-connected neighbourhood (background 8-connected)
// of an 8-bit grey image holding 0 and 1. Each contour is closed without
// repeating its first point, with collinear runs merged; hierarchy[i] is the
// node of contours[i]. False, with the outputs untouched, for any other
// image format. The image is not changed.
bool findContours(const QImage& image, std::vector<std::vector<Point>>& contours, std::vector<Node>& hierarchy);

// p lies on the line through a and b (exact integer test).
bool sameLine(const Point& a, const Point& b, const Point& p);

// Every pixel of an 8-bit image becomes 1 at or above the threshold, else 0.
void thresholdImage(QImage& image, int threshold);

// One line per node with its 1-based position and links.
void printHierarchy(const Node* nodes, int count);

// Byte 0 takes a, byte 2 b and byte 1 c.
void setPixel(uint8_t* pixel, uint8_t a, uint8_t b, uint8_t c);

} // namespace graph
