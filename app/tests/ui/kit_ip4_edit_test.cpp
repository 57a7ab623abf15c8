#include "kit/IntValidator.h"
#include "kit/Ip4Edit.h"

#include "QtPrinters.h"
#include "UiTest.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLayout>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

TEST_F(UiTest, IntValidatorFixup)
{
    struct Case {
        int bottom;
        int top;
        const char* text;
        const char* fixed;
    };
    const Case cases[] = {
        {0, 255, "300", "255"},   {0, 255, "", "0"},         {0, 255, "007", "7"},     {0, 255, "255", "255"},
        {0, 255, "-5", "0"},      {0, 255, "abc", "0"},      {0, 65535, "70000", "65535"},
        {0, 65535, "65535", "65535"}, {10, 20, "", "10"},    {10, 20, "25", "20"},     {10, 20, "015", "15"},
        {0, 255, "99999999999999999999", "0"}, // no integer at all: read as 0
    };
    for (const Case& c : cases) {
        IntValidator v(c.bottom, c.top);
        QString text = c.text;
        v.fixup(text);
        EXPECT_EQ(text, c.fixed) << c.bottom << ".." << c.top << " " << c.text;
    }
    // What can be typed is the base rule, in plain digits whatever the
    // locale: in a German locale "1.000" would be a thousand.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    IntValidator port(0, 65535);
    QIntValidator german(0, 65535);
    QLocale::setDefault(before);
    int pos = 0;
    QString thousand = "1.000";
    ASSERT_EQ(german.validate(thousand, pos), QValidator::Acceptable);
    for (const char* text : {"1.000", "1,000", "65.535"}) {
        QString t = text;
        EXPECT_NE(port.validate(t, pos), QValidator::Acceptable) << text;
    }
    QString ok = "8899";
    EXPECT_EQ(port.validate(ok, pos), QValidator::Acceptable);
    QString high = "655350";
    EXPECT_EQ(port.validate(high, pos), QValidator::Invalid);
    EXPECT_EQ(IntValidator().bottom(), QIntValidator().bottom());
}

namespace {

class Ip4EditTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<QWidget>(); // once the application is there
        edit = new Ip4Edit("", "");
        window->resize(300, 40);
        edit->setParent(window.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit->part(0)->setFocus();
    }

    // Keys go where the focus is, as they would.
    void type(const QString& keys)
    {
        for (const QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    int focused() const
    {
        for (int i = 0; i < 5; ++i)
            if (edit->part(i)->hasFocus())
                return i;
        return -1;
    }

    std::unique_ptr<QWidget> window;
    Ip4Edit* edit = nullptr;
};

} // namespace

// Typed keys: the part that ends up with the focus and the address typed.
TEST_F(Ip4EditTest, TypingAdvances)
{
    struct Case {
        const char* keys;
        int part;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"3", 0, "3...:"},
        {"30", 1, "30...:"}, // 30 > 25: no third digit fits
        {"25", 0, "25...:"},
        {"256", 1, "255...:"}, // above 255: brought into range as the part is left
        {"2555", 1, "255.5..:"},
        {"192", 1, "192...:"},
        {".", 0, "...:"},        // an empty part does not advance
        {"3.", 1, "3...:"},      // "." ends a part
        {"192.", 1, "192...:"},  // right after a jump "." is lost
        {"192..", 1, "192...:"}, // and the part it jumped to is empty
        {"192.1.", 2, "192.1..:"},
        {"192.168.1.20", 3, "192.168.1.20:"},
        {"255255255255", 4, "255.255.255.255:"},
        {"1.2.3.4.8899", 4, "1.2.3.4:8899"},
        {"1.2.3.4.65535", 4, "1.2.3.4:65535"},
        {"1.2.3.4.6554", 4, "1.2.3.4:6554"},
        {"300", 1, "30.0..:"},
        {"1a2", 0, "12...:"}, // digits only
        // ":" moves to the port as "." moves to the next part.
        {"127.0.0.1:18931", 4, "127.0.0.1:18931"},
        {"1.2.3.255:8899", 4, "1.2.3.255:8899"}, // after the jump ":" is lost
        {"1.2:80", 4, "1.2..:80"},
        {":", 0, "...:"},
        {"1.2.3.4:5:6", 4, "1.2.3.4:56"},
    };
    for (const Case& c : cases) {
        // Emptied where the focus no longer is, else leaving an empty part
        // brings it to 0.
        edit->part(0)->curInHead();
        for (int i = 0; i < 5; ++i)
            edit->part(i)->clear();
        type(c.keys);
        EXPECT_EQ(focused(), c.part) << c.keys;
        EXPECT_EQ(edit->text(), c.text) << c.keys;
    }
}

