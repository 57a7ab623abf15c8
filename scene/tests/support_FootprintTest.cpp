/*
 * Tests the steps that turn a footprint image into a thin plate: choosing the image extent,
 * growing the drawn pixels by a margin, tracing and simplifying outlines, and building the mesh.
 * Images hold 0 for background and nonzero for covered pixels. Growth is compared with a slow but
 * plain reference, windowedGrowth(). The plate tests draw rectangles, send them through
 * polygonsOf() and buildMesh(), and compare the volume with one worked out by hand.
 */
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "FootprintChecks.h"
#include "contour/Contours.h"
#include "graph/ModelProject.h"

using graph::ModelProject;
using zrmesh::Vector2;

namespace {

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(0);
    return image;
}

// Both corners are inclusive and rows come before columns: 40 to 159 fills 120 pixels. A value of
// 0 cuts a hole into an area filled earlier.
void fillRect(QImage& image, int r0, int c0, int r1, int c1, uchar value = 1)
{
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            image.scanLine(r)[c] = value;
        }
    }
}

// The windowed passes the growth stands for: radius 2, the last of an odd
// count radius 1, the pixels nearer the edge than the radius left 0.
QImage windowedGrowth(QImage image, int n)
{
    // The radii add up to n: 5 gives passes of 2, 2 and 1, 43 gives twenty-one of 2 and one of 1,
    // and 0 gives no pass. Each pass reads image and writes next; growing in place would let new
    // pixels spread again within the same pass.
    for (int pass = 0; pass < (n + 1) / 2; ++pass) {
        const int r = (n % 2 == 1 && pass == (n + 1) / 2 - 1) ? 1 : 2;
        QImage next = blank(image.width(), image.height());
        for (int i = r; i < image.height() - r; ++i) {
            for (int j = r; j < image.width() - r; ++j) {
                bool any = false;
                for (int a = i - r; a <= i + r && !any; ++a) {
                    for (int b = j - r; b <= j + r && !any; ++b) {
                        any = image.scanLine(a)[b] != 0;
                    }
                }
                next.scanLine(i)[j] = any ? 1 : 0;
            }
        }
        image = next;
    }
    return image;
}

// Takes both sizes as equal. Pixels are compared one by one because scan lines may end in padding
// bytes with no defined content.
bool sameImage(const QImage& a, const QImage& b)
{
    for (int r = 0; r < a.height(); ++r) {
        for (int c = 0; c < a.width(); ++c) {
            if (a.constScanLine(r)[c] != b.constScanLine(r)[c]) {
                return false;
            }
        }
    }
    return true;
}

std::vector<ModelProject::Polygon> polygonsOf(const QImage& image, float pixel)
{
    std::vector<std::vector<graph::Point>> contours;
    std::vector<graph::Node> hierarchy;
    EXPECT_TRUE(graph::findContours(image, contours, hierarchy));
    std::vector<ModelProject::Polygon> polygons;
    // The middle of the image, given as row then column, becomes the origin of the plate, and
    // pixel is the edge length of one pixel in mm.
    ModelProject::convertPolygons(polygons, contours, hierarchy, graph::Point{image.height() / 2, image.width() / 2},
                                  pixel);
    return polygons;
}

} // namespace

TEST(Footprint, ImageCoversTheGrownFootprint)
{
    // 40 x 20 mm with a 2 mm margin: 46.2 mm, 43 pixels of growth.
    const float e = ModelProject::imageExtent(40.0f, 2.0f);
    EXPECT_NEAR(e, 46.2f, 1e-4f);
    // Takes the image as 1000 pixels wide: one pixel is 0.0462 mm, and 2 / 0.0462 = 43.3 is cut to
    // 43.
    EXPECT_EQ(static_cast<int>(2.0f / (e / 1000.0f)), 43);
    // A 10 mm cube with the default 2 mm margin needs 14 mm, not 13.2.
    EXPECT_GE(ModelProject::imageExtent(10.0f, 2.0f), 14.0f);
    // The margin counts on both sides: 10 + 2 * 15 = 40. A smaller image would cut off the grown
    // outline.
    EXPECT_GE(ModelProject::imageExtent(10.0f, 15.0f), 40.0f);
}

