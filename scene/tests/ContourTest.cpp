/*
 * Traces the borders of small binary images and checks their points, their kind and their nesting.
 * Hand-drawn pictures pin down exact point lists and hierarchy links. Random images are checked
 * against a separate flood fill, which labels the foreground by 4-connection and the background by
 * 8-connection and so predicts how many outer and hole borders there must be. The remaining tests
 * cover refused input, the threshold and border numbers too large for eight bits.
 */
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "contour/Contours.h"

using graph::Node;
using graph::Point;

namespace {

// A grey image from rows of '#' (1) and '.' (0).
QImage picture(const std::vector<std::string>& rows, uchar on = 1)
{
    // The width comes from the first row, so the other rows must be at least as long. A new QImage
    // has undefined pixels, and the loop below therefore writes the zeros too.
    QImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_Grayscale8);
    for (int r = 0; r < image.height(); ++r) {
        for (int c = 0; c < image.width(); ++c) {
            image.scanLine(r)[c] = rows[r][c] == '#' ? on : 0;
        }
    }
    return image;
}

// The result of one trace. The two lists run in parallel: hierarchy[i] describes contours[i], and
// parent, firstChild and nextSibling are indices into both, with -1 for none.
struct Traced {
    bool ok = false;
    std::vector<std::vector<Point>> contours;
    std::vector<Node> hierarchy;
};

Traced trace(const QImage& image)
{
    Traced t;
    t.ok = graph::findContours(image, t.contours, t.hierarchy);
    return t;
}

// Turns points into (row, column) pairs, row first, which compare directly with the literal lists
// in the tests.
std::vector<std::pair<int, int>> pairs(const std::vector<Point>& points)
{
    std::vector<std::pair<int, int>> out;
    for (const Point& p : points) {
        out.emplace_back(p.row, p.col);
    }
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

} // namespace

TEST(Contours, SmallShapes)
{
    {
        SCOPED_TRACE("empty");
        Traced t = trace(picture({"....", "....", "....", "...."}));
        EXPECT_TRUE(t.ok);
        EXPECT_TRUE(t.contours.empty());
        EXPECT_TRUE(t.hierarchy.empty());
    }
    {
        SCOPED_TRACE("lone pixel");
        Traced t = trace(picture({"....", ".#..", "....", "...."}));
        ASSERT_EQ(t.contours.size(), 1u);
        EXPECT_EQ(pairs(t.contours[0]), (Pairs{{1, 1}}));
        EXPECT_EQ(t.hierarchy[0].border.borderType, graph::BORDER_OUTER);
        // Border numbers start at 2, so seqNum is the index plus 2.
        EXPECT_EQ(t.hierarchy[0].border.seqNum, 2);
        EXPECT_EQ(t.hierarchy[0].parent, -1);
    }
    {
        SCOPED_TRACE("3 x 3 square");
        Traced t = trace(picture({".....", ".###.", ".###.", ".###.", "....."}));
        ASSERT_EQ(t.contours.size(), 1u);
        // The walk starts at the top left and goes down the left side first. Pixels in the middle
        // of a straight side, such as (2, 1), are left out, but (1, 2), the last one before the
        // start, stays although it lies between (1, 3) and (1, 1).
        EXPECT_EQ(pairs(t.contours[0]), (Pairs{{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 2}}));
    }
    {
        SCOPED_TRACE("square with a hole");
        Traced t = trace(picture({".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."}));
        ASSERT_EQ(t.contours.size(), 2u);
        EXPECT_EQ(t.hierarchy[0].border.borderType, graph::BORDER_OUTER);
        EXPECT_EQ(t.hierarchy[0].parent, -1);
        // The link is kept in both directions: border 0 names the hole as its first child and the
        // hole names 0 as its parent.
        EXPECT_EQ(t.hierarchy[0].firstChild, 1);
        EXPECT_EQ(t.hierarchy[1].border.borderType, graph::BORDER_HOLE);
        EXPECT_EQ(t.hierarchy[1].parent, 0);
        EXPECT_EQ(t.hierarchy[1].firstChild, -1);
    }
    {
        SCOPED_TRACE("siblings");
        Traced t = trace(picture({"......", ".#..#.", ".#..#.", "......"}));
        ASSERT_EQ(t.contours.size(), 2u);
        EXPECT_EQ(t.hierarchy[0].parent, -1);
        EXPECT_EQ(t.hierarchy[1].parent, -1);
        // Children are listed newest first.
        EXPECT_EQ(t.hierarchy[1].nextSibling, 0);
        EXPECT_EQ(t.hierarchy[0].nextSibling, -1);
    }
    {
        SCOPED_TRACE("corner-touching pixels are two borders");
        Traced t = trace(picture({"....", ".#..", "..#.", "...."}));
        // The foreground is 4-connected, so a diagonal contact does not join the two pixels.
        ASSERT_EQ(t.contours.size(), 2u);
        EXPECT_EQ(pairs(t.contours[0]), (Pairs{{1, 1}}));
        EXPECT_EQ(pairs(t.contours[1]), (Pairs{{2, 2}}));
    }
    {
        SCOPED_TRACE("region on the edge");
        Traced t = trace(picture({"####", "####", "....", "...."}));
        ASSERT_EQ(t.contours.size(), 1u);
        // Three sides of this region have no background pixel beyond them. The order is the same
        // as for the square, and again (0, 1), the last pixel before the start, is kept while (0,
        // 2) is dropped.
        EXPECT_EQ(pairs(t.contours[0]), (Pairs{{0, 0}, {1, 0}, {1, 3}, {0, 3}, {0, 1}}));
    }
}