// Over an address already there: the part jumped to is selected, the first
// "." after the jump is lost, a second one moves on.
TEST_F(Ip4EditTest, SecondPeriodAdvancesOverText)
{
    edit->setText("10.168.0.2:8899");
    edit->part(0)->curInHead();
    edit->part(0)->selectAll();
    type("192");
    ASSERT_EQ(focused(), 1);
    EXPECT_EQ(edit->part(1)->selectedText(), "168");
    type(".");
    EXPECT_EQ(focused(), 1);
    type(".");
    EXPECT_EQ(focused(), 2);
    EXPECT_EQ(edit->part(2)->selectedText(), "0");
    type("7");
    EXPECT_EQ(edit->text(), "192.168.7.2:8899");
}

// A whole address on the clipboard fills every part, pasted into any part;
// digits go in as typed; anything else changes nothing.
TEST_F(Ip4EditTest, PastedAddressesFillTheParts)
{
    struct Case {
        int part;
        const char* clip;
        const char* text;
        int focus;
    };
    const Case cases[] = {
        {0, "192.168.1.20:8899", "192.168.1.20:8899", 4},
        {2, "  10.0.0.7\n", "10.0.0.7:80", 3}, // the port stays
        {4, "127.0.0.1:18931", "127.0.0.1:18931", 4},
        {0, "1.2.3.300", "9.9.9.9:80", 0},
        {0, "1.2.3.4:70000", "9.9.9.9:80", 0},
        {1, "printer.local:8899", "9.9.9.9:80", 1},
        {4, "1", "9.9.9.9:801", 4}, // digits at the cursor, at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        edit->setText("9.9.9.9:80");
        edit->part(c.part)->curInLast();
        QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
        QTest::keyClick(edit->part(c.part), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(focused(), c.focus);
    }
}

// A click into a part that has no focus selects its text, so that typing
// replaces it; a click on a dot goes to the nearest part.
TEST_F(Ip4EditTest, ClicksSelectThePart)
{
    edit->setText("0.0.0.0:0");
    window->resize(400, 40);
    QTest::qWait(0);
    auto* other = new QLineEdit(window.get());
    other->move(0, 40);
    other->show();
    other->setFocus();
    QTest::mouseClick(edit->part(0), Qt::LeftButton, {}, edit->part(0)->rect().center());
    EXPECT_EQ(focused(), 0);
    EXPECT_EQ(edit->part(0)->selectedText(), "0");
    type("127.0.0.1:18931");
    EXPECT_EQ(edit->text(), "127.0.0.1:18931");

    // A second click in the same part places the cursor.
    QTest::mouseClick(edit->part(2), Qt::LeftButton, {}, edit->part(2)->rect().center());
    EXPECT_EQ(edit->part(2)->selectedText(), "0");
    QTest::mouseClick(edit->part(2), Qt::LeftButton, {}, edit->part(2)->rect().center());
    EXPECT_TRUE(edit->part(2)->selectedText().isEmpty());

    // The colon lies between part 4 and the port: a click on it goes to one
    // of those two.
    other->setFocus();
    const QRect p3 = edit->part(3)->geometry();
    const QRect port = edit->part(4)->geometry();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint((p3.right() + port.left()) / 2, port.center().y()));
    EXPECT_TRUE(focused() == 3 || focused() == 4) << focused();
}

