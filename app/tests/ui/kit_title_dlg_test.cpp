/*
 * Checks a frameless dialog that draws its own title bar, rounded body and shadow: its sizes,
 * fonts, close button, dragging, event handling and painted pixels. The tests build their own
 * dialogs and reach the bar's parts through titleBar(). Window coordinates include a shadow 5
 * pixels wide on each side, so the body starts at (5, 5) and ends 6 pixels short of the width and
 * height. Font size is state shared between dialogs: FontSizeScope changes it for a block, and the
 * tests that expect a bar of 28 pixels need the small size in force.
 */
#include "kit/TitleDlg.h"

#include "QtPrinters.h"
#include "UiTest.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

QMargins barMargins(TitleDlg& dlg) { return dlg.titleBar()->layout()->contentsMargins(); }

} // namespace

TEST_F(UiTest, TitleDlgSizes)
{
    // The second argument is the corner radius. The margins of 5 come from the shadow, not from
    // it: TitleDlgLooks gets the same outer height with radius 10 and 0.
    TitleDlg dlg(nullptr, 5, Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Holds only where translucent windows can be shown; without a compositing manager on X11 the
    // dialog is opaque.
    EXPECT_TRUE(dlg.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(dlg.layout()->contentsMargins(), QMargins(5, 5, 5, 5));

    // The size given is that of the body. The shadow is added on both sides: 400 + 2 * 5 = 410 and
    // 300 + 2 * 5 = 310.
    dlg.setFixedSize(400, 300);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The height is pinned from both ends, the width only by its minimum, so a wider window
    // passes.
    EXPECT_GE(dlg.width(), 410);
    EXPECT_EQ(dlg.height(), 310);
    EXPECT_EQ(dlg.minimumHeight(), 310);
    EXPECT_EQ(dlg.maximumHeight(), 310);
    EXPECT_EQ(dlg.minimumWidth(), 410);
    EXPECT_GE(dlg.titleBar()->width(), 400);
    EXPECT_EQ(dlg.titleBar()->geometry().topLeft(), QPoint(5, 5));
    EXPECT_EQ(dlg.titleBarHeight(), 28);
    dlg.setTitleBarVisible(false);
    EXPECT_TRUE(dlg.titleBar()->isHidden());
}

// Bar height and logo size follow the font size: at construction, on every
// show and on updateFontSize.
TEST_F(UiTest, TitleDlgFollowsTheFontSize)
{
    struct Case {
        FontSize size;
        int bar;
        int logo;
    };
    for (const Case c : {Case{FontSizeSmall, 28, 18}, Case{FontSizeMedium, 36, 23}, Case{FontSizeLarge, 47, 30}}) {
        FontSizeScope scope(c.size);
        // Built inside the scope, so the constructor itself has to pick up the size; this dialog
        // is never shown.
        TitleDlg built(nullptr, 4, Qt::WindowCloseButtonHint);
        EXPECT_EQ(built.titleBar()->height(), c.bar) << c.size;
        EXPECT_EQ(built.titleBar()->logoLabel()->size(), QSize(c.logo, c.logo)) << c.size;
    }
    TitleDlg dlg(nullptr, 4, Qt::WindowCloseButtonHint);
    {
        FontSizeScope large(FontSizeLarge);
        EXPECT_EQ(dlg.titleBarHeight(), 28); // made before the change
        dlg.show();
        EXPECT_EQ(dlg.titleBarHeight(), 47);
        // Hidden before the scope ends, so the bar still has its large height of 47 when the small
        // size returns.
        dlg.hide();
    }
    // No show follows, so this call alone must bring the bar from 47 back to 28.
    dlg.updateFontSize();
    EXPECT_EQ(dlg.titleBarHeight(), 28);
    EXPECT_EQ(dlg.titleBar()->logoLabel()->size(), QSize(18, 18));
}

TEST_F(UiTest, TitleDlgCloseButtonAndTitle)
{
    TitleDlg plain(nullptr, 4, {});
    // isHidden works on a dialog not yet shown, where isVisible would be false for the button
    // either way.
    EXPECT_TRUE(plain.titleBar()->closeButton()->isHidden());
    plain.setWindowFlags(Qt::WindowCloseButtonHint);
    EXPECT_FALSE(plain.titleBar()->closeButton()->isHidden());
    // The flags passed did not include the frameless one; the dialog has to add it again itself.
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::FramelessWindowHint));
    plain.setWindowFlags({});
    EXPECT_TRUE(plain.titleBar()->closeButton()->isHidden());

    TitleDlg dlg(nullptr, 4, Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.titleBar()->closeButton()->size(), QSize(10, 10));
    // Without a title only the right side has a gap; setting one widens both sides to 10.
    EXPECT_EQ(barMargins(dlg), QMargins(0, 0, 5, 0));
    dlg.setWindowTitle("Printer <h1>Lab</h1>");
    EXPECT_EQ(barMargins(dlg), QMargins(10, 0, 10, 0));
    EXPECT_EQ(dlg.titleBar()->titleLabel()->text(), "Printer <h1>Lab</h1>");
    EXPECT_EQ(dlg.titleBar()->titleLabel()->textFormat(), Qt::PlainText);

    // The close button rejects the dialog.
    dlg.show();
    // The spy must exist before the click, which closes the dialog before it returns.
    QSignalSpy finished(&dlg, &QDialog::finished);
    QTest::mouseClick(dlg.titleBar()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Rejected));
}

