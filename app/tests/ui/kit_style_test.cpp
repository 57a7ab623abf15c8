/*
 * Applies the kit's style sheets to ordinary Qt widgets and reads the result back from grabbed
 * pixels, palettes and fonts. A table drives the colour test: each case makes a fresh widget, puts
 * it under a host that carries the sheet, sets its state, shows it and samples one pixel. The two
 * subclasses tell selectors for an exact class from selectors that also match derived classes. The
 * remaining tests look at rounded corners, label text and the pictures drawn by spin boxes and
 * check boxes.
 */
#include "kit/Style.h"

#include "QtPrinters.h"
#include "UiTest.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Subclasses, with class names of their own for the style system.
class OwnButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// Q_OBJECT matters here: without it the meta-object would still say QTextEdit, and a selector for
// the exact class would match this one too.
class OwnTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
};

// Checked has an effect on push buttons only and ReadOnly on line and text edits only; put()
// leaves other widgets as they are.
enum class State { Normal, Checked, Disabled, ReadOnly };

// Brings a widget into a state before it is shown. The casts accept subclasses, so OwnButton and
// OwnTextEdit are handled like their bases, and give null for unrelated classes, which are then
// skipped.
void put(QWidget* w, State s)
{
    switch (s) {
    case State::Normal:
        break;
    case State::Checked:
        // The order counts: setChecked() does nothing on a button that is not yet checkable.
        if (auto* b = qobject_cast<QPushButton*>(w))
            b->setCheckable(true), b->setChecked(true);
        break;
    case State::Disabled:
        w->setEnabled(false);
        break;
    case State::ReadOnly:
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(true);
        if (auto* e = qobject_cast<QTextEdit*>(w))
            e->setReadOnly(true);
        break;
    }
}

} // namespace

// Each sheet's colours by state, on the classes it names; subclasses keep
// the toolkit's look where the selector names the exact class.
TEST_F(UiTest, StyleSheetColours)
{
    using Make = std::function<QWidget*()>;
    // Each call returns a new widget without a parent; the loop below hands it to a host, which
    // then owns it.
    const Make button = [] { return new QPushButton("Apply"); };
    const Make ownButton = [] { return new OwnButton("Apply"); };
    const Make lineEdit = [] { return new QLineEdit; };
    const Make textEdit = [] { return new QTextEdit; };
    const Make ownTextEdit = [] { return new OwnTextEdit; };
    const Make spinBox = [] { return new QDoubleSpinBox; };
    // Inside samples the background a few pixels from the left edge, Border the outermost column.
    enum Where { Inside, Border };
    struct Case {
        const char* name;
        QString sheet;
        Make make;
        State state;
        Where where;
        const char* colour; // null: not the sheet's (the toolkit's own look)
    };
    // Only the left corners are rounded; the pixel sampled at (4, 15) is far from them.
    const QString round = Style::roundButtonStyle(4, 0, 0, 4);
    const std::vector<Case> cases = {
        {"button", Style::buttonStyle(), button, State::Normal, Inside, "#ffffff"},
        {"button checked", Style::buttonStyle(), button, State::Checked, Inside, "#8eb6d8"},
        {"button disabled", Style::buttonStyle(), button, State::Disabled, Inside, "#dddddd"},
        {"button subclass", Style::buttonStyle(), ownButton, State::Normal, Inside, nullptr},
        {"button subclass checked", Style::buttonStyle(), ownButton, State::Checked, Inside, nullptr},
        {"overlay", Style::overlayButtonStyle(), button, State::Normal, Inside, "#ffffff"},
        {"overlay checked", Style::overlayButtonStyle(), button, State::Checked, Inside, "#00a3ec"},
        {"overlay disabled", Style::overlayButtonStyle(), button, State::Disabled, Inside, "#dddddd"},
        {"overlay subclass", Style::overlayButtonStyle(), ownButton, State::Checked, Inside, nullptr},
        {"round", round, button, State::Normal, Inside, "#ffffff"},
        {"round checked", round, button, State::Checked, Inside, "#8eb6d8"},
        {"round disabled: no rule of its own", round, button, State::Disabled, Inside, "#ffffff"},
        {"round subclass", round, ownButton, State::Checked, Inside, nullptr},
        {"edit", Style::overlayEditStyle(), lineEdit, State::Normal, Border, "#ffffff"},
        {"edit read-only", Style::overlayEditStyle(), lineEdit, State::ReadOnly, Border, "#cccccc"},
        {"edit disabled", Style::overlayEditStyle(), lineEdit, State::Disabled, Inside, "#dddddd"},
        {"text edit disabled", Style::overlayEditStyle(), textEdit, State::Disabled, Inside, "#dddddd"},
        {"text edit read-only", Style::overlayEditStyle(), textEdit, State::ReadOnly, Border, "#cccccc"},
        // The read-only and disabled rules name the text edit without the
        // point, so they reach its subclasses too.
        {"text edit subclass disabled", Style::overlayEditStyle(), ownTextEdit, State::Disabled, Inside, "#dddddd"},
        {"spin box", Style::spinBoxStyle(), spinBox, State::Normal, Border, "#ffffff"},
        {"spin box disabled", Style::spinBoxStyle(), spinBox, State::Disabled, Inside, "#dddddd"},
    };
    for (const Case& c : cases) {
        QWidget host;
        // The sheet sits on the host, not on the widget, so its rules reach the child only through
        // their class selectors, and those are what the subclass cases test.
        host.setStyleSheet(c.sheet);
        QWidget* w = c.make();
        w->setParent(&host);
        w->setGeometry(0, 0, 160, 30);
        put(w, c.state);
        host.show();
        const QImage img = grabImage(w);
        // Left of the middle: inside, clear of a button's text and a spin
        // box's arrows; or on the frame's middle row.
        const QPoint at = c.where == Inside ? QPoint(4, 15) : QPoint(0, 15);
        const QColor got = img.pixelColor(at);
        // The toolkit's own colour depends on the platform style, so a null colour only rules out
        // the sheets' white and their two checked blues. White gets the narrow limit 1, as an
        // unstyled button may be a very light grey.
        if (c.colour)
            EXPECT_TRUE(near(got, QColor(c.colour))) << c.name;
        else
            EXPECT_FALSE(near(got, Qt::white, 1) || near(got, QColor("#8eb6d8")) || near(got, QColor("#00a3ec")))
                << c.name << " " << got.name().toStdString();
    }
}