// The first click selects the part also where the focus was there before
// the click or the window's return reached the part between press and
// release (a combo box's list closing just before the click).
TEST_F(Ip4EditTest, FirstClickSelectsHoweverTheFocusCame)
{
    auto* other = new QLineEdit(window.get());
    other->move(0, 40);
    other->show();
    const QPoint centre = edit->part(0)->rect().center();
    const QString typed = "127.0.0.1:34691";
    struct Case {
        const char* name;
        std::function<void()> click;
    };
    const Case cases[] = {
        {"focus from the dialog, then the click",
         [&] {
             edit->part(0)->setFocus(Qt::OtherFocusReason);
             QTest::mouseClick(edit->part(0), Qt::LeftButton, {}, centre);
         }},
        {"focus from the window's activation, then the click",
         [&] {
             edit->part(0)->setFocus(Qt::ActiveWindowFocusReason);
             QTest::mouseClick(edit->part(0), Qt::LeftButton, {}, centre);
         }},
        {"the window comes back between press and release",
         [&] {
             QTest::mousePress(edit->part(0), Qt::LeftButton, {}, centre);
             QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(edit->part(0), &out);
             QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(edit->part(0), &in);
             QTest::mouseRelease(edit->part(0), Qt::LeftButton, {}, centre);
         }},
    };
    for (const Case& c : cases) {
        edit->setText("0.0.0.0:0");
        other->setFocus(Qt::MouseFocusReason);
        c.click();
        EXPECT_EQ(focused(), 0) << c.name;
        EXPECT_EQ(edit->part(0)->selectedText(), "0") << c.name;
        type(typed);
        EXPECT_EQ(edit->text(), typed) << c.name;
    }
}

TEST_F(Ip4EditTest, CursorKeysCrossParts)
{
    edit->setText("192.168.1.20:8899");
    struct Case {
        int from;
        int cursor;
        Qt::Key key;
        int part;
        int cursorAfter;
    };
    const Case cases[] = {
        {1, 0, Qt::Key_Left, 0, 3},   // start of part 2 to the end of part 1
        {1, 2, Qt::Key_Left, 1, 1},   // inside a part: an ordinary move
        {0, 0, Qt::Key_Left, 0, 0},   // nothing before the first part
        {0, 3, Qt::Key_Right, 1, 0},  // end of part 1 to the start of part 2
        {3, 2, Qt::Key_Right, 4, 0},  // part 4 leads to the port
        {4, 4, Qt::Key_Right, 4, 4},  // nothing after the port
        {2, 1, Qt::Key_Home, 0, 0},   // Home: start of part 1
        {4, 2, Qt::Key_Home, 0, 0},
        {1, 1, Qt::Key_End, 4, 4},    // End: end of the port
        {4, 0, Qt::Key_End, 4, 4},
    };
    for (const Case& c : cases) {
        edit->part(c.from)->setFocus();
        edit->part(c.from)->setCursorPosition(c.cursor);
        key(c.key);
        EXPECT_EQ(focused(), c.part) << c.from << " " << c.key;
        EXPECT_EQ(edit->part(c.part)->cursorPosition(), c.cursorAfter) << c.from << " " << c.key;
    }
}

