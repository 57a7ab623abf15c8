#include "kit/RangeSlider.h"

#include "QtPrinters.h"
#include "UiTest.h"

#include <QSignalSpy>

#include <vector>

namespace {

// Every signal of the slider as "name value", in the order they came.
class Signals {
public:
    explicit Signals(RangeSlider& s)
    {
        QObject::connect(&s, &RangeSlider::lowerValueChanged, [this](int v) { got << QString("lower %1").arg(v); });
        QObject::connect(&s, &RangeSlider::upperValueChanged, [this](int v) { got << QString("upper %1").arg(v); });
        QObject::connect(&s, &RangeSlider::currentValueChanged,
                         [this](int v) { got << QString("current %1").arg(v); });
    }
    QStringList take()
    {
        QStringList out = got;
        got.clear();
        return out;
    }

private:
    QStringList got;
};

// A horizontal slider 216 pixels long: with both handles its track is 200
// pixels, so a position p of the range 0 to 99 stands at place
// int(200 × (p + 1) ÷ 100 + 2) and the minimum at 2.
struct Slider {
    explicit Slider(Qt::Orientation o = Qt::Horizontal, RangeSlider::Options opts = RangeSlider::BothHandles)
        : s(o, opts, &host)
    {
        if (o == Qt::Horizontal)
            s.resize(216, 12);
        else
            s.resize(12, 216);
        host.resize(240, 240);
        host.show();
        s.setRange(0, 99);
    }
    QPoint at(int along, int across = 6) const
    {
        return s.orientation() == Qt::Horizontal ? QPoint(along, across) : QPoint(across, along);
    }
    QWidget host;
    RangeSlider s;
};

} // namespace

TEST_F(UiTest, RangeSliderRangeAndValues)
{
    RangeSlider fresh;
    EXPECT_EQ(fresh.minimum(), 0);
    EXPECT_EQ(fresh.maximum(), 100);
    EXPECT_EQ(fresh.currentHandle(), 2);
    EXPECT_EQ(fresh.height(), 12);
    EXPECT_TRUE(fresh.hasMouseTracking());
    EXPECT_EQ(fresh.minimumSizeHint(), QSize(28, 12));
    EXPECT_EQ(RangeSlider(Qt::Vertical, RangeSlider::BothHandles).width(), 12);

    Slider sl;
    RangeSlider& s = sl.s;
    Signals sig(s);
    s.setRange(0, 99);
    EXPECT_EQ(sig.take(), (QStringList{"lower 0", "upper 99"}));
    EXPECT_EQ(s.lowerValue(), 0);
    EXPECT_EQ(s.upperValue(), 99);
    EXPECT_EQ(s.firstPlace(), 2);
    EXPECT_EQ(s.secondPlace(), 216 - 14); // its square ends 2 pixels before the far end
    EXPECT_EQ(s.validLength(), 200);

    // Values are mirrored positions, each held within the other.
    s.setUpperValue(60);
    EXPECT_EQ(sig.take(), (QStringList{"upper 60", "current 60"}));
    EXPECT_EQ(s.currentHandle(), 1);
    s.setLowerValue(80);
    EXPECT_EQ(sig.take(), (QStringList{"lower 60", "current 60"}));
    EXPECT_EQ(s.lowerValue(), 60);
    EXPECT_EQ(s.currentHandle(), 2);
    EXPECT_EQ(s.currentValue(), 60);
    s.setUpperValue(200);
    EXPECT_EQ(s.upperValue(), 99);
    s.setLowerValue(-5);
    EXPECT_EQ(s.lowerValue(), 0);
    EXPECT_EQ(s.stepValue(50), 25);

    // A range of one value: the second handle stands at the far end.
    s.setRange(7, 7);
    EXPECT_EQ(s.firstPlace(), 2);
    EXPECT_EQ(s.secondPlace(), 202);
    // A maximum below the minimum is taken as the minimum.
    s.setRange(5, 3);
    EXPECT_EQ(s.maximum(), 5);
    EXPECT_EQ(s.lowerValue(), 5);
    EXPECT_EQ(s.upperValue(), 5);
}

