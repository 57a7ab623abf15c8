// The 3D view's overlay painter on an image: the drag read-outs and how
// they are pushed apart, the cut line and the pick rectangle.
#include "UiTest.h"

#include "workspace/GScenePainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

namespace {

graph::TextInfo readOut(int x, int y, const QString& text, float r = 0, float g = 0, float b = 0)
{
    graph::TextInfo t;
    t.x = x;
    t.y = y;
    t.text = text;
    t.color[0] = r;
    t.color[1] = g;
    t.color[2] = b;
    return t;
}

QImage whiteImage(int w = 200, int h = 100)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

QFont overlayFont()
{
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    return font;
}

// Paints on a white image with the overlay font.
QImage paint(const std::function<void(QPainter&, const QRectF&)>& draw, int w = 200, int h = 100)
{
    QImage image = whiteImage(w, h);
    QPainter p(&image);
    p.setFont(overlayFont());
    draw(p, QRectF(0, 0, w, h));
    return image;
}

bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return false;
    return true;
}

// The two shapes, as draw paints them after the read-outs (which come from
// the scene front).
void overlays(GScenePainter& painter, QPainter& p, const QRectF& rect)
{
    painter.drawCutLine(&p, rect);
    painter.drawPickRect(&p, rect);
}

class PainterTest : public UiTest {
protected:
    QFontMetrics metrics{overlayFont()};
    // The metrics' box of a read-out's text: top and bottom as QRect gives
    // them (bottom = top + height - 1).
    QRect box(const QString& text) const { return metrics.boundingRect(text); }
};

// Two read-outs whose boxes give R0.bottom - R1.top = overlap, or none.
std::pair<graph::TextInfo, graph::TextInfo> pairWithOverlap(const QRect& r, int overlap, int y0 = 40)
{
    // R0.bottom - R1.top = (r.bottom + y0) - (r.top + y1).
    const int y1 = r.bottom() + y0 - r.top() - overlap;
    return {readOut(10, y0, "12.5"), readOut(12, y1, "12.5")};
}

} // namespace

TEST_F(PainterTest, TwoReadOutsMoveApartByHalfTheirOverlap)
{
    const QRect r = box("12.5");
    ASSERT_GT(r.height(), 8) << "the case needs an overlap of 7 inside one box";
    struct Case {
        int overlap;
        int shift0; // change of the lower entry's y
        int shift1;
    };
    // The half truncates toward zero; boxes that do not meet stay.
    const std::vector<Case> cases = {{7, -3, 3}, {8, -4, 4}, {1, 0, 0}, {0, 0, 0}, {-5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlap);
        auto [a, b] = pairWithOverlap(r, c.overlap);
        QVector<graph::TextInfo> texts{a, b};
        GScenePainter::adjustText(texts, metrics);
        EXPECT_EQ(texts[0].y, a.y + c.shift0);
        EXPECT_EQ(texts[1].y, b.y + c.shift1);
        EXPECT_EQ(texts[0].x, a.x) << "x never moves";
        EXPECT_EQ(texts[1].x, b.x);
    }
    // 7 leaves an overlap of 1.
    auto [a, b] = pairWithOverlap(r, 7);
    QVector<graph::TextInfo> texts{a, b};
    GScenePainter::adjustText(texts, metrics);
    EXPECT_EQ((r.bottom() + texts[0].y) - (r.top() + texts[1].y), 1);
}

TEST_F(PainterTest, ReadOutsAreSortedByHeightFirst)
{
    const QRect r = box("12.5");
    auto [low, high] = pairWithOverlap(r, 7);
    QVector<graph::TextInfo> texts{high, low};
    GScenePainter::adjustText(texts, metrics);
    EXPECT_EQ(texts[0].y, low.y - 3);
    EXPECT_EQ(texts[1].y, high.y + 3);
}

TEST_F(PainterTest, ThreeReadOutsMoveTheOuterOnesOnly)
{
    const QRect r = box("12.5");
    const int h = r.bottom() - r.top(); // R.bottom - R.top of every entry
    // Entry 1 overlaps both neighbours by 4; the fourth entry is not looked at.
    const int y0 = 20, y1 = y0 + h - 4, y2 = y1 + h - 4, y3 = y2 + 1;
    QVector<graph::TextInfo> texts{readOut(0, y2, "12.5"), readOut(0, y0, "12.5"), readOut(0, y3, "12.5"),
                                   readOut(0, y1, "12.5")};
    GScenePainter::adjustText(texts, metrics);
    // R1.top - R0.bottom = (top + y1) - (bottom + y0) = -4; R1.bottom - R2.top = 4.
    EXPECT_EQ(texts[0].y, y0 - 4);
    EXPECT_EQ(texts[1].y, y1);
    EXPECT_EQ(texts[2].y, y2 + 4);
    EXPECT_EQ(texts[3].y, y3);

    // Far apart: nothing moves.
    QVector<graph::TextInfo> apart{readOut(0, 0, "1"), readOut(0, 100, "2"), readOut(0, 200, "3")};
    GScenePainter::adjustText(apart, metrics);
    EXPECT_EQ(apart[0].y, 0);
    EXPECT_EQ(apart[1].y, 100);
    EXPECT_EQ(apart[2].y, 200);
}

