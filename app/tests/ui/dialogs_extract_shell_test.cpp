/*
 * Checks the dialog that edits the two shell options, thickness and precision: its layout, its
 * ranges and when it stores. The values exist twice, in the settings object and in the settings
 * file, and the tests compare both. StoredScope puts known values in both places, a showing loads
 * them into the boxes, and closing either drops or stores the edits. The precision's upper limit
 * depends on the thickness, so many checks change one box and read the other.
 */
#include "dialogs/ExtractShellDlg.h"

#include "ModalAnswer.h"
#include "QtPrinters.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Returns a reference, so assigning to it changes the live settings.
CfgExtractShell& stored() { return Singleton<ConfigMgr>::instance()->extractShell; }

// The group as the settings file holds it, read apart from the settings
// object: (thickness, precision), or nulls while never written.
std::pair<QVariant, QVariant> storedInFile()
{
    // The path and key names are spelled out here, so changing them in the settings code alone
    // makes these values come back null.
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    return {file.value("extractShell/shellThickness"), file.value("extractShell/precision")};
}

// Stored shell options for one scope, written to the file as well.
class StoredScope {
public:
    // The old values are copied before the body overwrites them, and the destructor writes them
    // back to the file too.
    StoredScope(double thickness, double precision) : m_previous(stored()) { set({thickness, precision}); }
    ~StoredScope() { set(m_previous); }
    StoredScope(const StoredScope&) = delete;
    StoredScope& operator=(const StoredScope&) = delete;

private:
    static void set(const CfgExtractShell& c)
    {
        // The sync is handed no values, so the assignment has to come first.
        stored() = c;
        ConfigMgr::syncExtractShell();
    }
    CfgExtractShell m_previous;
};

void showAndWait(ExtractShellDlg& dlg)
{
    dlg.show();
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
}

