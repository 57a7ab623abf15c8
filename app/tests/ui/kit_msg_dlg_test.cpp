/*
 * Checks the message and input dialogs both with scripted answers and with real key presses and
 * mouse clicks. A hook receives the finished box and returns its answer without a modal run;
 * MsgAnswers scripts such answers and records the boxes, while whenShown() queues an action before
 * a blocking call so that it runs inside the box's own loop. Answers are button numbers counted
 * from 0, and 2 also stands for a closed box. The hook is shared by all boxes, so tests that set
 * one directly clear it before they end. InputDlg is shown without a modal run and judged by its
 * finished signal and its value.
 */
#include "kit/InputDlg.h"
#include "kit/MsgDlg.h"

#include "FixtureLanguage.h"
#include "MsgAnswers.h"
#include "QtPrinters.h"
#include "UiTest.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

// Every static function: its buttons, its icon and what it answers.
TEST_F(UiTest, MsgDlgFunctions)
{
    QWidget parent;
    // The answers to hook answers 0, 1 and 2: one naming a button the box
    // lacks is a closed box; -1 for functions that answer nothing.
    struct Case {
        const char* name;
        // Gives all functions one signature: those without an answer use the comma operator to
        // yield -1 after the call.
        std::function<int()> call;
        QStringList buttons;
        QString icon;
        // Indexed by the number the hook answers with, not by the position of a visible button.
        int answers[3];
    };
    // Buttons keep their number when one is missing. With texts "A", "" and "C", C is still 2, and
    // answer 1 names the missing middle button, so the call gives 2. With "A" alone, answers 1 and
    // 2 both give 2.
    const std::vector<Case> cases = {
        {"critical", [&] { return MsgDlg::critical(&parent, "T", "x"), -1; }, {"OK"}, "", {-1, -1, -1}},
        {"error", [&] { return MsgDlg::error(&parent, "T", "x"), -1; }, {"OK"}, "", {-1, -1, -1}},
        {"information", [&] { return MsgDlg::information(&parent, "T", "x"), -1; }, {"OK"}, "", {-1, -1, -1}},
        {"warning", [&] { return MsgDlg::warning(&parent, "T", "x"), -1; }, {"OK"}, ":/msg-warnning", {-1, -1, -1}},
        {"question", [&] { return MsgDlg::question(&parent, "T", "x"); }, {"Yes", "No"}, "", {0, 1, 2}},
        {"question3", [&] { return MsgDlg::question3(&parent, "T", "x"); }, {"Yes", "No", "Cancel"}, "", {0, 1, 2}},
        {"question3 of three texts", [&] { return MsgDlg::question3(&parent, "T", "x", "Save", "Discard", "Back"); },
         {"Save", "Discard", "Back"}, "", {0, 1, 2}},
        {"question3 of two texts", [&] { return MsgDlg::question3(&parent, "T", "x", "Save", "Discard", ""); },
         {"Save", "Discard"}, "", {0, 1, 2}},
        {"showMsg without a second button", [&] { return MsgDlg::showMsg(&parent, "T", "x", "A", "", "C", ":/logo"); },
         {"A", "C"}, ":/logo", {0, 2, 2}},
        {"showMsg with one button", [&] { return MsgDlg::showMsg(&parent, "T", "x", "A", "", "", ""); }, {"A"}, "",
         {0, 2, 2}},
    };
    for (const Case& c : cases) {
        for (int answer = 0; answer < 3; ++answer) {
            // A new object for each call keeps the record to one box, which the size check below
            // relies on.
            MsgAnswers answers({answer});
            EXPECT_EQ(c.call(), c.answers[answer]) << c.name << " answered " << answer;
            ASSERT_EQ(answers.boxes().size(), 1) << c.name;
            const MsgAnswers::Box& box = answers.boxes()[0];
            EXPECT_EQ(box.title, "T") << c.name;
            EXPECT_EQ(box.text, "x") << c.name;
            EXPECT_EQ(box.buttons, c.buttons) << c.name;
            EXPECT_EQ(box.icon, c.icon) << c.name;
        }
    }
    // Out of range: closed.
    MsgAnswers wild({7});
    EXPECT_EQ(MsgDlg::question(nullptr, "T", "x"), 2);
    MsgAnswers negative({-1});
    // A negative answer must not reach the caller as it is: -1 becomes 2, just as 7 does.
    EXPECT_EQ(MsgDlg::question(nullptr, "T", "x"), 2);
}

