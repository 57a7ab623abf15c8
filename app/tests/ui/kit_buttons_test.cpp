/*
 * Checks three picture and status buttons by sending them events and sizes, then reading back what
 * they draw and how they are laid out. The picture button is tested through a table in which each
 * row plays a short run of mouse or state events and names the picture and click count expected at
 * the end. The labelled button is checked for how it passes size and enabled state to its parts.
 * The status button is checked for how it divides its width among icon and text pairs, with test
 * texts built to a known pixel width so that the shares can be stated as exact numbers.
 */
#include "kit/ImgLabelBtn.h"
#include "kit/ImgPushBtn.h"
#include "kit/MultiInfoBtn.h"

#include "QtPrinters.h"
#include "SolidPictures.h"
#include "UiTest.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

using Pictures = SolidPictures;

std::string shown(ImgPushBtn& b) { return shownPicture(&b); }

} // namespace

// What the button shows after a sequence of events, and whether it clicked.
TEST_F(UiTest, ImgPushBtnPictureFollowsTheMouse)
{
    const Pictures pics;
    // The button is 40 × 30, so (10, 10) lies on it and (60, 10) is 20 pixels past its right edge.
    const QPointF inside(10, 10);
    const QPointF outside(60, 10);
    struct Case {
        const char* name;
        // False passes an empty path for the disabled picture; the row using it expects the normal
        // picture as the fallback.
        bool disabledPicture;
        std::function<void(ImgPushBtn&)> events;
        std::string picture;
        int clicks;
    };
    // The comma operators run the events strictly left to right. Rows that use the two points
    // capture them by reference, which works because the points outlive the table.
    const std::vector<Case> cases = {
        {"built", true, [](ImgPushBtn&) {}, "normal", 0},
        {"enter", true, [](ImgPushBtn& b) { enter(&b); }, "hover", 0},
        {"enter leave", true, [](ImgPushBtn& b) { enter(&b), leave(&b); }, "normal", 0},
        {"press", true, [&](ImgPushBtn& b) { enter(&b), press(&b, inside); }, "pressed", 0},
        {"release inside", true, [&](ImgPushBtn& b) { enter(&b), press(&b, inside), release(&b, inside); },
         "hover", 1},
        {"move out", true, [&](ImgPushBtn& b) { enter(&b), press(&b, inside), moveTo(&b, outside, Qt::LeftButton); },
         "normal", 0},
        {"release outside", true,
         [&](ImgPushBtn& b) {
             // The release comes after the pointer has left, so the press must end without a click
             // and without the pressed picture staying on.
             enter(&b), press(&b, inside), moveTo(&b, outside, Qt::LeftButton), leave(&b), release(&b, outside);
         },
         "normal", 0},
        {"disabled", true, [](ImgPushBtn& b) { b.setEnabled(false); }, "disabled", 0},
        {"disabled, entered", true, [](ImgPushBtn& b) { b.setEnabled(false), enter(&b); }, "disabled", 0},
        {"disabled without its picture", false, [](ImgPushBtn& b) { b.setDisabled(true), enter(&b); }, "normal",
         0},
        {"disabled by its parent", true,
         [](ImgPushBtn& b) {
             // Works only because the loop gives the button a parent before it runs the events.
             b.parentWidget()->setEnabled(false);
             enter(&b);
         },
         "disabled", 0},
        {"enabled again", true, [](ImgPushBtn& b) { b.setEnabled(false), b.setEnabled(true); }, "normal", 0},
        {"checked, away", true, [](ImgPushBtn& b) { b.setCheckable(true), b.setChecked(true); }, "pressed", 0},
        {"checked, over", true, [](ImgPushBtn& b) { b.setCheckable(true), b.setChecked(true), enter(&b); }, "hover",
         0},
        {"checked, left", true,
         [](ImgPushBtn& b) { b.setCheckable(true), b.setChecked(true), enter(&b), leave(&b); }, "pressed", 0},
    };
    for (const Case& c : cases) {
        // A new parent and button for each row, so no hover, press or checked state carries over.
        // The parent is declared first and so destroyed last: the button, also on the stack,
        // detaches itself before the parent would delete its children.
        QWidget parent;
        ImgPushBtn b(40, 30, pics.path("normal"), pics.path("pressed"), pics.path("hover"),
                     c.disabledPicture ? pics.path("disabled") : QString());
        b.setParent(&parent);
        QSignalSpy clicked(&b, &ImgPushBtn::clicked);
        c.events(b);
        EXPECT_EQ(shown(b), c.picture) << c.name;
        EXPECT_EQ(clicked.count(), c.clicks) << c.name;
    }
}

