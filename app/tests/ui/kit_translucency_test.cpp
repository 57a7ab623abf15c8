#include "kit/ComboBox.h"
#include "kit/TitleDlg.h"
#include "kit/WindowTranslucency.h"

#include "dialogs/MSelectDlg.h"

#include "StartupChild.h"
#include "UiTest.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

// Translucent windows on an X server without a compositing manager. Each case
// runs in a child on an X server of its own: no other test's window lies
// over the ones read back from the screen, and a case that plays the
// compositing manager misleads no other test.

namespace {

::testing::AssertionResult runOnOwnXServer(const QString& childCase)
{
    StartupChild child;
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    child.setLauncher({SV_WITH_XVFB});
    return child.run(childCase);
}

// What the screen shows there, read from the root window: what a person sees.
QImage onScreen(const QRect& r)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Windows reach the screen some time after they are exposed.
bool awaitOnScreen(const std::function<bool()>& shown) { return QTest::qWaitFor(shown, 30000); }

bool dark(const QColor& c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; }

// Black (or near it) pixels of the image, as a share of all.
double darkShare(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += dark(img.pixelColor(x, y));
    return double(n) / (img.width() * img.height());
}

// A window behind the others in a colour none of them paints, so that what
// shows through them would be seen.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 160, 60));
        setPalette(p);
        setAutoFillBackground(true);
        setGeometry(0, 0, 1000, 800);
        show();
    }
};

// The opaque shadow: the ring's alpha over the window colour.
QColor overWindow(const QColor& window, int alpha)
{
    const auto mix = [alpha](int c) { return (c * (255 - alpha) + 127) / 255; };
    return QColor(mix(window.red()), mix(window.green()), mix(window.blue()));
}

} // namespace

TEST(WindowTranslucency, WithoutCompositorWindowsPaintOpaque)
{
    EXPECT_TRUE(runOnOwnXServer("TranslucencyChild.WithoutCompositor"));
}

TEST(WindowTranslucency, CompositorFollowed)
{
    EXPECT_TRUE(runOnOwnXServer("TranslucencyChild.CompositorFollowed"));
}