// setHook() hands back the hook it replaces: an empty one at first, then the first lambda. The two
// counters tell which hook answered.
TEST_F(UiTest, MsgDlgHookIsOneAndReplaceable)
{
    int first = 0;
    int second = 0;
    MsgDlg::Hook none = MsgDlg::setHook([&](MsgDlg&) { return ++first, 0; });
    EXPECT_FALSE(none);
    EXPECT_EQ(MsgDlg::question(nullptr, "T", "x"), 0);
    MsgDlg::Hook previous = MsgDlg::setHook([&](MsgDlg&) {
        // A hook may replace itself while answering.
        MsgDlg::setHook(nullptr);
        // Touches a captured counter after the hook has been cleared, so the running callable must
        // stay alive until it returns, even though it is no longer the one installed.
        return ++second, 1;
    });
    EXPECT_TRUE(previous);
    EXPECT_EQ(MsgDlg::question(nullptr, "T", "x"), 1);
    // Still 1: the second hook took the place of the first and was not added to it.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    MsgDlg::setHook(nullptr);
}

namespace {

// Runs `act` on the box once its modal run has begun: a zero-time timer that
// looks again until the box is there (the box shows inside exec()).
void whenShown(std::function<void(MsgDlg&)> act, int tries = 10000)
{
    // Both values are captured by copy because whenShown() returns long before the timer fires.
    // Each retry is a new timer with one try less, so other events are handled in between.
    QTimer::singleShot(0, [act, tries] {
        // The cast gives null both when no modal widget is up and when it is of another class;
        // either way the search goes on.
        if (auto* box = qobject_cast<MsgDlg*>(QApplication::activeModalWidget())) {
            // The action may end the box, so nothing uses the box after it.
            act(*box);
            return;
        }
        ASSERT_GT(tries, 0) << "no box came up";
        whenShown(act, tries - 1);
    });
}

void key(MsgDlg& box, Qt::Key k)
{
    // A key goes to the focused widget, so that Return can reach a button. If nothing has the
    // focus, or the focus lies outside the box, the box itself gets the key.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target && box.isAncestorOf(target) ? target : &box, k);
}

} // namespace