TEST_F(UiTest, ImgPushBtnSizeAndPictures)
{
    const Pictures pics;
    ImgPushBtn b(40, 30, pics.path("normal"), pics.path("pressed"), pics.path("hover"), "");
    EXPECT_EQ(b.size(), QSize(40, 30));
    EXPECT_EQ(b.minimumSize(), QSize(40, 30));
    EXPECT_EQ(b.maximumSize(), QSize(40, 30));
    EXPECT_EQ(b.parent(), nullptr);
    // Scaled over the whole button.
    const QImage img = grabImage(&b);
    // Opposite corners: (39, 29) is the last pixel of a 40 × 30 picture.
    EXPECT_TRUE(near(img.pixelColor(0, 0), QColor("#ff0000")));
    EXPECT_TRUE(near(img.pixelColor(39, 29), QColor("#ff0000")));

    // New pictures keep the state shown: hover stays hover, now blue-for-red.
    enter(&b);
    // The order is the constructor's: normal, pressed, hover, disabled. Each state gets another
    // state's file, so the names expected below tell the file drawn, not the state the button is
    // in.
    b.resetImage(pics.path("hover"), pics.path("normal"), pics.path("disabled"), pics.path("pressed"));
    EXPECT_EQ(shown(b), "disabled"); // the new hover picture is the grey one
    leave(&b);
    EXPECT_EQ(shown(b), "hover"); // the new normal picture is the blue one

    // A picture the collection lacks draws nothing.
    ImgPushBtn missing(20, 20, ":/no-such-picture", "", "", "");
    EXPECT_EQ(shown(missing), "nothing");
}