// No compositing manager on the child's server: the frameless dialog and
// the combo box popup are opaque, and the screen shows their painted
// backdrop, shadow and body where translucency showed black.
CHILD_TEST(TranslucencyChild, WithoutCompositor)
{
    ASSERT_TRUE(QX11Info::isPlatformX11());
    ASSERT_FALSE(canShowTranslucentWindows());
    Backdrop backdrop;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    TitleDlg dlg(&backdrop, 10, Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.testAttribute(Qt::WA_TranslucentBackground));
    dlg.setWindowTitle("Frameless");
    dlg.setFixedSize(300, 200);
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect r = dlg.geometry();
    ASSERT_EQ(r.size(), QSize(310, 210));
    const int bar = dlg.titleBarHeight();
    QImage img;
    ASSERT_TRUE(awaitOnScreen([&] {
        img = onScreen(r);
        return img.pixelColor(r.width() / 2, r.height() - 20) == QColor(Qt::white) &&
               near(img.pixelColor(r.width() / 2, 5), QColor("#ededef"));
    })) << "body " << img.pixelColor(r.width() / 2, r.height() - 20).name().toStdString();

    const QColor window = dlg.palette().color(QPalette::Window);
    // Dark only where the title is written; nothing of the margin.
    EXPECT_LT(darkShare(img), 0.02);
    const int s = TitleDlg::shadowWidth;
    int darkMargin = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (x < s || y < s || x >= r.width() - s || y >= r.height() - s)
                darkMargin += dark(img.pixelColor(x, y));
    EXPECT_EQ(darkMargin, 0);
    // The corners outside the rounded shadow show the window colour.
    for (const QPoint& corner :
         {QPoint(0, 0), QPoint(r.width() - 1, 0), QPoint(0, r.height() - 1), QPoint(r.width() - 1, r.height() - 1)})
        EXPECT_TRUE(near(img.pixelColor(corner), window, 2)) << corner.x() << "," << corner.y();
    // The shadow's rings, darkest next to the body.
    const int alphas[5] = {20, 16, 12, 8, 4};
    for (int i = 0; i < 5; ++i) {
        const QColor ring = overWindow(window, alphas[i]);
        EXPECT_TRUE(near(img.pixelColor(4 - i, r.height() / 2), ring, 2)) << "left " << i;
        EXPECT_TRUE(near(img.pixelColor(r.width() - 5 + i, r.height() / 2), ring, 2)) << "right " << i;
        EXPECT_TRUE(near(img.pixelColor(r.width() / 2, 4 - i), ring, 2)) << "top " << i;
        EXPECT_TRUE(near(img.pixelColor(r.width() / 2, r.height() - 5 + i), ring, 2)) << "bottom " << i;
    }
    EXPECT_TRUE(near(img.pixelColor(r.width() / 2, 5 + bar), Qt::white));
    EXPECT_TRUE(near(img.pixelColor(5, r.height() / 2), Qt::white));
    dlg.hide();

    // The popup's corners, outside its rounded rows.
    QWidget host(&backdrop, Qt::Window | Qt::FramelessWindowHint);
    host.setGeometry(500, 100, 240, 60);
    auto* box = new ComboBox("#cccccc", "#009bff");
    box->setParent(&host);
    box->addItems({"Brisko", "Palvane 6K", "R338 4K"});
    box->setGeometry(10, 10, 200, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QWidget* popup = box->view()->window();
    ASSERT_NE(popup, &host);
    EXPECT_FALSE(popup->testAttribute(Qt::WA_TranslucentBackground));
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect p = popup->geometry();
    const QPoint rowMiddle =
        box->view()->viewport()->mapTo(popup, box->view()->visualRect(box->model()->index(1, 0)).center());
    ASSERT_TRUE(awaitOnScreen([&] {
        img = onScreen(p);
        // Nearly white: under a heavy load the last step of the popup's
        // opening effect was seen to stay a shade off white.
        return bool(near(img.pixelColor(rowMiddle), QColor(Qt::white), 4));
    })) << "row " << img.pixelColor(rowMiddle).name().toStdString();
    for (const QPoint& corner : {QPoint(0, 0), QPoint(p.width() - 1, 0), QPoint(0, p.height() - 1),
                                 QPoint(p.width() - 1, p.height() - 1)})
        EXPECT_FALSE(dark(img.pixelColor(corner))) << corner.x() << "," << corner.y() << " "
                                                   << img.pixelColor(corner).name().toStdString();
    box->hidePopup();
    host.hide();

    // The printer model dialog of the first start: plainly opaque, its
    // window colour on screen, and dark only where its texts are.
    MSelectDlg models(&backdrop);
    models.move(100, 400);
    models.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&models));
    const QRect m = models.geometry();
    const QColor modelsWindow = models.palette().color(QPalette::Window);
    ASSERT_TRUE(awaitOnScreen([&] {
        img = onScreen(m);
        return img.pixelColor(1, 1) == modelsWindow && img.pixelColor(m.width() - 2, m.height() - 2) == modelsWindow;
    })) << "corner " << img.pixelColor(1, 1).name().toStdString();
    EXPECT_LT(darkShare(img), 0.05);
}

// A compositing manager taking the screen's selection makes new windows
// translucent again; once it leaves, new ones are opaque.
CHILD_TEST(TranslucencyChild, CompositorFollowed)
{
    ASSERT_TRUE(QX11Info::isPlatformX11());
    ASSERT_FALSE(canShowTranslucentWindows());
    xcb_connection_t* c = QX11Info::connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(QX11Info::appScreen());
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    ASSERT_NE(atom, nullptr);
    QWindow manager;
    manager.create();
    xcb_set_selection_owner(c, xcb_window_t(manager.winId()), atom->atom, XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(QTest::qWaitFor(canShowTranslucentWindows, 30000));
    {
        TitleDlg dlg(nullptr, 5, Qt::WindowCloseButtonHint);
        EXPECT_TRUE(dlg.testAttribute(Qt::WA_TranslucentBackground));
        ComboBox box("#cccccc", "#009bff");
        EXPECT_TRUE(box.view()->window()->testAttribute(Qt::WA_TranslucentBackground));
    }

    xcb_set_selection_owner(c, XCB_NONE, atom->atom, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::free(atom);
    EXPECT_TRUE(QTest::qWaitFor([] { return !canShowTranslucentWindows(); }, 30000));
    TitleDlg dlg(nullptr, 5, Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.testAttribute(Qt::WA_TranslucentBackground));
}