// The read-only text colour reaches a subclass of the text edit as well.
TEST_F(UiTest, OverlayEditReadOnlyReachesTextEditSubclasses)
{
    for (const bool own : {false, true}) {
        QWidget host;
        host.setStyleSheet(Style::overlayEditStyle());
        QTextEdit* edit = own ? new OwnTextEdit(&host) : new QTextEdit(&host);
        edit->setReadOnly(true);
        host.show();
        // Qt writes a sheet's text colour into the palette when it polishes the widget, which
        // happens at show(), so the palette is read only after that.
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor("#cccccc")) << own;
    }
}

TEST_F(UiTest, RoundButtonRoundsTheGivenCorners)
{
    struct Case {
        // Clockwise, the order in which they are passed to roundButtonStyle() and in which the
        // corner points below are listed, so one index serves both.
        int radii[4]; // top-left, top-right, bottom-right, bottom-left
    };
    for (const Case c : {Case{{4, 0, 0, 4}}, Case{{0, 4, 4, 0}}, Case{{0, 0, 0, 0}}, Case{{6, 6, 6, 6}}}) {
        QWidget host;
        QPalette red;
        // Red makes a cut corner measurable: pure red gives red minus green = 255, white gives 0.
        // A limit of 128 asks for a corner pixel that shows more window than button.
        red.setColor(QPalette::Window, Qt::red);
        host.setPalette(red);
        host.setAutoFillBackground(true);
        QPushButton b("Part", &host);
        b.setStyleSheet(Style::roundButtonStyle(c.radii[0], c.radii[1], c.radii[2], c.radii[3]));
        b.setGeometry(10, 10, 80, 28);
        host.resize(100, 50);
        host.show();
        // On the red window: a child's own grab fills its corners with its
        // own background.
        const QImage img = grabImage(&host).copy(10, 10, 80, 28);
        const QPoint corners[4] = {{0, 0}, {79, 0}, {79, 27}, {0, 27}};
        for (int i = 0; i < 4; ++i) {
            const QColor pixel = img.pixelColor(corners[i]);
            if (c.radii[i] > 0)
                EXPECT_GT(pixel.red() - pixel.green(), 128) << "corner " << i << " of radius " << c.radii[i] << " " << pixel.name(QColor::HexArgb).toStdString();
            else
                EXPECT_TRUE(near(pixel, Qt::white)) << "corner " << i;
        }
        // Row 1 at half the width lies above the text and away from the corners, so it stays white
        // whatever the radii.
        EXPECT_TRUE(near(img.pixelColor(40, 1), Qt::white));
    }
    EXPECT_TRUE(Style::roundButtonStyle(4, 0, 0, 4).contains("text-align: left"));
}

