/*
 * Follows the overhang angle through the dialog's spin box, the configuration object, the settings
 * file and the scene. Building the dialog hands the stored angle to the scene; after that a new
 * angle gets there through OK. The tests press real keys and buttons, and count sceneUpdated
 * signals to tell a real change from a repeated value. They expect to start from 45 degrees.
 */
#include "dialogs/OverhangPrefDlg.h"

#include "ModalAnswer.h"
#include "QtPrinters.h"
#include "SceneChild.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Utils.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

using namespace scenetest;

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }
float sceneAngle() { return graph::Singleton<graph::Scene>::instance()->steepAngle(); }

QSettings* fileSettings()
{
    // One settings object serves the whole process, with its path fixed at the first call. It
    // caches what it has read, so sync() is needed on every call to pick up writes made through
    // other settings objects.
    static QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    file.sync();
    return &file;
}
QString inFile(const char* key) { return fileSettings()->value(key).toString(); }

} // namespace

SCENE_TEST(OverhangPrefDlg, Controls)
{
    OverhangPrefDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Set Overhang Threshold");
    EXPECT_EQ(dlg.thresholdLabel()->text(), "Overhang Threshold");
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
    QDoubleSpinBox* box = dlg.thresholdBox();
    EXPECT_EQ(box->decimals(), 0);
    EXPECT_EQ(box->minimum(), 15);
    EXPECT_EQ(box->maximum(), 60);
    EXPECT_EQ(box->singleStep(), 5);
    EXPECT_EQ(box->suffix(), QString::fromUtf8("°"));
    EXPECT_EQ(dlg.mainLayout()->contentsMargins(), QMargins(20, 16, 20, 16));

    struct Case {
        FontSize size;
        int w, h, box;
    };
    // The same dialog goes through all three sizes, so it has to resize itself after a font change
    // and not just when it is built.
    for (const Case c : {Case{FontSizeSmall, 250, 132, 120}, Case{FontSizeMedium, 325, 157, 156},
                         Case{FontSizeLarge, 425, 190, 204}}) {
        FontSizeScope scope(c.size);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // The table gives sizes without the shadow, which adds its width on both sides: the small
        // height is 132 plus twice shadowWidth.
        EXPECT_EQ(dlg.height(), c.h + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(dlg.minimumWidth(), c.w + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(box->width(), c.box) << c.size;
        EXPECT_GE(dlg.thresholdLabel()->width(), dlg.thresholdLabel()->minimumSizeHint().width()) << "label cut short";
        dlg.hide();
    }

    // Steps of 5 within 15 and 60, shown without decimals.
    dlg.show();
    box->setFocus();
    EXPECT_EQ(box->text(), QString::fromUtf8("45°"));
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), QString::fromUtf8("50°"));
    // Four more steps from 50 would give 70, but the box stops at 60. The twelve steps down would
    // then reach 0 and stop at 15.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->value(), 60);
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->value(), 15);
}

// The stored threshold reaches the scene when the dialog is built, before
// anyone opens it.
SCENE_TEST(OverhangPrefDlg, StoredThresholdReachesTheSceneAtOnce)
{
    gm();
    ASSERT_EQ(sceneAngle(), 45.0f);
    // Has to be set before the dialog is built, because the constructor is what passes the value
    // on.
    cfg().overhangThresh = 30.0f;
    QSignalSpy updates(&gm(), &GraphMgr::sceneUpdated);
    OverhangPrefDlg dlg;
    EXPECT_EQ(sceneAngle(), 30.0f);
    EXPECT_EQ(updates.count(), 1);
    OverhangPrefDlg again;
    EXPECT_EQ(updates.count(), 1) << "the same angle changes nothing";
}

// OK hands the value to the scene, stores it and writes the whole general
// group, also for an unchanged value, which leaves the scene untouched.
// Cancel and the close button store nothing.
SCENE_TEST(OverhangPrefDlg, OkStoresAndCancelDoesNot)
{
    OverhangPrefDlg dlg;
    ASSERT_EQ(sceneAngle(), 45.0f);
    QSignalSpy updates(&gm(), &GraphMgr::sceneUpdated);
    struct Case {
        const char* name;
        int steps; // key presses up (negative: down)
        std::function<void(OverhangPrefDlg&)> close;
        bool ok;
        float after;
    };
    auto ok = [](OverhangPrefDlg& d) { QTest::mouseClick(d.okButton(), Qt::LeftButton); };
    auto cancel = [](OverhangPrefDlg& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); };
    auto closeButton = [](OverhangPrefDlg& d) { QTest::mouseClick(d.titleBar()->closeButton(), Qt::LeftButton); };
    // The cases share one dialog and run in order, each starting from the angle the last one
    // stored. Two steps up from 45 give 55, and seven down from there give 20. Reordering them
    // changes the expected values.
    const std::vector<Case> cases = {
        {"OK unchanged", 0, ok, true, 45.0f},   {"Cancel", 2, cancel, false, 45.0f},
        {"close button", -2, closeButton, false, 45.0f}, {"OK at 55", 2, ok, true, 55.0f},
        {"OK at 20", -7, ok, true, 20.0f},
    };
    for (const Case& c : cases) {
        const float before = cfg().overhangThresh;
        // A change made elsewhere and not yet written: it reaches the file
        // only when the whole group is written.
        cfg().repairHints = !cfg().repairHints;
        // Read after the flip in memory but before the dialog runs, so it is the old value, which
        // a rejected dialog must leave in place.
        const QString hintsBefore = inFile("general_/repairHints");
        updates.clear();
        ModalAnswer answer([&](QWidget*) {
            // Each opening must show the stored angle again: after Cancel has dropped 55, the next
            // case finds 45 in the box.
            EXPECT_EQ(dlg.thresholdBox()->value(), before) << c.name;
            dlg.thresholdBox()->setFocus();
            for (int i = 0; i < std::abs(c.steps); ++i)
                QTest::keyClick(dlg.thresholdBox(), c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
            c.close(dlg);
        });
        EXPECT_EQ(dlg.exec(), c.ok ? QDialog::Accepted : QDialog::Rejected) << c.name;
        EXPECT_EQ(answer.count(), 1) << c.name;
        EXPECT_EQ(cfg().overhangThresh, c.after) << c.name;
        EXPECT_EQ(sceneAngle(), c.after) << c.name;
        EXPECT_EQ(updates.count(), c.after != before ? 1 : 0) << c.name;
        if (c.ok) {
            EXPECT_EQ(inFile("general_/overhangThresh").toFloat(), c.after) << c.name;
            EXPECT_EQ(inFile("general_/repairHints"), cfg().repairHints ? "true" : "false") << c.name;
        } else {
            EXPECT_EQ(inFile("general_/repairHints"), hintsBefore) << c.name;
        }
        // Brings the file level with memory for the next case. Without it, a flip left unwritten
        // by Cancel would be undone by the next flip, and memory would match the file before OK
        // wrote anything.
        ConfigMgr::syncGeneral();
    }
}
