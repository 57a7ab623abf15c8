/*
 * Drives the hole, label and dental base option dialogs through real widget input and checks where
 * the entered values end up. Each dialog is first shown without a modal loop to check its texts,
 * limits and height, or is run through exec() with a ModalAnswer that edits the widgets and
 * presses a button. Results are then compared in two places: the settings held in memory by the
 * ConfigMgr singleton, and the ini file in the user directory. The last tests run two child
 * processes on one home directory to separate what is saved from what lasts only as long as the
 * process.
 */
#include "workspace/DentalBaseOptDlg.h"
#include "workspace/FontModelOptDlg.h"
#include "workspace/MakeHoleOptDlg.h"

#include "ModalAnswer.h"
#include "SceneChild.h"
#include "StartupChild.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Utils.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <functional>

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }
QString configPath() { return Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"); }
// A file that cannot be opened gives an empty array, so a config that does not exist yet still
// compares equal before and after a cancelled dialog.
QByteArray configBytes()
{
    QFile f(configPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A key that was never written comes back as an invalid QVariant, which tells "not stored" apart
// from "stored with its default".
QVariant inFile(const QString& key) { return QSettings(configPath(), QSettings::IniFormat).value(key); }

// The dialog's own height includes a shadow margin above and below; taking both off leaves the
// numbers the tests expect.
int contentHeight(QWidget& dlg) { return dlg.height() - 2 * TitleDlg::shadowWidth; }

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

} // namespace

// A first start: cylinder of 1.0 mm, 3.0 mm deep, unrestricted; the frustum
// adds its bottom row and grows the dialog, the cuboid renames the size.
SCENE_TEST(MakeHoleOptDlg, FirstStartAndShapes)
{
    MakeHoleOptDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Hole Options");
    // isVisible() is true only when the parents are shown too, so without this show the checks for
    // hidden widgets would pass whatever the shape.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.shapeBox()->currentText(), "Cylindrical");
    EXPECT_EQ(dlg.sizeLabel()->text(), "Hole Diameter");
    EXPECT_EQ(dlg.sizeBox()->text(), "1.0mm");
    EXPECT_FALSE(dlg.bottomBox()->isVisible());
    EXPECT_FALSE(dlg.bottomLabel()->isVisible());
    EXPECT_EQ(dlg.depthBox()->text(), "3.0mm");
    EXPECT_EQ(dlg.directionBox()->currentText(), "Unrestricted");
    EXPECT_EQ(contentHeight(dlg), 244);
    const QStringList directions = {"Unrestricted", "Vertical", "Horizontal", "X-Axis", "Y-Axis"};
    for (int i = 0; i < directions.size(); ++i) {
        EXPECT_EQ(dlg.directionBox()->itemText(i), directions[i]);
        // The item data equals the row, so the row picked in the box and the number stored for it
        // agree.
        EXPECT_EQ(dlg.directionBox()->itemData(i).toInt(), i);
    }

    struct Case {
        const char* shape;
        const char* sizeLabel;
        bool bottom;
        int height;
    };
    // The frustum comes first so that the two shapes after it also prove the shrink: 244 grows by
    // 38 to 282 and has to return to 244.
    for (const Case c : {Case{"Frustum", "Hole Diameter", true, 282}, Case{"Cuboid", "Hole Size", false, 244},
                         Case{"Cylindrical", "Hole Diameter", false, 244}}) {
        dlg.shapeBox()->setCurrentIndex(dlg.shapeBox()->findText(c.shape));
        EXPECT_EQ(dlg.sizeLabel()->text(), c.sizeLabel) << c.shape;
        EXPECT_EQ(dlg.bottomBox()->isVisible(), c.bottom) << c.shape;
        EXPECT_EQ(dlg.bottomLabel()->isVisible(), c.bottom) << c.shape;
        EXPECT_EQ(contentHeight(dlg), c.height) << c.shape;
    }
    {
        FontSizeScope large(FontSizeLarge);
        // The loop ended on the cylinder, so this is a real change of index; setting the current
        // index again would emit no change signal. The frustum gives 0.7 * 28 * 6 = 117.6, plus
        // 282 is 399.6, cut to 399.
        dlg.shapeBox()->setCurrentIndex(2);
        // (1.7 - 1) * 28 * 6 + 282, in single precision.
        EXPECT_EQ(contentHeight(dlg), int((1.7f - 1) * 28 * 6 + 282));
        EXPECT_EQ(dlg.sizeBox()->minimumWidth(), int(120 * 1.7f));
    }

    // Limits and steps.
    struct Limit {
        QDoubleSpinBox* box;
        double min, max, step;
    };
    for (const Limit l : {Limit{dlg.sizeBox(), 0.1, 10.0, 0.5}, Limit{dlg.bottomBox(), 0.1, 10.0, 0.5},
                          Limit{dlg.depthBox(), 1.0, 200.0, 1.0}}) {
        EXPECT_EQ(l.box->minimum(), l.min);
        EXPECT_EQ(l.box->maximum(), l.max);
        EXPECT_EQ(l.box->singleStep(), l.step);
        EXPECT_EQ(l.box->decimals(), 1);
    }
}

// Cancel keeps the edits in the widgets but not in the settings; Reset
// reloads the stored values; OK stores all five keys.
SCENE_TEST(MakeHoleOptDlg, CancelResetAndOk)
{
    MakeHoleOptDlg dlg;
    // The bottom size is left alone on purpose of the later check: the 1.3 found in the file is
    // the value the dialog loaded. The widget argument is unused, which lets the second answer
    // pass nullptr.
    auto edit = [&](QWidget*) {
        dlg.shapeBox()->setCurrentIndex(1);
        dlg.sizeBox()->setValue(2.5);
        dlg.depthBox()->setValue(7.0);
        dlg.directionBox()->setCurrentIndex(3);
    };
    {
        // The answer has to exist before exec(), which does not return until the callback has
        // closed the dialog.
        ModalAnswer answer([&](QWidget* w) {
            edit(w);
            click(dlg.cancelButton());
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    }
    EXPECT_EQ(cfg().makeHole.holeShape, 0);
    EXPECT_EQ(cfg().makeHole.holeSize, 1.0);
    // Checks that the key is absent, since a default written by Cancel would not show in the value
    // alone.
    EXPECT_FALSE(inFile("makeHole/holeSize").isValid());
    {
        // The same dialog object runs again, so its widgets still hold what was typed before
        // Cancel.
        ModalAnswer answer([&](QWidget*) {
            EXPECT_EQ(dlg.shapeBox()->currentIndex(), 1) << "the edits stay after Cancel";
            EXPECT_EQ(dlg.sizeBox()->value(), 2.5);
            click(dlg.resetButton());
            EXPECT_EQ(dlg.shapeBox()->currentIndex(), 0);
            EXPECT_EQ(dlg.sizeBox()->value(), 1.0);
            EXPECT_EQ(dlg.depthBox()->value(), 3.0);
            EXPECT_EQ(dlg.directionBox()->currentIndex(), 0);
            EXPECT_EQ(dlg.sizeLabel()->text(), "Hole Diameter");
            // Reset has just put the stored values back, so the edits are made again to give OK
            // something different to save.
            edit(nullptr);
            click(dlg.okButton());
        });
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    }
    EXPECT_EQ(cfg().makeHole.holeShape, 1);
    EXPECT_EQ(cfg().makeHole.holeDirection, 3);
    QSettings file(configPath(), QSettings::IniFormat);
    file.beginGroup("makeHole");
    EXPECT_EQ(file.value("holeShape").toInt(), 1);
    EXPECT_EQ(file.value("holeSize").toDouble(), 2.5);
    EXPECT_EQ(file.value("holeBottomSize").toDouble(), 1.3) << "also when the shape is no frustum";
    EXPECT_EQ(file.value("holeDepth").toDouble(), 7.0);
    EXPECT_EQ(file.value("holeDirection").toInt(), 3);
}

TEST_F(UiTest, FontModelOptDlg)
{
    FontModelOptDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Label Options");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.contentEdit()->text(), "Quillmarsh");
    EXPECT_EQ(dlg.sizeBox()->text(), "3.0mm");
    EXPECT_EQ(dlg.depthBox()->text(), "0.5mm");
    EXPECT_EQ(dlg.sizeBox()->minimum(), 0.1);
    EXPECT_EQ(dlg.sizeBox()->maximum(), 10.0);
    EXPECT_EQ(dlg.depthBox()->minimum(), 0.1);
    EXPECT_EQ(dlg.depthBox()->maximum(), 5.0);
    EXPECT_EQ(dlg.depthBox()->singleStep(), 0.5);
    EXPECT_EQ(contentHeight(dlg), 212);
    EXPECT_EQ(dlg.minimumWidth(), 250 + 2 * TitleDlg::shadowWidth);
    dlg.hide();

    // A 31st character is refused.
    dlg.contentEdit()->clear();
    // These letters are typed into the hidden dialog and never confirmed. The first case below
    // therefore also proves that showing it replaces leftover text with the stored label.
    QTest::keyClicks(dlg.contentEdit(), QString(31, 'a'));
    EXPECT_EQ(dlg.contentEdit()->text(), QString(30, 'a'));

    struct Case {
        const char* name;
        QString typed;
        std::function<void()> close;
        bool ok;
        QString stored;
    };
    // The order matters: the three refused cases expect the first label to be still stored, and
    // the OK cases then replace it. Trimming takes the outer blanks only, so the two blanks inside
    // "upper  left 3" survive.
    const std::vector<Case> cases = {
        {"Cancel", "changed", [&] { click(dlg.cancelButton()); }, false, "Quillmarsh"},
        {"close button", "changed", [&] { click(dlg.titleBar()->closeButton()); }, false, "Quillmarsh"},
        {"Escape", "changed", [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }, false, "Quillmarsh"},
        {"OK trims", "  upper  left 3 ", [&] { click(dlg.okButton()); }, true, "upper  left 3"},
        {"OK blank", "   ", [&] { click(dlg.okButton()); }, true, ""},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because an accepted case changes both the file and the stored
        // label that the next one starts from.
        const QByteArray before = configBytes();
        const QString storedBefore = cfg().fontModel.content;
        ModalAnswer answer([&](QWidget*) {
            EXPECT_EQ(dlg.contentEdit()->text(), storedBefore) << c.name << ": every show reloads";
            dlg.contentEdit()->setText(c.typed);
            dlg.sizeBox()->setValue(4.5);
            dlg.depthBox()->setValue(1.5);
            c.close();
        });
        EXPECT_EQ(dlg.exec(), c.ok ? QDialog::Accepted : QDialog::Rejected) << c.name;
        EXPECT_EQ(answer.count(), 1) << c.name;
        if (!c.ok) {
            // Comparing the whole file also catches a stray write of the two sizes, which a
            // refused case does not check one by one.
            EXPECT_EQ(configBytes(), before) << c.name;
            EXPECT_EQ(cfg().fontModel.content, storedBefore) << c.name;
            continue;
        }
        EXPECT_EQ(cfg().fontModel.content, c.stored) << c.name;
        // 4.5 and 1.5 are exact in binary, so comparing floats for equality is sound here and
        // after the trip through the file.
        EXPECT_EQ(cfg().fontModel.fontHeight, 4.5f) << c.name;
        EXPECT_EQ(inFile("fontModel/content").toString(), c.stored) << c.name;
        EXPECT_EQ(inFile("fontModel/fontHeight").toFloat(), 4.5f) << c.name;
        EXPECT_EQ(inFile("fontModel/reliefHeight").toFloat(), 1.5f) << c.name;
    }
}

TEST_F(UiTest, DentalBaseOptDlg)
{
    DentalBaseOptDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Dental Base Option");
    const QStringList holes = {"Auto Detected", "Top", "Bottom"};
    for (int i = 0; i < holes.size(); ++i)
        EXPECT_EQ(dlg.holeBox()->itemText(i), holes[i]);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.heightBox()->value(), 10.0);
    EXPECT_EQ(dlg.heightBox()->minimum(), 1.0);
    EXPECT_EQ(dlg.heightBox()->maximum(), 50.0);
    EXPECT_EQ(dlg.heightBox()->singleStep(), 1.0);
    EXPECT_EQ(dlg.heightBox()->text(), "10.0");
    EXPECT_EQ(dlg.holeBox()->currentText(), "Auto Detected");
    EXPECT_TRUE(dlg.smoothBox()->isChecked());
    EXPECT_EQ(contentHeight(dlg), 208);
    dlg.hide();

    // Cancel stores nothing and the next show forgets the edit.
    const QByteArray before = configBytes();
    // The returned callback runs after this lambda has returned, so it copies the button pointer;
    // a reference to the parameter would dangle by then.
    auto editThen = [&](QPushButton* button) {
        return [&dlg, button](QWidget*) {
            dlg.heightBox()->setValue(22.0);
            dlg.holeBox()->setCurrentIndex(2);
            dlg.smoothBox()->setChecked(false);
            click(button);
        };
    };
    {
        ModalAnswer answer(editThen(dlg.cancelButton()));
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    }
    EXPECT_EQ(configBytes(), before);
    EXPECT_EQ(cfg().dentalBase.height, 10.0);
    {
        ModalAnswer answer([&](QWidget*) {
            EXPECT_EQ(dlg.heightBox()->value(), 10.0);
            EXPECT_EQ(dlg.holeBox()->currentIndex(), 0);
            EXPECT_TRUE(dlg.smoothBox()->isChecked());
            // The callback is built and called on the spot, once the reloaded values have been
            // checked; it ignores its widget argument.
            editThen(dlg.okButton())(nullptr);
        });
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    }
    EXPECT_EQ(cfg().dentalBase.height, 22.0);
    // Row 2, "Bottom", is checked in memory only; the restart tests below show that it does not
    // outlive the process.
    EXPECT_EQ(cfg().dentalBase.direction, 2);
    EXPECT_FALSE(cfg().dentalBase.smooth);
    EXPECT_EQ(inFile("dentalBase/height").toDouble(), 22.0);
    EXPECT_EQ(inFile("dentalBase/smooth").toBool(), false);
}

// The opening's position lasts for the run; height and smoothing persist.
CHILD_TEST(DentalBaseOptRestartChild, ChooseTop)
{
    DentalBaseOptDlg dlg;
    ModalAnswer answer([&](QWidget*) {
        dlg.heightBox()->setValue(15.0);
        dlg.holeBox()->setCurrentIndex(1);
        dlg.smoothBox()->setChecked(false);
        click(dlg.okButton());
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    // Proves that the choice did reach the settings, so its absence in the next process comes from
    // the restart and not from a failed OK.
    EXPECT_EQ(cfg().dentalBase.direction, 1);
}

CHILD_TEST(DentalBaseOptRestartChild, AfterRestart)
{
    // Relies on the home directory left by ChooseTop. The stored 15.0 and the cleared smoothing
    // differ from the defaults 10.0 and checked, so finding them shows that the file was read.
    DentalBaseOptDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.holeBox()->currentText(), "Auto Detected");
    EXPECT_EQ(dlg.heightBox()->value(), 15.0);
    EXPECT_FALSE(dlg.smoothBox()->isChecked());
}

TEST(DentalBaseOptDlg, HolePositionIsForgottenAtRestart)
{
    StartupChild first;
    ASSERT_TRUE(first.run("DentalBaseOptRestartChild.ChooseTop"));
    StartupChild next;
    // Both children must share one home, or the second would start from defaults and miss the
    // saved height.
    next.setEnv("HOME", first.home());
    EXPECT_TRUE(next.run("DentalBaseOptRestartChild.AfterRestart"));
}