// Real boxes, each answered while its modal loop runs.
TEST_F(UiTest, MsgDlgAnswersARealRun)
{
    QWidget parent;
    struct Case {
        const char* name;
        std::function<void(MsgDlg&)> act;
        int answer;
    };
    const std::vector<Case> cases = {
        {"Escape", [](MsgDlg& b) { key(b, Qt::Key_Escape); }, 2},
        {"Return on the first button", [](MsgDlg& b) { key(b, Qt::Key_Return); }, 0},
        {"the second button", [](MsgDlg& b) { QTest::mouseClick(b.button(1), Qt::LeftButton); }, 1},
        {"the close button", [](MsgDlg& b) { QTest::mouseClick(b.titleBar()->closeButton(), Qt::LeftButton); }, 2},
        {"closed", [](MsgDlg& b) { b.close(); }, 2},
    };
    for (const Case& c : cases) {
        // Has to come before the call: question() returns only when the box has ended, so nothing
        // after it could answer.
        whenShown(c.act);
        EXPECT_EQ(MsgDlg::question(&parent, "Question", "Go on?"), c.answer) << c.name;
        // A modal box left over here would be found by the next whenShown() and take the action
        // meant for the next case.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
    // question3's own Cancel answers 2 as well.
    whenShown([](MsgDlg& b) { QTest::mouseClick(b.button(2), Qt::LeftButton); });
    EXPECT_EQ(MsgDlg::question3(&parent, "Question", "Go on?"), 2);
    // A box made by a function without an answer closes the same way.
    whenShown([](MsgDlg& b) { key(b, Qt::Key_Escape); });
    // There is no value to compare; getting past this call shows that Escape ended the loop.
    MsgDlg::information(&parent, "Information", "Done.");
}

// A box whose loop is ended from outside, as every loop is when an error
// ends the program, was answered by no one: closed, never its first button
// (Yes). One opened after that returns at once, unanswered as well.
TEST_F(UiTest, MsgDlgEndedFromOutsideIsClosed)
{
    QWidget parent;
    // 0 is the number of Yes and also the result a QDialog starts with, so a box that merely
    // passed on its untouched result would report consent.
    whenShown([](MsgDlg&) { QCoreApplication::exit(0); });
    EXPECT_EQ(MsgDlg::question(&parent, "Question", "Go on?"), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // No action is queued for this box; it has to return by itself.
    EXPECT_EQ(MsgDlg::question3(&parent, "Question", "Save?"), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The application's own run takes the request to end back.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // Without this run the request to exit would stay in force, and later modal loops in this
    // process would end at once. The timer queued above ends the run again.
    QCoreApplication::exec();
}

TEST_F(UiTest, MsgDlgMissingButtonsCannotBePressed)
{
    // No button has this number, so the final comparison also fails if the hook never ran.
    int answer = -1;
    MsgDlg::setHook([&](MsgDlg& box) {
        // The box is not shown yet, so isVisible() would be false for all three buttons;
        // isHidden() tells which one was hidden on purpose.
        EXPECT_FALSE(box.button(0)->isHidden());
        EXPECT_FALSE(box.button(1)->isHidden());
        EXPECT_TRUE(box.button(2)->isHidden());
        EXPECT_FALSE(box.button(2)->isEnabled());
        QSignalSpy finished(&box, &QDialog::finished);
        // Tries both ways in: click() calls the button directly, while mouseClick() sends it mouse
        // events.
        box.button(2)->click();
        QTest::mouseClick(box.button(2), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 0);
        // The buttons that are there end the box with their number.
        box.button(1)->click();
        EXPECT_EQ(finished.count(), 1);
        answer = box.result();
        return 1;
    });
    EXPECT_EQ(MsgDlg::question3(nullptr, "Save", "Overwrite?", "Yes", "No", ""), 1);
    EXPECT_EQ(answer, 1);
    MsgDlg::setHook(nullptr);
}

// The width limits follow the font size; a text too wide for one line wraps
// within the room left beside the margins (and the icon), a short one stays
// on one line.
TEST_F(UiTest, MsgDlgWidthAndWrapping)
{
    const QString shortText = "Saved.";
    const QString longText =
        "The model could not be repaired automatically because it has holes that are too large to be filled; "
        "repair it in a mesh editor and load it again.";
    struct Case {
        FontSize size;
        int minimum;
        int maximum;
    };
    // The maximum is twice the minimum at each size.
    for (const Case c : {Case{FontSizeSmall, 250, 500}, Case{FontSizeMedium, 325, 650}, Case{FontSizeLarge, 425, 850}}) {
        FontSizeScope scope(c.size);
        for (const bool icon : {false, true})
            for (const QString& text : {shortText, longText}) {
                const bool wraps = text == longText;
                // At the small size 500 - 70 leaves 430 for the text, and with an icon 500 - 96
                // leaves 404; at the large size it is 780 and 754.
                const int room = c.maximum - (icon ? 16 + 80 : 70);
                // The checks sit inside the hook, so a hook that was never called would pass
                // unnoticed without this flag.
                bool looked = false;
                // Captures locals of this loop by reference. The next round replaces the hook, and
                // it is cleared after the last one, before a later box could call it with dead
                // references.
                MsgDlg::setHook([&](MsgDlg& box) {
                    EXPECT_EQ(box.minimumWidth(), c.minimum);
                    EXPECT_EQ(box.maximumWidth(), c.maximum);
                    QLabel* label = box.textLabel();
                    EXPECT_EQ(label->wordWrap(), wraps);
                    EXPECT_EQ(label->hasScaledContents(), !wraps);
                    if (wraps) {
                        EXPECT_EQ(label->maximumWidth(), room);
                    }
                    EXPECT_EQ(box.iconLabel()->isHidden(), !icon);
                    // Actual sizes are settled only once the box is shown and laid out, so it is
                    // shown here without a modal run and hidden again before the answer.
                    box.show();
                    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
                    EXPECT_GE(box.width(), c.minimum);
                    EXPECT_LE(box.width(), c.maximum);
                    const QFontMetrics fm(label->font());
                    if (wraps) {
                        EXPECT_LE(label->width(), room);
                        // At least two line heights mean that the text did wrap; the other branch
                        // asks for less than two, and for a label wide enough not to cut the text.
                        EXPECT_GE(label->height(), 2 * fm.lineSpacing());
                    } else {
                        EXPECT_LT(label->height(), 2 * fm.lineSpacing());
                        EXPECT_GE(label->width(), fm.boundingRect(text).width());
                    }
                    if (icon) {
                        EXPECT_EQ(box.iconLabel()->size(), QSize(16, 16));
                    }
                    box.hide();
                    looked = true;
                    return 0;
                });
                // The choice of function decides the icon: warning() has one and information() has
                // none.
                if (icon)
                    MsgDlg::warning(nullptr, "Warning", text);
                else
                    MsgDlg::information(nullptr, "Information", text);
                EXPECT_TRUE(looked);
            }
    }
    MsgDlg::setHook(nullptr);
}

// File and printer names that look like markup are shown as they are, in the
// text and in the title.
TEST_F(UiTest, MsgDlgShowsPlainText)
{
    const QString file = "<b>x</b>.svgx";
    const QString printer = "<h1>Lab</h1>";
    MsgDlg::setHook([&](MsgDlg& box) {
        EXPECT_EQ(box.textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(box.titleBar()->titleLabel()->textFormat(), Qt::PlainText);
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        // Shown as markup, the tags would vanish and the label shrink.
        const QFontMetrics fm(box.textLabel()->font());
        // The width is measured with the tags counted as ordinary characters.
        EXPECT_GE(box.textLabel()->width(), fm.boundingRect(box.text()).width());
        box.hide();
        return 0;
    });
    EXPECT_EQ(MsgDlg::question3(nullptr, "Save", file + " already exists. Overwrite it?", "Yes", "No", ""), 0);
    MsgDlg::information(nullptr, printer, "Printer " + printer + " is connected.");
    MsgDlg::setHook(nullptr);

    // Set up after the direct hook is cleared; this part checks that the recorded title and text
    // still hold the tags unchanged.
    MsgAnswers answers;
    MsgDlg::warning(nullptr, printer, file);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, printer);
    EXPECT_EQ(answers.boxes()[0].text, file);
}

TEST_F(UiTest, MsgDlgButtonsFollowTheLanguage)
{
    useLanguage(fixtureLanguage);
    {
        MsgAnswers answers;
        MsgDlg::question3(nullptr, "T", "x");
        ASSERT_EQ(answers.boxes().size(), 1);
        // Only the third text differs between the two languages here, so it is the one that proves
        // the switch.
        EXPECT_EQ(answers.boxes()[0].buttons, (QStringList{"Yes", "No", "Annuler"}));
    }
    // The block above has ended the first MsgAnswers, so the box made next is recorded by a new
    // one, at index 0.
    useLanguage("en_US");
    MsgAnswers answers;
    MsgDlg::question3(nullptr, "T", "x");
    EXPECT_EQ(answers.boxes()[0].buttons, (QStringList{"Yes", "No", "Cancel"}));
}

TEST_F(UiTest, InputDlg)
{
    QWidget parent;
    InputDlg dlg("New profile", "Name", "Resin 50 um", "Letters and digits", &parent);
    EXPECT_EQ(dlg.windowTitle(), "New profile");
    EXPECT_EQ(dlg.titleBar()->titleLabel()->text(), "New profile");
    EXPECT_FALSE(dlg.titleBar()->closeButton()->isHidden());
    EXPECT_EQ(dlg.value(), "Resin 50 um");
    EXPECT_EQ(dlg.edit()->toolTip(), "Letters and digits");
    EXPECT_EQ(dlg.edit()->size(), QSize(170, 28));
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");

    // A 129th character is refused.
    dlg.show();
    // The 11 characters of "Resin 50 um" would count towards the limit and leave room for only 117
    // of those typed.
    dlg.edit()->clear();
    QTest::keyClicks(dlg.edit(), QString(130, 'a'));
    EXPECT_EQ(dlg.value(), QString(128, 'a'));

    struct Case {
        const char* name;
        std::function<void(InputDlg&)> act;
        int result;
    };
    const std::vector<Case> cases = {
        {"OK on an empty edit", [](InputDlg& d) { d.edit()->clear(), QTest::mouseClick(d.okButton(), Qt::LeftButton); },
         QDialog::Accepted},
        {"Cancel", [](InputDlg& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); }, QDialog::Rejected},
        {"Escape", [](InputDlg& d) { QTest::keyClick(d.edit(), Qt::Key_Escape); }, QDialog::Rejected},
        {"the close button", [](InputDlg& d) { QTest::mouseClick(d.titleBar()->closeButton(), Qt::LeftButton); },
         QDialog::Rejected},
    };
    for (const Case& c : cases) {
        InputDlg d("Rename", "Name", "old", "", &parent);
        d.show();
        // Attached before the action, since the signal is sent while the action runs.
        QSignalSpy finished(&d, &QDialog::finished);
        c.act(d);
        ASSERT_EQ(finished.count(), 1) << c.name;
        EXPECT_EQ(finished[0][0].toInt(), c.result) << c.name;
        EXPECT_FALSE(d.isVisible()) << c.name;
    }
    // Repeats the first case to look at the value: an accepted empty edit gives "", not the "old"
    // it was opened with.
    InputDlg empty("Rename", "Name", "old", "", &parent);
    empty.show();
    empty.edit()->clear();
    QTest::mouseClick(empty.okButton(), Qt::LeftButton);
    EXPECT_EQ(empty.result(), QDialog::Accepted);
    EXPECT_EQ(empty.value(), "");
}