// Types a value as a user does: all of the text, then the new one.
void typeValue(QDoubleSpinBox* box, const QString& text)
{
    box->setFocus();
    // In a spin box this leaves out the suffix, so the typed digits replace the number and "mm"
    // stays.
    box->selectAll();
    QTest::keyClicks(box, text);
    // Leaving the box ends the editing, so text that is not yet a valid value is settled before
    // the caller reads it.
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace

TEST_F(UiTest, ExtractShellDlgControls)
{
    ExtractShellDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Extract Shell Options");
    QDoubleSpinBox* t = dlg.thicknessBox();
    QDoubleSpinBox* p = dlg.precisionBox();
    EXPECT_EQ(t->minimum(), 0.1);
    EXPECT_EQ(t->maximum(), 10.0);
    EXPECT_EQ(t->singleStep(), 0.5);
    EXPECT_EQ(t->decimals(), 1);
    EXPECT_EQ(t->suffix(), "mm");
    EXPECT_EQ(p->minimum(), 0.1);
    EXPECT_EQ(p->singleStep(), 0.1);
    EXPECT_EQ(p->decimals(), 2);
    EXPECT_EQ(p->suffix(), "mm");
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");

    // The labels are reached by their place in the grid: column 0 holds the text, column 1 the
    // box, with thickness in row 0 and precision in row 1.
    auto* grid = qobject_cast<QGridLayout*>(dlg.mainLayout()->itemAt(0)->layout());
    ASSERT_NE(grid, nullptr);
    auto label = [&](int row) { return qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget()); };
    ASSERT_NE(label(0), nullptr);
    ASSERT_NE(label(1), nullptr);
    EXPECT_EQ(label(0)->text(), "Shell Thickness");
    EXPECT_EQ(label(1)->text(), "Precision");
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), t);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), p);
    EXPECT_EQ(dlg.mainLayout()->contentsMargins(), QMargins(26, 16, 26, 16));

    // The content's size follows the font size; labels and boxes do not.
    struct Case {
        FontSize size;
        int w, h;
    };
    // The widths grow by 1.3 and 1.7, from 250 to 325 and 425, but the heights grow less: 246 is
    // about 1.46 times 168.
    for (const Case c : {Case{FontSizeSmall, 250, 168}, Case{FontSizeMedium, 325, 201}, Case{FontSizeLarge, 425, 246}}) {
        FontSizeScope scope(c.size);
        showAndWait(dlg);
        // The shadow lies on both sides of the content, hence twice its width; the title bar spans
        // the content only.
        EXPECT_EQ(dlg.height(), c.h + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(dlg.minimumWidth(), c.w + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(dlg.titleBar()->minimumWidth(), c.w) << c.size;
        EXPECT_EQ(t->width(), 120) << c.size;
        EXPECT_EQ(p->width(), 120) << c.size;
        EXPECT_EQ(label(0)->minimumWidth(), 100) << c.size;
        EXPECT_EQ(label(1)->minimumWidth(), 100) << c.size;
        // The labels' minimum stays at 100 while the font grows, so their real width must still
        // hold the text.
        for (int row : {0, 1})
            EXPECT_GE(label(row)->width(), label(row)->minimumSizeHint().width()) << "label cut short";
        dlg.hide();
    }
}

// Every showing starts from the stored values; the precision never exceeds
// the thickness nor 5 mm.
TEST_F(UiTest, ExtractShellDlgOpensWithTheStoredValues)
{
    struct Case {
        double thickness, precision;   // stored
        double shownT, shownP, maxP;   // shown
    };
    // The precision's limit is the smaller of the shown thickness and 5. For 8.0 and 6.0 it is
    // 5.0, so 6.0 reads 5.0. In the last case 25.0 is first cut to 10.0, the limit becomes 5.0,
    // and 0.05 is raised to the minimum of 0.1.
    const std::vector<Case> cases = {
        {2.5, 0.2, 2.5, 0.2, 2.5},
        {0.2, 0.3, 0.2, 0.2, 0.2},
        {8.0, 6.0, 8.0, 5.0, 5.0},
        {10.0, 5.0, 10.0, 5.0, 5.0},
        {0.1, 0.1, 0.1, 0.1, 0.1},
        {25.0, 0.05, 10.0, 0.1, 5.0}, // out of range in a hand-edited file
    };
    // One dialog serves all cases and is made before any values are stored, so values loaded only
    // in the constructor would fail.
    ExtractShellDlg dlg;
    for (const Case& c : cases) {
        StoredScope scope(c.thickness, c.precision);
        showAndWait(dlg);
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), c.shownT) << c.thickness << " " << c.precision;
        EXPECT_DOUBLE_EQ(dlg.precisionBox()->value(), c.shownP) << c.thickness << " " << c.precision;
        EXPECT_DOUBLE_EQ(dlg.precisionBox()->maximum(), c.maxP) << c.thickness << " " << c.precision;
        dlg.reject();
    }
    // 0.3 under a 0.2 wall reads 0.20 in both boxes.
    StoredScope scope(0.2, 0.3);
    showAndWait(dlg);
    EXPECT_EQ(dlg.thicknessBox()->text(), "0.2mm");
    EXPECT_EQ(dlg.precisionBox()->text(), "0.20mm");
}

// The precision follows a thinner wall at once, and stays when the wall
// grows again; both boxes keep inside their ranges.
TEST_F(UiTest, ExtractShellDlgPrecisionFollowsTheThickness)
{
    StoredScope scope(3.0, 2.0);
    ExtractShellDlg dlg;
    showAndWait(dlg);
    QDoubleSpinBox* t = dlg.thicknessBox();
    QDoubleSpinBox* p = dlg.precisionBox();
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Down); // 2.5
    EXPECT_DOUBLE_EQ(p->value(), 2.0);
    QTest::keyClick(t, Qt::Key_Down); // 2.0
    QTest::keyClick(t, Qt::Key_Down); // 1.5
    EXPECT_DOUBLE_EQ(t->value(), 1.5);
    EXPECT_DOUBLE_EQ(p->value(), 1.5);
    EXPECT_DOUBLE_EQ(p->maximum(), 1.5);
    // The thickness is 2.0 again and the limit rises with it, but the earlier precision of 2.0 is
    // not brought back.
    QTest::keyClick(t, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(p->value(), 1.5);
    EXPECT_DOUBLE_EQ(p->maximum(), 2.0);

    typeValue(t, "0.3");
    EXPECT_DOUBLE_EQ(p->value(), 0.3);
    t->setFocus();
    // A step is 0.5, so the first key already takes 0.3 to the minimum of 0.1 and the others
    // change nothing.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(t, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(t->value(), 0.1);
    EXPECT_DOUBLE_EQ(p->value(), 0.1);
    typeValue(t, "12");
    // Only the limit is checked, not which number the box makes of text it refuses.
    EXPECT_LE(t->value(), 10.0);

    t->setValue(9.0);
    EXPECT_DOUBLE_EQ(p->maximum(), 5.0);
    p->setFocus();
    p->setValue(4.9);
    // The first step goes from 4.9 to 5.0; the other two must stop at the limit although the wall
    // is 9.0.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(p, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(p->value(), 5.0);
    typeValue(p, "0.05");
    EXPECT_GE(p->value(), 0.1);
}