TEST_F(UiTest, Ip4EditSetsWholeAddressesOnly)
{
    struct Case {
        const char* call;
        const char* arg;
        const char* text;
    };
    const Case cases[] = {
        {"setIp", "192.168.300.5", "192.168.0.5:8899"}, // 300 out of range: that part stays
        {"setIp", "1.2.3", "10.0.0.1:8899"},
        {"setIp", "1.2.3.4.5", "10.0.0.1:8899"},
        {"setIp", "", "10.0.0.1:8899"},
        {"setIp", "1..3.4", "1.0.3.4:8899"}, // an empty piece is no value
        {"setIp", "1.2.3.4", "1.2.3.4:8899"},
        {"setText", "192.168.1.20:8899", "192.168.1.20:8899"},
        {"setText", "192.168.1.20:80", "192.168.1.20:80"},
        {"setText", "192.168.1.20", "10.0.0.1:8899"},
        {"setText", "192.168.1.20:80:1", "10.0.0.1:8899"},
        {"setText", "192.168.1:20", "10.0.0.1:8899"},
        {"setText", "1.2.3.4:70000", "1.2.3.4:8899"},
        {"setText", "1,0.2.3.4:80", "10.2.3.4:80"},
        {"setPort", "65535", "10.0.0.1:65535"},
        {"setPort", "65536", "10.0.0.1:8899"},
    };
    for (const Case& c : cases) {
        Ip4Edit edit("10.0.0.1", "8899");
        const QString arg = c.arg;
        if (QString(c.call) == "setIp")
            edit.setIp(arg);
        else if (QString(c.call) == "setText")
            edit.setText(arg);
        else
            edit.setPort(arg);
        EXPECT_EQ(edit.text(), c.text) << c.call << " " << c.arg;
        EXPECT_EQ(edit.ip() + ":" + edit.port(), edit.text());
    }

    Ip4Edit empty("", "");
    EXPECT_EQ(empty.ip(), "...");
    EXPECT_EQ(empty.text(), "...:");
    EXPECT_EQ(empty.port(), "");
}

TEST_F(UiTest, Ip4EditParts)
{
    Ip4Edit edit("192.168.0.2", "8899");
    EXPECT_EQ(edit.parent(), nullptr);
    // The parts share what the frame has, no less than their digits need.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(edit.part(i)->minimumWidth(), 36) << i;
        EXPECT_EQ(edit.part(i)->alignment(), Qt::AlignCenter);
        EXPECT_FALSE(edit.part(i)->hasFrame());
    }
    EXPECT_EQ(edit.part(4)->minimumWidth(), 60);
    EXPECT_GE(edit.sizeHint().width(), 4 * 36 + 60);
    // Laid out wider, the parts fill the frame: no dead space to click into.
    edit.resize(400, 28);
    edit.layout()->activate();
    EXPECT_GE(edit.part(4)->geometry().right(), 400 - 2);
    EXPECT_GT(edit.part(0)->width(), 50);
    // Dots and colon between the parts, in order.
    QStringList shown;
    for (int i = 0; i < edit.layout()->count(); ++i) {
        QWidget* w = edit.layout()->itemAt(i)->widget();
        if (auto* part = qobject_cast<_Ip4PartEdit*>(w))
            shown << part->QLineEdit::text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            shown << label->text();
    }
    EXPECT_EQ(shown.join(""), "192.168.0.2:8899");
    // The outer frame never takes typed text itself.
    EXPECT_EQ(edit.focusProxy(), edit.part(0));

    // Borders: the first part on the left, the port on the right.
    EXPECT_TRUE(Ip4Edit::partEditStyleSheet(28, 1, 0).contains("border-left: 1px solid #cccccc"));
    EXPECT_TRUE(Ip4Edit::partEditStyleSheet(28, 1, 0).contains("border-right: 0px solid #cccccc"));
    EXPECT_TRUE(Ip4Edit::partEditStyleSheet(36, 0, 1).contains("height: 36px"));
    EXPECT_EQ(edit.part(0)->styleSheet(), Ip4Edit::partEditStyleSheet(28, 1, 0));
    EXPECT_EQ(edit.part(2)->styleSheet(), Ip4Edit::partEditStyleSheet(28, 0, 0));
    EXPECT_EQ(edit.part(4)->styleSheet(), Ip4Edit::partEditStyleSheet(28, 0, 1));
    edit.updateStyleSheet(36);
    EXPECT_EQ(edit.part(4)->styleSheet(), Ip4Edit::partEditStyleSheet(36, 0, 1));
    EXPECT_TRUE(edit.styleSheet().contains("height: 36px"));
}