TEST(Contours, RefusedInput)
{
    // 255s are not 1s: the caller thresholds first.
    Traced t = trace(picture({".....", ".###.", ".###.", "....."}, 255));
    EXPECT_TRUE(t.ok);
    EXPECT_TRUE(t.contours.empty());

    QImage colour(8, 8, QImage::Format_RGB32);
    colour.fill(Qt::white);
    // Filled beforehand with sizes that a trace of this image would not leave by chance, so the
    // checks below show that a refusal does not touch the outputs.
    std::vector<std::vector<Point>> contours(3);
    std::vector<Node> hierarchy(2);
    EXPECT_FALSE(graph::findContours(colour, contours, hierarchy));
    EXPECT_EQ(contours.size(), 3u);
    EXPECT_EQ(hierarchy.size(), 2u);
}

TEST(Contours, ThresholdAndSameLine)
{
    QImage image = picture({"#..#"}, 200);
    // 49 and 50 stand on either side of the threshold: a pixel equal to it becomes 1, one below it
    // becomes 0. The result is already in the 0 and 1 form that the tracing expects.
    image.scanLine(0)[1] = 49;
    image.scanLine(0)[2] = 50;
    graph::thresholdImage(image, 50);
    EXPECT_EQ(image.scanLine(0)[0], 1);
    EXPECT_EQ(image.scanLine(0)[1], 0);
    EXPECT_EQ(image.scanLine(0)[2], 1);
    // The cross product of the offsets from the first point is 2 * 5 - 2 * 5 = 0 here and 2 * 4 -
    // 2 * 5 = -2 in the next check.
    EXPECT_TRUE(graph::sameLine({0, 0}, {2, 2}, {5, 5}));
    EXPECT_FALSE(graph::sameLine({0, 0}, {2, 2}, {5, 4}));
}

namespace {

// Component labels of the cells equal to value, 4- or 8-connected.
std::vector<int> components(const std::vector<uint8_t>& cells, int h, int w, uint8_t value, bool eight,
                            int& count)
{
    // -1 marks a cell that has another value or has not been reached yet, so the label array also
    // serves as the visited set.
    std::vector<int> id(cells.size(), -1);
    count = 0;
    std::vector<int> stack;
    for (int s = 0; s < h * w; ++s) {
        if (cells[s] != value || id[s] >= 0) {
            continue;
        }
        // Cells are labelled when they are pushed and not when they are popped, so no cell enters
        // the stack twice.
        id[s] = count;
        stack.push_back(s);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int r = p / w, c = p % w;
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    // Skips the cell itself and, for 4-connection, the diagonals, where both
                    // offsets are non-zero.
                    if ((dr == 0 && dc == 0) || (!eight && dr != 0 && dc != 0)) {
                        continue;
                    }
                    const int rr = r + dr, cc = c + dc;
                    if (rr < 0 || cc < 0 || rr >= h || cc >= w) {
                        continue;
                    }
                    const int q = rr * w + cc;
                    if (cells[q] == value && id[q] < 0) {
                        id[q] = count;
                        stack.push_back(q);
                    }
                }
            }
        }
        ++count;
    }
    return id;
}

} // namespace