// Cancel, Escape and the close button store nothing; the next opening shows
// the stored values again.
TEST_F(UiTest, ExtractShellDlgCancelStoresNothing)
{
    struct Case {
        const char* name;
        std::function<void(ExtractShellDlg&)> close;
    };
    const std::vector<Case> cases = {
        {"Cancel", [](ExtractShellDlg& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); }},
        {"close button", [](ExtractShellDlg& d) { QTest::mouseClick(d.titleBar()->closeButton(), Qt::LeftButton); }},
        {"Escape", [](ExtractShellDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        StoredScope scope(2.5, 0.2);
        // Read after the scope has written its values, so it holds what the file must still
        // contain after closing.
        const auto before = storedInFile();
        ExtractShellDlg dlg;
        QSignalSpy accepted(&dlg, &QDialog::accepted);
        // exec() blocks until the dialog closes, so the edits and the closing run from inside it.
        // The edited values differ from the stored ones, so storing them by mistake would show.
        ModalAnswer answer([&](QWidget*) {
            dlg.thicknessBox()->setValue(6.0);
            dlg.precisionBox()->setValue(1.5);
            c.close(dlg);
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected) << c.name;
        EXPECT_EQ(answer.count(), 1) << c.name;
        EXPECT_EQ(accepted.count(), 0) << c.name;
        EXPECT_DOUBLE_EQ(stored().shellThickness, 2.5) << c.name;
        EXPECT_DOUBLE_EQ(stored().precision, 0.2) << c.name;
        EXPECT_EQ(storedInFile(), before) << c.name;

        // The same dialog object was left with 6.0 and 1.5 in its boxes, so this showing must load
        // the stored values anew.
        showAndWait(dlg);
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), 2.5) << c.name;
        EXPECT_DOUBLE_EQ(dlg.precisionBox()->value(), 0.2) << c.name;
        dlg.hide();
    }
}

// OK stores both values and writes the group before it accepts, so that the
// workflow listening to `accepted` extracts with the values just chosen.
TEST_F(UiTest, ExtractShellDlgOkStoresBeforeAccepting)
{
    StoredScope scope(2.5, 0.2);
    ExtractShellDlg dlg;
    CfgExtractShell seen;
    std::pair<QVariant, QVariant> seenInFile;
    int accepted = 0;
    // Both copies are taken while the signal is being delivered. Read after exec(), they would
    // look right even if the dialog stored only after accepting.
    QObject::connect(&dlg, &QDialog::accepted, [&] {
        ++accepted;
        seen = stored();
        seenInFile = storedInFile();
    });
    ModalAnswer answer([&](QWidget*) {
        typeValue(dlg.thicknessBox(), "4");
        typeValue(dlg.precisionBox(), "1.25");
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    ASSERT_EQ(accepted, 1);
    EXPECT_DOUBLE_EQ(seen.shellThickness, 4.0);
    EXPECT_DOUBLE_EQ(seen.precision, 1.25);
    EXPECT_DOUBLE_EQ(seenInFile.first.toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(seenInFile.second.toDouble(), 1.25);

    // Reopened: what was stored.
    showAndWait(dlg);
    EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), 4.0);
    EXPECT_DOUBLE_EQ(dlg.precisionBox()->value(), 1.25);
}
