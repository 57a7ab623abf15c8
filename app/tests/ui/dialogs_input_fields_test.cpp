#include "SendTestKit.h"
#include "SvgxFiles.h"
#include "UiTest.h"

#include "back/GraphMgr.h"
#include "dialogs/GlayerWgt.h"
#include "dialogs/ScrollSpinBox.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A slice file of n square layers in the folder.
QString writeSvgx(const QTemporaryDir& dir, int layers)
{
    using namespace svgxtest;
    std::string groups;
    for (int i = 0; i < layers; ++i)
        groups += group(i, 1.0f, {{square(10, 10, 2)}});
    const QString path = dir.filePath("part.svgx");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        const std::string bytes = svgx(svg(header(layers), groups));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    return path;
}

// Types the text into the field and presses Enter.
void enter(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Turns the wheel over the widget; whether the widget took the event (a
// widget that leaves it is passed on to its parent).
bool wheel(QWidget* w, int steps)
{
    const QPoint at = w->rect().center();
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

} // namespace

COM_GL_CHILD_TEST(GlayerWgt, FollowsThePreviewAndKeepsSliderAndFieldInStep)
{
    GlayerWgt w;
    w.show();
    EXPECT_EQ(w.caption()->text(), "0\nLayers");
    EXPECT_EQ(w.slider()->minimum(), 1);
    EXPECT_EQ(w.slider()->maximum(), 1);
    EXPECT_EQ(w.field()->text(), "1");
    EXPECT_EQ(w.slider()->orientation(), Qt::Vertical);

    QTemporaryDir dir;
    GraphMgr& g = *Singleton<GraphMgr>::instance();
    ASSERT_EQ(g.loadGcode(writeSvgx(dir, 250), "part", nullptr, nullptr), 0);
    ASSERT_EQ(g.getGcodeLayerCnt(), 250);
    EXPECT_EQ(w.caption()->text(), "250\nLayers");
    EXPECT_EQ(w.slider()->minimum(), 1);
    EXPECT_EQ(w.slider()->maximum(), 250);
    EXPECT_EQ(w.slider()->value(), 250);
    EXPECT_EQ(w.field()->text(), "250");

    enter(w.field(), "17");
    EXPECT_EQ(w.slider()->value(), 17);
    EXPECT_EQ(w.field()->text(), "17");

    w.slider()->setValue(40);
    EXPECT_EQ(w.field()->text(), "40");

    // An emptied field is brought into range on Enter.
    enter(w.field(), "");
    EXPECT_EQ(w.field()->text(), "1");
    EXPECT_EQ(w.slider()->value(), 1);

    // The caption's word follows the language; the count stays.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&w, &change);
    EXPECT_EQ(w.caption()->text(), "250\nLayers");
    EXPECT_EQ(w.slider()->value(), 250) << "a language change starts from the top layer again";

    const struct {
        FontSize size;
        int caption, field;
    } sizes[] = {{FontSizeMedium, 90, 60}, {FontSizeLarge, 120, 80}, {FontSizeSmall, 60, 40}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(int(c.size));
        Singleton<UiStateMgr>::instance()->setFontSize(c.size, nullptr);
        EXPECT_EQ(w.caption()->maximumWidth(), c.caption);
        EXPECT_EQ(w.field()->width(), c.field);
        EXPECT_EQ(w.width(), w.sizeHint().width());
    }
}

// The wheel steps the box only while it has the focus; otherwise the box
// leaves the event to what holds it.
TEST_F(UiTest, ScrollSpinBoxStepsByWheelOnlyWhenFocused)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    auto* box = new ScrollSpinBox;
    box->setRange(0, 100);
    box->setValue(50);
    layout->addWidget(other);
    layout->addWidget(box);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);

    EXPECT_FALSE(wheel(box, -1)) << "left to the parent";
    EXPECT_EQ(box->value(), 50);
    EXPECT_FALSE(box->hasFocus()) << "a wheel gives no focus";

    window.activateWindow();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    EXPECT_EQ(box->focusPolicy(), Qt::WheelFocus);
    EXPECT_TRUE(wheel(box, 1));
    EXPECT_EQ(box->value(), 51);

    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->hasFocus(); }));
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(wheel(box, 1));
    EXPECT_EQ(box->value(), 51);
}
