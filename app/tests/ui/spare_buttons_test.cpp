/*
 * Drives the small button widgets with direct calls, mouse moves, clicks and keys, then compares
 * the signals, states, sizes, texts and pictures that result. Picture buttons are given solid
 * pictures with known names, so shownPicture() can say which one is on screen. Hole mode,
 * printable type, font size and language live outside the widgets, so a test that changes one puts
 * it back before it ends or lets a scope do so.
 */
#include "DialogDriver.h"
#include "FixtureLanguage.h"
#include "SceneChild.h"
#include "SolidPictures.h"

#include "kit/ImgExpandBtn.h"
#include "kit/ImgRdoBtn.h"
#include "kit/ImgTriStateBtn.h"
#include "kit/LinkButton.h"
#include "workspace/MakeHoleMenu.h"
#include "workspace/PrintableBtn.h"
#include "workspace/StackMenu.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

// A button's shortcut clicks it after a short animation.
void shortcut(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods, QAbstractButton* clicked)
{
    QSignalSpy spy(clicked, &QAbstractButton::clicked);
    QTest::keyClick(w, key, mods);
    // wait() returns true just for a further click, so the count is looked at first; a click that
    // has already come would otherwise cost the full 5 seconds and fail.
    EXPECT_TRUE(spy.count() > 0 || spy.wait(5000)) << "no click of " << key;
}

// The signals of a picture button with an expanded state, in order.
template <class Btn>
class ExpandLog : public QObject {
public:
    // The log connects after the button's constructor has finished. Qt calls receivers in the
    // order they were connected, so a handler the button made for itself runs first, and what it
    // emits is logged ahead of the toggled entry that caused it.
    explicit ExpandLog(Btn* b)
    {
        connect(b, &QRadioButton::toggled, this, [this](bool on) { log << QString("toggled(%1)").arg(on); });
        connect(b, &Btn::expanded, this, [this](bool on) { log << QString("expanded(%1)").arg(on); });
    }
    // Hands over the entries and empties the log, so the next comparison sees just the signals
    // sent since this call.
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
    QStringList log;
};

void showActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

} // namespace

// Runs one button through a chain of steps. Each step starts from the state the one before it
// left, so rows cannot be moved or dropped on their own.
TEST_F(UiTest, ImgTriStateBtnChecksExpandsAndFolds)
{
    const SolidPictures pics;
    ImgTriStateBtn b(40, 40, 40, 40, pics.path("normal"), pics.path("checked"), pics.path("hover"),
                     pics.path("expanded"), pics.path("disabled"));
    ExpandLog<ImgTriStateBtn> log(&b);
    EXPECT_TRUE(b.enabledFlag()); // takes clicks before anyone enables it
    EXPECT_EQ(shownPicture(&b), "normal");

    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList signalsSeen;
        std::string picture;
    };
    // The first click checks and expands; later clicks just flip the expansion, so toggled does
    // not come again. Disabling also drops the check, which is why enabling leads to "normal" and
    // not back to "checked". setExpaned(true) sends no signal but does change the state: the last
    // row, which calls the toggle handler directly, still reports expanded(0).
    const std::vector<Step> steps = {
        {"click unchecked", [&] { b.onClick(); }, {"toggled(1)", "expanded(1)"}, "expanded"},
        {"click again folds in", [&] { b.onClick(); }, {"expanded(0)"}, "checked"},
        {"and out", [&] { b.onClick(); }, {"expanded(1)"}, "expanded"},
        // It folds itself in from its own toggled handler, ahead of later receivers.
        {"disabled", [&] { b.setEnabled(false); }, {"expanded(0)", "toggled(0)"}, "disabled"},
        {"click while disabled", [&] { b.onClick(); }, {}, "disabled"},
        {"enabled", [&] { b.setEnabled(true); }, {}, "normal"},
        {"checked by setChecked", [&] { b.setChecked(true); }, {"toggled(1)"}, "checked"},
        {"expanded quietly", [&] { b.setExpaned(true); }, {}, "expanded"},
        {"unchecked by a sibling", [&] { b.onToggle(false); }, {"expanded(0)"}, "normal"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(log.take(), s.signalsSeen) << s.name;
        EXPECT_EQ(shownPicture(&b), s.picture) << s.name;
    }
    EXPECT_FALSE(b.isChecked()); // the radio button's own state never moved

    // Without a disabled picture the normal one stands in.
    ImgTriStateBtn plain(40, 40, 40, 40, pics.path("normal"), pics.path("checked"), pics.path("hover"),
                         pics.path("expanded"), QString());
    plain.setDisabled(true);
    EXPECT_EQ(shownPicture(&plain), "normal");
}