TEST_F(UiTest, RangeSliderDragging)
{
    {
        // The first handle dragged past the second stops at it.
        Slider sl;
        RangeSlider& s = sl.s;
        s.setLowerValue(39); // second at 60, place 124
        Signals sig(s);
        press(&s, sl.at(8));
        EXPECT_EQ(s.currentHandle(), 1);
        EXPECT_EQ(sig.take(), (QStringList{"current 99"}));
        moveTo(&s, sl.at(58), Qt::LeftButton); // centre to 58: int(100 × 50 ÷ 200) = 25
        EXPECT_EQ(sig.take(), (QStringList{"upper 74", "current 74"}));
        moveTo(&s, sl.at(215), Qt::LeftButton);
        EXPECT_EQ(sig.take(), (QStringList{"upper 39", "current 39"}));
        EXPECT_EQ(s.upperValue(), s.lowerValue());
        release(&s, sl.at(215));
        moveTo(&s, sl.at(8), Qt::LeftButton); // nothing pressed: nothing moves
        EXPECT_TRUE(sig.take().isEmpty());
        // Both stand on one place; the current one (the first) is hit first.
        press(&s, sl.at(s.secondPlace() + 6, 1));
        EXPECT_EQ(s.currentHandle(), 1);
        release(&s, sl.at(s.secondPlace() + 6, 1));
    }
    {
        // The second handle cannot pass the first either.
        Slider sl;
        RangeSlider& s = sl.s;
        s.setUpperValue(49); // first at 50
        press(&s, sl.at(208));
        EXPECT_EQ(s.currentHandle(), 2);
        moveTo(&s, sl.at(0), Qt::LeftButton);
        EXPECT_EQ(s.lowerValue(), 49);
    }
    {
        // A vertical slider: moving its top handle down lowers the upper value.
        Slider sl(Qt::Vertical);
        RangeSlider& s = sl.s;
        Signals sig(s);
        press(&s, sl.at(8));
        moveTo(&s, sl.at(108), Qt::LeftButton);
        EXPECT_EQ(sig.take(), (QStringList{"current 99", "upper 49", "current 49"}));
        EXPECT_EQ(s.upperValue(), 49);
        EXPECT_EQ(s.lowerValue(), 0);
    }
}

TEST_F(UiTest, RangeSliderWithOnlyTheSecondHandle)
{
    Slider sl(Qt::Horizontal, RangeSlider::SecondHandle);
    RangeSlider& s = sl.s;
    EXPECT_EQ(s.validLength(), 216 - 10);
    // The span starts 6 pixels before the first place: at the left edge.
    const QImage img = grabImage(&s);
    EXPECT_TRUE(near(img.pixelColor(0, 5), RangeSlider::normalColor));
    Slider both;
    EXPECT_EQ(grabImage(&both.s).pixelColor(0, 5), both.s.palette().color(QPalette::Window));

    // A press on the first handle's unpainted square, on a row that does
    // not jump, makes it current; dragging it changes nothing.
    Signals sig(s);
    press(&s, sl.at(8, 1));
    EXPECT_EQ(s.currentHandle(), 1);
    EXPECT_EQ(sig.take(), (QStringList{"current 99"}));
    moveTo(&s, sl.at(100, 1), Qt::LeftButton);
    moveTo(&s, sl.at(150, 6), Qt::LeftButton);
    EXPECT_TRUE(sig.take().isEmpty());
    EXPECT_EQ(s.lowerValue(), 0);
    EXPECT_EQ(s.upperValue(), 99);
}