TEST(Footprint, GrowthMatchesTheWindowedPasses)
{
    // The fixed seed gives the same blobs on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int n : {0, 1, 2, 5, 8, 43}) {
        SCOPED_TRACE(n);
        QImage image = blank(160, 160);
        // A blob clear of the edge by more than n.
        for (int k = 0; k < 30; ++k) {
            // Rows and columns lie in 60 to 99. Grown by 43, the largest n here, they reach 17 to
            // 142 and stay inside the 160 pixels, clear of the border that the reference leaves at
            // 0.
            const int r = 60 + static_cast<int>(random() % 40), c = 60 + static_cast<int>(random() % 40);
            image.scanLine(r)[c] = 1;
        }
        QImage fast = image;
        ModelProject::makeOffset(fast, n);
        EXPECT_TRUE(sameImage(fast, windowedGrowth(image, n)));
    }
    // A single pixel grows into a square of side 2n + 1.
    QImage dot = blank(200, 200);
    dot.scanLine(100)[100] = 1;
    ModelProject::makeOffset(dot, 43);
    int count = 0;
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 200; ++c) {
            count += dot.scanLine(r)[c];
        }
    }
    // 43 pixels on each side plus the pixel itself make 87. The sum equals the count because grown
    // pixels hold the value 1.
    EXPECT_EQ(count, 87 * 87);
}

TEST(Footprint, SimplifyAndOrient)
{
    // The middle point lies 0.05 off the line between its neighbours, within the tolerance of 0.1,
    // and is dropped while the end points stay. At 0.2 in the next ring it is kept.
    ModelProject::Ring straight{Vector2(0, 0), Vector2(1, 0.05f), Vector2(2, 0)};
    ModelProject::simplifyContour(straight, 0.1f);
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_FLOAT_EQ(straight[1].x, 2.0f);
    ModelProject::Ring bent{Vector2(0, 0), Vector2(1, 0.2f), Vector2(2, 0)};
    ModelProject::simplifyContour(bent, 0.1f);
    EXPECT_EQ(bent.size(), 3u);

    // Rows grow downwards: these pixels run clockwise on the plate.
    const std::vector<graph::Point> clockwise{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    ModelProject::Ring outer, hole;
    // The last argument asks for an outer ring or a hole. The same pixels must come out with
    // opposite turning directions, seen in the sign of the area, so that a plate can tell solid
    // from opening.
    ModelProject::convertContour(outer, clockwise, graph::Point{5, 5}, 1.0f, true);
    ModelProject::convertContour(hole, clockwise, graph::Point{5, 5}, 1.0f, false);
    EXPECT_GT(footprint::ringArea(outer), 0.0);
    EXPECT_LT(footprint::ringArea(hole), 0.0);
    EXPECT_FLOAT_EQ(outer[0].x, -5.0f);
    EXPECT_FLOAT_EQ(outer[0].y, -5.0f);
}

TEST(Footprint, PlatesFromTracedImages)
{
    // Pixels well above the 0.1 mm tolerance keep every corner.
    const float pixel = 0.5f;
    const float h = 0.5f;
    {
        SCOPED_TRACE("ring");
        QImage image = blank(200, 200);
        fillRect(image, 40, 40, 159, 159);
        fillRect(image, 80, 80, 119, 119, 0);
        const auto polygons = polygonsOf(image, pixel);
        ASSERT_EQ(polygons.size(), 1u);
        // One polygon holds its outer ring and the hole ring inside it, rather than two separate
        // polygons.
        ASSERT_EQ(polygons[0].size(), 2u);
        auto mesh = ModelProject::buildMesh(polygons, h);
        EXPECT_TRUE(footprint::isClosed(*mesh));
        // Outlines run through the border pixels' centres.
        const double area = (119 * 119 - 41 * 41) * pixel * pixel;
        EXPECT_NEAR(mesh->calcVolume(), area * h, 1e-2);
    }
    {
        SCOPED_TRACE("two footprints");
        QImage image = blank(200, 200);
        fillRect(image, 20, 20, 60, 60);
        fillRect(image, 100, 100, 180, 150);
        const auto polygons = polygonsOf(image, pixel);
        ASSERT_EQ(polygons.size(), 2u);
        EXPECT_EQ(polygons[0].size(), 1u);
        EXPECT_EQ(polygons[1].size(), 1u);
        auto mesh = ModelProject::buildMesh(polygons, h);
        EXPECT_TRUE(footprint::isClosed(*mesh));
        // Again measured between pixel centres: 20 to 60 is 40 steps, 100 to 180 is 80 and 100 to
        // 150 is 50. 5600 pixels * 0.25 * 0.5 = 700 cubic mm.
        EXPECT_NEAR(mesh->calcVolume(), (40 * 40 + 80 * 50) * pixel * pixel * h, 1e-2);
    }
    {
        SCOPED_TRACE("nothing drawn");
        // An empty image is not an error: tracing still succeeds inside polygonsOf(), and the
        // result is an empty mesh rather than a null one.
        const auto polygons = polygonsOf(blank(100, 100), pixel);
        EXPECT_TRUE(polygons.empty());
        auto mesh = ModelProject::buildMesh(polygons, h);
        EXPECT_TRUE(mesh->m_vertices.empty());
        EXPECT_TRUE(mesh->m_indices.empty());
    }
}