TEST_F(UiTest, ImgTriStateBtnHoverOnlyInsideItsHitRectangle)
{
    const SolidPictures pics;
    // The widget is 60 wide but its hit rectangle 40, so x = 10 lies inside and x = 50 outside,
    // though both are on the widget.
    ImgTriStateBtn b(60, 20, 40, 20, pics.path("normal"), pics.path("checked"), pics.path("hover"),
                     pics.path("expanded"), pics.path("disabled"));
    moveTo(&b, {10, 10});
    EXPECT_EQ(shownPicture(&b), "hover");
    moveTo(&b, {50, 10});
    EXPECT_EQ(shownPicture(&b), "normal");
    // Hover is brought back first; without it the picture would be normal already and leave()
    // would prove nothing.
    moveTo(&b, {10, 10});
    leave(&b);
    EXPECT_EQ(shownPicture(&b), "normal");
}

TEST_F(UiTest, ImgExpandBtnTakesClicksOnlyInItsHitRectangle)
{
    const SolidPictures pics;
    QWidget parent;
    auto* b = new ImgExpandBtn(60, 20, 40, 20, pics.path("normal"), pics.path("hover"), pics.path("expanded"),
                               pics.path("disabled"));
    b->setParent(&parent);
    // A sibling makes a radio group: the checked button cannot be clicked off.
    auto* sibling = new ImgExpandBtn(20, 20, 20, 20, pics.path("normal"), "", "", "");
    sibling->setParent(&parent);
    ExpandLog<ImgExpandBtn> log(b);

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_FALSE(b->isExpanded());
    EXPECT_EQ(shownPicture(b), "normal");

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(log.take(), (QStringList{"toggled(1)", "expanded(1)"}));
    EXPECT_TRUE(b->isExpanded());
    EXPECT_EQ(shownPicture(b), "expanded");

    // setHitSize() takes the height first and the width second: (20, 40) gives a rectangle 40 wide
    // and 20 high.
    b->setHitSize(20, 40);
    EXPECT_EQ(b->hitRect(), QRect(0, 0, 40, 20));
    b->setHitSize(10, 60);
    EXPECT_EQ(b->hitRect(), QRect(0, 0, 60, 10));
    // x = 50 was refused above and now falls within the 60 wide area. The button is already
    // checked and stays so in its group, so the click folds it without a toggled signal.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(50, 5));
    EXPECT_EQ(log.take(), QStringList{"expanded(0)"});

    // Disabled while checked: collapsed, unchecked, the disabled picture.
    b->setChecked(true);
    log.take();
    b->setDisabled(true);
    // expanded(0) is expected twice, both ahead of toggled(0); the lists are compared whole, so
    // repeats and order count.
    EXPECT_EQ(log.take(), (QStringList{"expanded(0)", "expanded(0)", "toggled(0)"}));
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(shownPicture(b), "disabled");
    b->setEnabled(true);
    EXPECT_EQ(shownPicture(b), "normal");

    // Without a disabled picture, a copy of the normal one.
    ImgExpandBtn plain(20, 20, 20, 20, pics.path("normal"), pics.path("hover"), pics.path("expanded"), "");
    plain.setEnabled(false);
    EXPECT_EQ(shownPicture(&plain), "normal");
}