TEST_F(UiTest, TitleBarDrags)
{
    TitleDlg dlg(nullptr, 4, Qt::WindowCloseButtonHint);
    dlg.setFixedSize(300, 200);
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    TitleBar* bar = dlg.titleBar();
    // Read after the window is exposed, since the window system may not place it exactly where
    // move() asked.
    const QPoint start = dlg.pos();

    // A right press does not drag.
    press(bar, {50, 10}, Qt::RightButton);
    EXPECT_FALSE(bar->dragging());
    moveTo(bar, {80, 30}, Qt::RightButton);
    EXPECT_EQ(dlg.pos(), start);
    release(bar, {80, 30}, Qt::RightButton);

    // A left drag moves the dialog by the pointer's way.
    press(bar, {50, 10});
    EXPECT_TRUE(bar->dragging());
    moveTo(bar, {80, 30}, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), start + QPoint(30, 20));
    release(bar, {80, 30});
    EXPECT_FALSE(bar->dragging());
    const QPoint dropped = dlg.pos();
    // The left button is still passed as held, so the bar must go by its own drag state, which the
    // release ended.
    moveTo(bar, {120, 30}, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), dropped);

    // Losing the focus ends a drag without a release.
    press(bar, {50, 10});
    ASSERT_TRUE(bar->dragging());
    // Sent straight to the bar, so the test does not depend on which window really has the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(bar, &out);
    EXPECT_FALSE(bar->dragging());
    moveTo(bar, {90, 10}, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), dropped);
}

TEST_F(UiTest, TitleDlgSwallowsPressesAndWheels)
{
    TitleDlg dlg(nullptr, 4, Qt::WindowCloseButtonHint);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(20, 100), QPointF(20, 100), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    // Qt events start out accepted; without this the check below would pass even if the dialog did
    // nothing.
    pressEvent.ignore();
    QApplication::sendEvent(&dlg, &pressEvent);
    EXPECT_TRUE(pressEvent.isAccepted());
    QWheelEvent wheel(QPointF(20, 100), QPointF(20, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.ignore();
    QApplication::sendEvent(&dlg, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
}

// The grab: a white body with rounded corners in a shadow that fades outward,
// and the "#ededef" bar over its top with rounded top corners.
TEST_F(UiTest, TitleDlgLooks)
{
    for (int radius : {10, 0}) {
        TitleDlg dlg(nullptr, radius, Qt::WindowCloseButtonHint);
        dlg.setFixedSize(400, 300);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        const QImage img = grabImage(&dlg);
        const int w = img.width();
        const int h = img.height();
        ASSERT_EQ(h, 310);
        const int bar = dlg.titleBarHeight();

        // The shadow's rings on all four sides, outward from the body.
        const int alphas[5] = {20, 16, 12, 8, 4};
        // Ring 0 touches the body. At width 410 the left rings run from x = 4 to 0 and the right
        // ones from 405 to 409.
        for (int i = 0; i < 5; ++i) {
            const QColor shadow(0, 0, 0, alphas[i]);
            EXPECT_TRUE(near(img.pixelColor(4 - i, h / 2), shadow, 1)) << radius << " left " << i;
            EXPECT_TRUE(near(img.pixelColor(w - 5 + i, h / 2), shadow, 1)) << radius << " right " << i;
            EXPECT_TRUE(near(img.pixelColor(w / 2, 4 - i), shadow, 1)) << radius << " top " << i;
            EXPECT_TRUE(near(img.pixelColor(w / 2, h - 5 + i), shadow, 1)) << radius << " bottom " << i;
        }
        // The bar, then the white body below it.
        EXPECT_TRUE(near(img.pixelColor(w / 2, 5), QColor("#ededef")));
        // The bar's last row: with a height of 28 it covers rows 5 to 32, and white starts at 33.
        EXPECT_TRUE(near(img.pixelColor(w / 2, 5 + bar - 1), QColor("#ededef")));
        EXPECT_TRUE(near(img.pixelColor(6, 5 + bar / 2), QColor("#ededef")));
        EXPECT_TRUE(near(img.pixelColor(w / 2, 5 + bar), Qt::white));
        EXPECT_TRUE(near(img.pixelColor(5, h / 2), Qt::white));
        // The last body column, raised by the radius to clear the rounded corner: 310 - 6 - 10 =
        // 294.
        EXPECT_TRUE(near(img.pixelColor(w - 6, h - 6 - radius), Qt::white));

        // Corners: round with a radius, square without.
        const QColor topLeft = img.pixelColor(5, 5);
        const QColor bottomRight = img.pixelColor(w - 6, h - 6);
        // With radius 10 the corner pixel lies outside the arc, so only faint shadow may show
        // there; by x = 15 the top row is solid bar again.
        if (radius > 0) {
            EXPECT_LT(topLeft.alpha(), 100) << "bar corner";
            EXPECT_LT(bottomRight.alpha(), 100) << "body corner";
            EXPECT_TRUE(near(img.pixelColor(5 + radius, 5), QColor("#ededef")));
        } else {
            EXPECT_TRUE(near(topLeft, QColor("#ededef")));
            EXPECT_TRUE(near(bottomRight, Qt::white));
        }
    }
}