// Presses on the groove jump a handle towards the press. The first handle
// stands at position 20 (place 44), the second at 80 (place 164).
TEST_F(UiTest, RangeSliderGroovePresses)
{
    struct Case {
        const char* name;
        int along;
        int across;
        int upper; // after the press
        int lower;
        int current;
    };
    const std::vector<Case> cases = {
        {"before the first", 10, 6, 99, 19, 1},   // back by 40 pixels: 20 positions
        {"on the first", 50, 6, 79, 19, 1},
        {"on the second", 170, 6, 79, 19, 2},
        {"after the second", 200, 6, 79, 4, 2},   // forward by 30 pixels: 15 positions
        {"nearer the first", 80, 6, 64, 19, 1},
        {"nearer the second", 140, 6, 79, 34, 2},
        {"row 1: no jump", 10, 1, 79, 19, 0},
        {"last row: no jump", 10, 11, 79, 19, 0},
        {"row K - 2 jumps", 10, 10, 99, 19, 1},
        {"row 2 jumps", 200, 2, 79, 4, 2},
    };
    for (const Case& c : cases) {
        Slider sl;
        RangeSlider& s = sl.s;
        s.setUpperValue(79);
        s.setLowerValue(19);
        ASSERT_EQ(s.firstPlace(), 44);
        ASSERT_EQ(s.secondPlace(), 164);
        press(&s, sl.at(c.along, c.across));
        EXPECT_EQ(s.upperValue(), c.upper) << c.name;
        EXPECT_EQ(s.lowerValue(), c.lower) << c.name;
        EXPECT_EQ(s.currentHandle(), c.current) << c.name;
        release(&s, sl.at(c.along, c.across));
    }
    // Only the left button presses.
    Slider sl;
    sl.s.setUpperValue(79);
    press(&sl.s, sl.at(10), Qt::RightButton);
    EXPECT_EQ(sl.s.upperValue(), 79);
}

TEST_F(UiTest, RangeSliderLooks)
{
    Slider sl;
    RangeSlider& s = sl.s;
    s.setUpperValue(79);
    s.setLowerValue(19);
    QImage img = grabImage(&s);
    EXPECT_TRUE(near(img.pixelColor(50, 6), RangeSlider::normalColor));   // first handle
    EXPECT_TRUE(near(img.pixelColor(170, 6), RangeSlider::normalColor));  // second handle
    EXPECT_TRUE(near(img.pixelColor(100, 5), RangeSlider::normalColor));  // the span between
    EXPECT_TRUE(near(img.pixelColor(25, 5), RangeSlider::backgroundColor)); // groove outside it
    EXPECT_EQ(img.pixelColor(25, 1), s.palette().color(QPalette::Window)); // above the groove

    moveTo(&s, sl.at(50)); // hovering the first handle
    img = grabImage(&s);
    EXPECT_TRUE(near(img.pixelColor(50, 6), RangeSlider::hoverColor));
    EXPECT_TRUE(near(img.pixelColor(170, 6), RangeSlider::normalColor));

    moveTo(&s, sl.at(100));
    s.setEnabled(false);
    img = grabImage(&s);
    EXPECT_TRUE(near(img.pixelColor(50, 6), RangeSlider::backgroundColor));
    EXPECT_TRUE(near(img.pixelColor(100, 5), RangeSlider::backgroundColor));
}

// Too short for its handles: presses and drags change nothing and divide by
// no zero.
TEST_F(UiTest, RangeSliderTooShort)
{
    QWidget host;
    RangeSlider s(&host);
    s.setRange(0, 99);
    s.resize(16, 12);
    host.show();
    EXPECT_EQ(s.validLength(), 0);
    EXPECT_EQ(s.stepValue(5), 0);
    press(&s, {3, 6});
    moveTo(&s, {12, 6}, Qt::LeftButton);
    release(&s, {12, 6});
    press(&s, {15, 6});
    moveTo(&s, {1, 6}, Qt::LeftButton);
    EXPECT_EQ(s.upperValue(), 99);
    EXPECT_EQ(s.lowerValue(), 0);
    grabImage(&s);
}