TEST_F(UiTest, ImgRdoBtnShowsPressedWhileChecked)
{
    const SolidPictures pics;
    QWidget parent;
    auto* a = new ImgRdoBtn(20, 20, pics.path("normal"), pics.path("pressed"), pics.path("hover"), "");
    auto* b = new ImgRdoBtn(20, 20, pics.path("normal"), pics.path("pressed"), pics.path("hover"),
                            pics.path("disabled"));
    a->setParent(&parent);
    b->setParent(&parent);
    a->setChecked(true);
    EXPECT_EQ(shownPicture(a), "pressed");
    enter(b);
    EXPECT_EQ(shownPicture(b), "hover");
    enter(a); // checked: stays pressed
    EXPECT_EQ(shownPicture(a), "pressed");
    // A click anywhere on the button, not only on an indicator.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(shownPicture(b), "pressed");
    EXPECT_EQ(shownPicture(a), "normal");
    b->setEnabled(false);
    // b was checked when it was disabled, so the disabled picture wins over the pressed one.
    EXPECT_EQ(shownPicture(b), "disabled");
    a->setDisabled(true); // no disabled picture
    EXPECT_EQ(shownPicture(a), "normal");
}

TEST_F(UiTest, StackMenuSwitchesByShortcutAndFollowsFontSize)
{
    StackMenu menu;
    showActive(&menu);
    EXPECT_TRUE(menu.addBtn()->isChecked());
    EXPECT_EQ(menu.addLabel()->text(), "Add");
    EXPECT_EQ(menu.delLabel()->text(), "Delete");
    EXPECT_EQ(menu.addBtn()->size(), QSize(48, 48));
    EXPECT_EQ(menu.addLabel()->width(), 60);

    QSignalSpy holes(&uiState(), &UiStateMgr::makeHoleModeChanged);
    QSignalSpy delClicks(menu.delBtn(), &QAbstractButton::clicked);
    QTest::keyClick(&menu, Qt::Key_D); // not its shortcut
    shortcut(&menu, Qt::Key_D, Qt::ShiftModifier, menu.delBtn());
    EXPECT_EQ(delClicks.count(), 1);
    EXPECT_TRUE(menu.delBtn()->isChecked());
    EXPECT_FALSE(menu.addBtn()->isChecked());
    shortcut(&menu, Qt::Key_A, Qt::ShiftModifier, menu.addBtn());
    EXPECT_TRUE(menu.addBtn()->isChecked());
    EXPECT_EQ(holes.count(), 0); // the menu switches only its own buttons

    struct Size {
        FontSize size;
        int side;
        int label;
    };
    // Sizes grow by one factor from the small ones: 48 and 60 times 1.5 give 72 and 90, times 2
    // give 96 and 120. The scope ends with each pass, which is why the small size is back after
    // the loop.
    for (const Size& s : {Size{FontSizeMedium, 72, 90}, Size{FontSizeLarge, 96, 120}}) {
        FontSizeScope scope(s.size);
        EXPECT_EQ(menu.delBtn()->size(), QSize(s.side, s.side)) << s.size;
        EXPECT_EQ(menu.addLabel()->width(), s.label) << s.size;
        EXPECT_EQ(menu.delLabel()->width(), s.label) << s.size;
    }
    EXPECT_EQ(menu.addBtn()->size(), QSize(48, 48));

    useLanguage(fixtureLanguage);
    // Qt posts a language change to the top-level windows as an event, so the labels are read
    // after the queue has been worked off.
    QCoreApplication::processEvents();
    EXPECT_NE(menu.addLabel()->text(), "Add");
    useLanguage("en_US");
    QCoreApplication::processEvents();
    EXPECT_EQ(menu.addLabel()->text(), "Add");
}

SCENE_TEST(MakeHoleMenu, SwitchesTheHoleModeAsItsSender)
{
    MakeHoleMenu menu;
    showActive(&menu);
    ASSERT_EQ(uiState().makeHoleMode(), MakeHoleAdd);
    EXPECT_TRUE(menu.addBtn()->isChecked());
    EXPECT_EQ(menu.addBtn()->toolTip(),
              "Hold the Ctrl key, left click and drag mouse to add Cross Connection or Inclined Support.");
    EXPECT_EQ(menu.delBtn()->toolTip(), "Ctrl + left click to delete support in selected region.");
    EXPECT_EQ(menu.addLabel()->width(), 66);
    EXPECT_TRUE(menu.addLabel()->wordWrap());

    QSignalSpy holes(&uiState(), &UiStateMgr::makeHoleModeChanged);
    shortcut(&menu, Qt::Key_D, {}, menu.delBtn());
    shortcut(&menu, Qt::Key_D, {}, menu.delBtn()); // already checked: nothing
    shortcut(&menu, Qt::Key_A, {}, menu.addBtn());
    // Three clicks, two signals: the second D did click the button, as the helper insists, but
    // left the mode alone.
    ASSERT_EQ(holes.count(), 2);
    EXPECT_EQ(holes[0][0].toInt(), 1);
    EXPECT_EQ(holes[0][1].value<QObject*>(), &menu);
    EXPECT_EQ(holes[1][0].toInt(), 0);
    EXPECT_EQ(holes[1][1].value<QObject*>(), &menu);
    EXPECT_EQ(uiState().makeHoleMode(), MakeHoleAdd);

    FontSizeScope medium(FontSizeMedium);
    EXPECT_EQ(menu.addBtn()->size(), QSize(72, 72));
    EXPECT_EQ(menu.addLabel()->width(), 99);
    EXPECT_EQ(menu.delLabel()->width(), 90);
}