TEST_F(UiTest, ImgLabelBtnLayout)
{
    const Pictures pics;
    ImgLabelBtn b(40, 40, pics.path("normal"), pics.path("pressed"), pics.path("hover"), pics.path("disabled"),
                  "Layout");
    EXPECT_EQ(b.parent(), nullptr);
    EXPECT_EQ(b.label()->text(), "Layout");
    EXPECT_TRUE(b.label()->wordWrap());
    EXPECT_EQ(b.label()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(b.layout()->spacing(), 4);
    b.setSpace(9);
    EXPECT_EQ(b.layout()->spacing(), 9);

    // The 40 × 40 goes to the inner picture button, while the label and the whole widget are both
    // pinned to a width of 72.
    b.setFixedSize(40, 40);
    EXPECT_EQ(b.button()->size(), QSize(40, 40));
    EXPECT_EQ(b.label()->minimumWidth(), 72);
    EXPECT_EQ(b.label()->maximumWidth(), 72);
    EXPECT_EQ(b.minimumWidth(), 72);
    EXPECT_EQ(b.maximumWidth(), 72);

    // Only the inner button is disabled. The label and the outer widget still report enabled, so
    // code asking the outer widget does not learn the button's state.
    b.setEnabled(false);
    EXPECT_FALSE(b.button()->isEnabled());
    EXPECT_TRUE(b.label()->isEnabled());
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(shown(*b.button()), "disabled");
}

namespace {

// A text of exactly the given single-line width in the font, made of "x" and
// "i" (the test fails when the font allows none).
QString textOfWidth(const QFontMetrics& fm, int width)
{
    // Tries up to 59 "x" for the coarse width and up to 11 "i" for the fine steps, and returns the
    // first exact match.
    for (int x = 0; x < 60; ++x)
        for (int i = 0; i < 12; ++i) {
            const QString t = QString(x, 'x') + QString(i, 'i');
            if (fm.boundingRect(t).width() == width)
                return t;
        }
    // This failure is not fatal: the caller goes on with an empty text, so later width checks may
    // fail as well.
    ADD_FAILURE() << "no text of width " << width;
    return QString();
}

} // namespace

TEST_F(UiTest, MultiInfoBtnSharesTheWidthByWishes)
{
    // A 12 × 22 icon (status-volume) and a 16 × 16 one (status-time).
    {
        QWidget host;
        MultiInfoBtn one("Volume 12.5 ml", ":/status-volume", &host);
        host.show(); // a shown child resizes at once
        one.resize(300, 40);
        EXPECT_EQ(one.height(), 40);
        EXPECT_EQ(one.iconLabel(0)->size(), QSize(12, 22));
        EXPECT_TRUE(one.textLabel(1)->isHidden());
        EXPECT_TRUE(one.iconLabel(2)->isHidden());
        // 241 pixels are left for the text: 300 less 40 for the button, 12 for the icon and 7
        // beside it.
        EXPECT_EQ(one.textLabel(0)->width(), 300 - 40 - 12 - 7);
        EXPECT_EQ(one.textLabel(0)->toolTip(), "Volume 12.5 ml");
        EXPECT_EQ(one.textLabel(0)->text(), "Volume 12.5 ml");
    }
    {
        QWidget host;
        MultiInfoBtn two("a", ":/status-volume", "b", ":/status-time", &host);
        host.show();
        const QFontMetrics fm(two.font());
        const QString t1 = textOfWidth(fm, 90);
        const QString t2 = textOfWidth(fm, 190);
        two.setText1(t1);
        two.setText2(t2);
        // Available: width − 40 − (12 + 7) − (16 + 27) = 150.
        two.resize(150 + 40 + 19 + 43, 40);
        // The shares are not in the plain ratio of the text widths: 90 to 190 would split 150 into
        // about 48 and 102. Adding 10 to each gives 100 to 200, which matches the 50 and 100
        // expected here.
        EXPECT_EQ(two.textLabel(0)->width(), 50);
        EXPECT_EQ(two.textLabel(1)->width(), 100);
        // Elided to fit, the whole text kept as tool tip.
        EXPECT_TRUE(two.textLabel(0)->text().endsWith(QChar(0x2026))) << two.textLabel(0)->text().toStdString();
        EXPECT_LE(fm.horizontalAdvance(two.textLabel(0)->text()), 50);
        EXPECT_EQ(two.textLabel(1)->toolTip(), t2);
        // Wide enough again: the whole texts.
        two.resize(2000, 40);
        // The label held a shortened text before, so the button has to keep the full text apart
        // from what the label shows.
        EXPECT_EQ(two.textLabel(0)->text(), t1);
        EXPECT_EQ(two.textLabel(1)->text(), t2);
    }
    {
        QWidget host;
        MultiInfoBtn three("a", ":/status-volume", "b", ":/status-time", "c", ":/status-layerHeight", &host);
        host.show(); // a shown child resizes at once
        three.setText("first", "second", "third");
        three.resize(600, 40);
        // The sum must come to exactly 600 − 40 − 19 − 43 − 51 = 447, so a pixel lost to rounding
        // in the shares would fail the test.
        int sum = 0;
        for (int i = 0; i < 3; ++i) {
            // The extra parentheses keep the macro from splitting its arguments at the commas
            // inside the braces.
            EXPECT_EQ(three.textLabel(i)->toolTip(), (QStringList{"first", "second", "third"}[i]));
            sum += three.textLabel(i)->width();
        }
        // Pair 3 takes the rest: the three share the whole room.
        EXPECT_EQ(sum, 600 - 40 - (12 + 7) - (16 + 27) - (24 + 27));
    }
    {
        // Narrower than its icons: no room, no negative width.
        QWidget host;
        MultiInfoBtn tiny("Volume", ":/status-volume", &host);
        host.show(); // a shown child resizes at once
        tiny.resize(30, 40);
        // The plain subtraction would give 30 − 40 − 12 − 7 = −29, so the width has to stop at 0.
        EXPECT_EQ(tiny.textLabel(0)->width(), 0);
    }
}

TEST_F(UiTest, MultiInfoBtnTakesThePlainButtonSheet)
{
    // The exact-class selectors reach it: it declares no class of its own.
    MultiInfoBtn b("Time", ":/status-time");
    // Qt style sheets match class selectors against this name. Adding Q_OBJECT to the class would
    // change it, and a selector for exactly QPushButton would no longer apply.
    EXPECT_STREQ(b.metaObject()->className(), "QPushButton");
    b.resize(200, 40);
    // The point is halfway across and 2 pixels below the top edge, so it reads the button's
    // background rather than its icon or text.
    EXPECT_TRUE(near(grabImage(&b).pixelColor(100, 2), QColor("#dde6ed")));
    b.setEnabled(false);
    EXPECT_TRUE(near(grabImage(&b).pixelColor(100, 2), QColor("#dddddd")));
}