// One outer border per 4-connected region, one hole border per 8-connected
// background region that does not reach the edge, each hole inside the
// region whose outer border is its parent.
TEST(Contours, RandomImagesMatchTheirRegions)
{
    // The fixed seed gives the engine the same sequence in each run, and the trace names the round
    // that failed.
    std::mt19937 random(31);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int h = 4 + static_cast<int>(random() % 28);
        // Heights run from 4 to 31 and widths from 4 to 32 in steps of 4. QImage aligns its rows
        // to 4 bytes, so these rows have no padding.
        const int w = 4 * (1 + static_cast<int>(random() % 8));
        // The chance of a set pixel goes through 0.3, 0.4, 0.5, 0.6 and 0.7, from scattered
        // islands to regions with holes.
        std::bernoulli_distribution fill(0.3 + 0.4 * (round % 5) / 4.0);
        std::vector<uint8_t> cells(h * w);
        QImage image(w, h, QImage::Format_Grayscale8);
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                cells[r * w + c] = fill(random) ? 1 : 0;
                image.scanLine(r)[c] = cells[r * w + c];
            }
        }
        int regions = 0, backgrounds = 0;
        const std::vector<int> region = components(cells, h, w, 1, false, regions);
        const std::vector<int> background = components(cells, h, w, 0, true, backgrounds);
        // A set, because one background region can reach the edge at many cells but must be
        // subtracted once.
        std::set<int> edgeBackground;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                if ((r == 0 || c == 0 || r == h - 1 || c == w - 1) && cells[r * w + c] == 0) {
                    edgeBackground.insert(background[r * w + c]);
                }
            }
        }
        const int holes = backgrounds - static_cast<int>(edgeBackground.size());

        Traced t = trace(image);
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.contours.size(), t.hierarchy.size());
        std::set<int> outerRegions;
        int outer = 0, hole = 0;
        for (size_t i = 0; i < t.contours.size(); ++i) {
            ASSERT_FALSE(t.contours[i].empty());
            const Point& p = t.contours[i][0];
            // The first point decides which region a border belongs to. A background pixel has the
            // label -1 here, which the next check catches before the label is used.
            const int id = region[p.row * w + p.col];
            ASSERT_GE(id, 0) << "border on the background";
            for (const Point& q : t.contours[i]) {
                EXPECT_EQ(region[q.row * w + q.col], id) << "border leaves its region";
            }
            if (t.hierarchy[i].border.borderType == graph::BORDER_OUTER) {
                ++outer;
                outerRegions.insert(id);
            } else {
                ++hole;
                const int parent = t.hierarchy[i].parent;
                ASSERT_GE(parent, 0);
                EXPECT_EQ(t.hierarchy[parent].border.borderType, graph::BORDER_OUTER);
                // A hole border runs over pixels of the region around it, so it must carry the
                // same label as its parent's first point.
                const Point& o = t.contours[parent][0];
                EXPECT_EQ(region[o.row * w + o.col], id) << "hole outside its parent";
            }
        }
        EXPECT_EQ(outer, regions);
        // The count alone would also pass if one region were traced twice and another missed, so
        // the distinct labels are counted as well.
        EXPECT_EQ(static_cast<int>(outerRegions.size()), regions);
        EXPECT_EQ(hole, holes);
    }
}

// Past 127 and 255 borders the labels must not wrap.
TEST(Contours, FourHundredIslands)
{
    // Single pixels on the odd rows and columns from 1 to 39, with one background pixel between
    // neighbours, give 20 * 20 separate borders numbered 2 to 401.
    QImage image(44, 42, QImage::Format_Grayscale8);
    image.fill(0);
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 20; ++c) {
            image.scanLine(1 + 2 * r)[1 + 2 * c] = 1;
        }
    }
    Traced t = trace(image);
    ASSERT_EQ(t.contours.size(), 400u);
    for (size_t i = 0; i < t.contours.size(); ++i) {
        EXPECT_EQ(t.contours[i].size(), 1u);
        EXPECT_EQ(t.hierarchy[i].border.seqNum, static_cast<int>(i) + 2);
        EXPECT_EQ(t.hierarchy[i].parent, -1);
    }
}