TEST_F(UiTest, LinkButtonOpensOnlyWebAddresses)
{
    struct Case {
        QString text;
        QStringList opened;
    };
    const std::vector<Case> cases = {
        {"https://example.com/guide", {"https://example.com/guide"}},
        {"http://127.0.0.1:8080/a b", {"http://127.0.0.1:8080/a b"}},
        {"HTTPS://example.com", {"https://example.com"}},
        {"", {}},
        {"example.com/page", {}},
        {"file:///etc/passwd", {}},
        {"ftp://example.com/x", {}},
        {"javascript:alert(1)", {}},
        {"mailto:a@example.com", {}},
        {"http://", {}},
    };
    for (const Case& c : cases) {
        UrlCatcher opened;
        LinkButton b;
        b.setUrl(c.text);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(opened.urls(), c.opened) << c.text.toStdString(); // on the press already
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(2, 2));
        // The same list after the release shows that the full click opens the address once, not
        // twice.
        EXPECT_EQ(opened.urls(), c.opened) << c.text.toStdString();
    }
    LinkButton b;
    enter(&b);
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    leave(&b);
    EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(UiTest, PrintableBtnFollowsThePrintableType)
{
    PrintableBtn b;
    b.resize(400, 40);
    struct Case {
        int type;
        QString title;
        QString colour;
        QString icon;
    };
    // Types 1, 2 and 3 count as failures and 3 has its own title; 7, which none of the other rows
    // resemble, gets the same look as 0.
    const std::vector<Case> cases = {
        {3, "High Probability Failure", "#E82126", ":/status-unprintable"},
        {1, "Unprintable", "#E82126", ":/status-unprintable"},
        {2, "Unprintable", "#E82126", ":/status-unprintable"},
        {0, "Printable", "#39A860", ":/status-printable"},
        {7, "Printable", "#39A860", ":/status-printable"},
    };
    for (const Case& c : cases) {
        uiState().setPrintableType(graph::PrintableType(c.type));
        EXPECT_EQ(b.textLabel()->text(), c.title) << c.type;
        EXPECT_EQ(b.textLabel()->toolTip(), c.title) << c.type;
        EXPECT_EQ(b.textLabel()->styleSheet(), QString("color: %1;").arg(c.colour)) << c.type;
        EXPECT_TRUE(b.styleSheet().contains("border: 2px solid " + c.colour)) << c.type;
        EXPECT_EQ(b.iconLabel()->pixmap(Qt::ReturnByValue).toImage(), QPixmap(c.icon).toImage()) << c.type;
        EXPECT_EQ(b.iconLabel()->size(), QPixmap(c.icon).size()) << c.type;
    }

    // Too narrow: cut at the right with an ellipsis, the tool tip whole.
    uiState().setPrintableType(graph::PrintableType(3));
    // Qt holds back the resize event of a hidden widget until it is shown, so the button must be
    // visible before its text can be cut to the new width.
    b.show();
    b.resize(90, 40);
    QCoreApplication::processEvents();
    const QString shown = b.textLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString("High Probability Failure").startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(b.textLabel()->toolTip(), "High Probability Failure");
    b.resize(400, 40);
    QCoreApplication::processEvents();
    // The whole title returns, so the cut is made from the full text and not from the shortened
    // one.
    EXPECT_EQ(b.textLabel()->text(), "High Probability Failure");
    uiState().setPrintableType(graph::PrintableType(0));
}