TEST_F(PainterTest, ColourComponentsAreTruncated)
{
    struct Case {
        float value;
        int component;
    };
    for (const Case& c : std::vector<Case>{{0.999f, 254}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {0.004f, 1}}) {
        SCOPED_TRACE(c.value);
        const QColor colour = GScenePainter::textColor(readOut(0, 0, "x", c.value, c.value / 2, 1.0f));
        EXPECT_EQ(colour.red(), c.component);
        EXPECT_EQ(colour.green(), int(c.value / 2 * 255));
        EXPECT_EQ(colour.blue(), 255);
        EXPECT_EQ(colour.alpha(), 255);
    }
}

// The read-outs are painted at (x, H - y) in their colour: one read-out
// where the scene library put it, two after they were pushed apart.
TEST_F(PainterTest, ReadOutsArePaintedAtTheirScreenPositions)
{
    const QRect r = box("12.5");
    const graph::TextInfo one = readOut(20, 30, "12.5", 0.999f, 0, 0);
    const QImage single = paint([&](QPainter& p, const QRectF& rect) {
        GScenePainter::drawTexts(&p, rect, {one});
    });
    const QImage expected = paint([&](QPainter& p, const QRectF&) {
        p.setPen(QColor(254, 0, 0));
        p.drawText(QPointF(20, 70), "12.5");
    });
    EXPECT_FALSE(allWhite(single));
    EXPECT_EQ(single, expected);

    auto [a, b] = pairWithOverlap(r, 7, 30);
    const QImage pair = paint([&](QPainter& p, const QRectF& rect) {
        GScenePainter::drawTexts(&p, rect, {b, a});
    });
    const QImage apart = paint([&](QPainter& p, const QRectF&) {
        p.setPen(Qt::black);
        p.drawText(QPointF(a.x, 100 - (a.y - 3)), a.text);
        p.drawText(QPointF(b.x, 100 - (b.y + 3)), b.text);
    });
    EXPECT_EQ(pair, apart);
}

TEST_F(PainterTest, CutLineIsDrawnFromGlPositions)
{
    GScenePainter painter;
    painter.beginDrawCutLine({10, 10});
    painter.moveCutLine({100, 10});
    const QImage image = paint([&](QPainter& p, const QRectF& rect) { overlays(painter, p, rect); });
    // Row 90 of the screen is GL height 10: the line, in its half-opaque blue.
    const QColor onLine = image.pixelColor(50, 90);
    EXPECT_LT(onLine.red(), 128);
    EXPECT_GT(onLine.blue(), 200);
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::white)) << "not at the mirrored height";
    EXPECT_EQ(image.pixelColor(150, 90), QColor(Qt::white)) << "nothing beyond its end";

    EXPECT_TRUE(painter.endDrawCutLine());
    EXPECT_FALSE(painter.isDrawingCutLine());
    EXPECT_TRUE(allWhite(paint([&](QPainter& p, const QRectF& rect) { overlays(painter, p, rect); })))
        << "gone at the next paint";

    // A line without length is no line.
    painter.beginDrawCutLine({40, 40});
    EXPECT_TRUE(painter.isDrawingCutLine());
    EXPECT_FALSE(painter.endDrawCutLine());
}

TEST_F(PainterTest, PickRectangleKeepsItsNegativeSize)
{
    GScenePainter painter;
    // Dragged up and to the left on the screen: from GL (100, 30) to (40, 80).
    painter.beginDrawPickRect({100, 30});
    painter.movePickRect({40, 80});
    EXPECT_EQ(painter.pickRectOnScreen(100), QRectF(100, 70, -60, -50));
    const QImage image = paint([&](QPainter& p, const QRectF& rect) { overlays(painter, p, rect); });
    const QColor inside = image.pixelColor(70, 45);
    EXPECT_NE(inside, QColor(Qt::white)) << "filled between the corners";
    EXPECT_GT(inside.blue(), inside.red());
    EXPECT_EQ(image.pixelColor(130, 45), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(70, 85), QColor(Qt::white));

    EXPECT_TRUE(painter.endDrawPickRect());
    EXPECT_TRUE(allWhite(paint([&](QPainter& p, const QRectF& rect) { overlays(painter, p, rect); })));

    painter.beginDrawPickRect({5, 5});
    EXPECT_FALSE(painter.endDrawPickRect()) << "a click is no rectangle";
}