TEST_F(UiTest, StyleSheetPicturesAndTitles)
{
    QLabel title("Supports");
    title.setStyleSheet(Style::titleLabelStyle());
    // The label is never shown, so the sheet must be applied by hand before palette and font are
    // read.
    title.ensurePolished();
    EXPECT_EQ(title.palette().color(QPalette::WindowText), QColor("#0065ba"));
    EXPECT_TRUE(title.font().bold());

    // A disabled spin box draws its arrows from the disabled pictures.
    const QImage up = QImage(":/spin-upDisable").convertToFormat(QImage::Format_ARGB32);
    const QImage upNormal = QImage(":/spin-up").convertToFormat(QImage::Format_ARGB32);
    // A missing resource loads as a null image, which has no pixel to compare with.
    ASSERT_FALSE(up.isNull());
    // Both states run, so a sheet that drew one picture for enabled and disabled alike would not
    // go unnoticed where the two differ at the centre.
    for (const bool disabled : {true, false}) {
        QWidget host;
        QSpinBox spin(&host);
        spin.setStyleSheet(Style::spinBoxStyle());
        spin.setGeometry(0, 0, 120, 28);
        spin.setEnabled(!disabled);
        host.show();
        QStyleOptionSpinBox opt;
        // initFrom() copies only what all widgets share, such as rectangle and state; the
        // sub-control and the frame must be set by hand for the style to work out the button's
        // place.
        opt.initFrom(&spin);
        opt.subControls = QStyle::SC_SpinBoxUp;
        opt.frame = true;
        const QRect r = spin.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, &spin);
        ASSERT_EQ(r.width(), 24);
        const QImage img = grabImage(&spin);
        const QImage& want = disabled ? up : upNormal;
        // Centre is compared with centre, so the picture need not be as large as the button.
        EXPECT_TRUE(near(img.pixelColor(r.center()), want.pixelColor(want.width() / 2, want.height() / 2), 12))
            << disabled;
    }

    // A checked box shows the checked picture.
    const QImage checked = QImage(":/ckb-checked").convertToFormat(QImage::Format_ARGB32);
    QWidget host;
    QCheckBox box("Hollow", &host);
    box.setStyleSheet(Style::checkBoxStyle());
    box.setChecked(true);
    box.setGeometry(0, 0, 100, 20);
    host.show();
    QStyleOptionButton opt;
    opt.initFrom(&box);
    // Asks the style where it draws the indicator. Cutting the grab to this rectangle makes its
    // pixel (x, y) line up with the same pixel of the picture, and the size check keeps the 16 by
    // 16 loops inside it.
    const QRect r = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box);
    EXPECT_EQ(r.size(), QSize(16, 16));
    const QImage img = grabImage(&box).copy(r);
    // Where the picture is opaque, the box shows it.
    int opaque = 0;
    int same = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (checked.pixelColor(x, y).alpha() == 255) {
                ++opaque;
                same += near(img.pixelColor(x, y), checked.pixelColor(x, y), 8) ? 1 : 0;
            }
    // With no opaque pixel both counts would be 0 and the equality below would prove nothing, so
    // more than 100 of the 256 must take part.
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(same, opaque);
}

#include "kit_style_test.moc"
