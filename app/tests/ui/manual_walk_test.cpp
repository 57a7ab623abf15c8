// The road from the sample models to the print, walked through the whole
// program as the user manual tells it: every panel and dialog the manual
// shows is opened with the mouse and closed again (with Escape or its
// Cancel), and each leaves the scene as it was or as its chapter says. With
// SV_SHOT_DIR set, each stop is pictured for the manual.

#include "ModalAnswer.h"
#include "WalkKit.h"

#include "back/ConfigMgr.h"
#include "back/UiStateMgr.h"
#include "dialogs/FileItemWgt.h"
#include "dialogs/FileListDlg.h"
#include "kit/TitleBar.h"
#include "print/PrintingDlg.h"
#include "workspace/LayoutWgt.h"
#include "workspace/OverlayMenu.h"
#include "workspace/PositionWgt.h"
#include "workspace/StatusBar.h"
#include "workspace/SupportWgt.h"
#include "workspace/ToolWgt.h"

#include <QAbstractButton>

using namespace programtest;

namespace {

QString sample(const char* name) { return QStringLiteral(SV_BIN_DIR "/example/") + name; }

// A click once the button takes one: the buttons come back on only when
// the window hears that the last task has stopped.
void click(QAbstractButton* b)
{
    ASSERT_TRUE(walk::waitFor([&] { return b->isEnabled() && b->isVisible(); })) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
GraphMgr& scene() { return *Singleton<GraphMgr>::instance(); }

// Picks the model of that name by a click on its row of the model list.
::testing::AssertionResult pickInList(MainWindow& w, const QString& name)
{
    auto* list = w.findChild<FileListDlg*>();
    if (!list || !list->isVisible())
        return ::testing::AssertionFailure() << "the model list is not open";
    for (FileItemWgt* row : list->rows()) {
        if (row->fileName() != name)
            continue;
        if (!row->isSelected())
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        if (!walk::waitFor([&] { return row->isSelected(); }))
            return ::testing::AssertionFailure() << "the row did not pick its model";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no row " << name.toStdString();
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, ManualRoad)
{
    ProgramRun run;
    run.args = QStringList{sample("full-arch.stl"), sample("die-36.stl"), sample("crown-36.stl")};
    // Leaving the support editing, the supports stay unsaved in the scene.
    run.answer = [](MsgDlg& box) {
        if (box.text().startsWith("Save supports"))
            return 1;
        return box.buttonTexts().size() == 3 ? 1 : 2;
    };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 3 && idle(); }));
        OverlayMenu& menu = *w.overlay();
        walk::shotOfWindow(&w, "models-loaded");

        // The model list, and a model picked in it.
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(40)));
        ASSERT_TRUE(pickInList(w, "crown-36.stl"));
        EXPECT_EQ(scene().getPickedModelCnt(), 1);
        walk::shotOfWindow(&w, "model-list");
        auto* list = w.findChild<FileListDlg*>();
        click(list->titleBar()->closeButton());
        ASSERT_TRUE(walk::waitFor([&] { return !list->isVisible(); }));

        // Position, Layout and Tool: each button opens its panel beside it,
        // a second click closes it.
        const struct {
            ImgLabelBtn* button;
            QWidget* panel;
            const char* shot;
        } panels[] = {
            {menu.positionBtn(), menu.positionWgt(), "position-panel"},
            {menu.layoutBtn(), menu.layoutWgt(), "layout-panel"},
            {menu.toolBtn(), menu.toolWgt(), "tool-panel"},
        };
        for (const auto& p : panels) {
            SCOPED_TRACE(p.shot);
            click(p.button->button());
            ASSERT_TRUE(walk::waitFor([&] { return p.panel->isVisible(); }));
            walk::shotOfWindow(&w, p.shot);
            click(p.button->button());
            ASSERT_TRUE(walk::waitFor([&] { return !p.panel->isVisible(); }));
        }

        // Layout All arranges the models.
        click(menu.layoutBtn()->button());
        ASSERT_TRUE(walk::waitFor([&] { return menu.layoutWgt()->isVisible(); }));
        click(menu.layoutWgt()->layoutButton());
        ASSERT_TRUE(walk::waitFor(idle));
        if (menu.layoutWgt()->isVisible())
            click(menu.layoutBtn()->button());
        walk::shotOfWindow(&w, "layout-done");

        // The plane cut shows its plane, Cancel leaves the models whole.
        click(menu.toolBtn()->button());
        ASSERT_TRUE(walk::waitFor([&] { return menu.toolWgt()->isVisible(); }));
        click(menu.toolWgt()->cutToggle());
        ASSERT_TRUE(walk::waitFor([&] { return menu.toolWgt()->cancelButton()->isVisible(); }));
        walk::shotOfWindow(&w, "plane-cut");
        click(menu.toolWgt()->cancelButton());
        EXPECT_EQ(modelCount(), 3);
        if (menu.toolWgt()->isVisible())
            click(menu.toolBtn()->button());

        // Drain holes: their mode with its options.
        ASSERT_TRUE(walk::choose(w, w.editMenu(), w.action(53)));
        ASSERT_TRUE(walk::waitFor([] { return ui().uiMode() == UiModeHoles; }));
        walk::shotOfWindow(&w, "hole-mode");
        {
            ModalAnswer options([&](QWidget* dlg) {
                walk::shotOf(dlg, "hole-options");
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
            click(menu.optionBtn()->button());
            EXPECT_TRUE(walk::waitFor([&] { return options.count() == 1; }));
        }
        click(menu.backBtn()->button());
        ASSERT_TRUE(walk::waitFor([] { return ui().uiMode() == UiModeModels && idle(); }));

        // The dental base's options for the arch.
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(40)));
        ASSERT_TRUE(pickInList(w, "full-arch.stl"));
        click(list->titleBar()->closeButton());
        {
            ModalAnswer options([&](QWidget* dlg) {
                walk::shotOf(dlg, "base-options");
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
            ASSERT_TRUE(walk::choose(w, w.editMenu(), w.action(66)));
            EXPECT_TRUE(walk::waitFor([&] { return options.count() == 1; }));
        }

        // Supports: the panel, generated supports, the expert panel, then
        // support editing.
        click(menu.supportBtn()->button());
        ASSERT_TRUE(walk::waitFor([&] { return menu.supportWgt()->isVisible(); }));
        walk::shotOfWindow(&w, "support-panel");
        click(menu.supportWgt()->generateBtn());
        ASSERT_TRUE(walk::waitFor([] { return idle() && scene().getModelSupportCnt() > 0; }));
        walk::shotOfWindow(&w, "supports");
        click(menu.supportWgt()->expertBtn());
        ASSERT_TRUE(walk::waitFor([&] { return menu.supportExpertWgt()->isVisible(); }));
        walk::shotOfWindow(&w, "support-expert");
        click(menu.supportWgt()->expertBtn());
        click(menu.supportWgt()->editBtn());
        ASSERT_TRUE(walk::waitFor([] { return ui().uiMode() == UiModeSupports && idle(); }));
        walk::shotOfWindow(&w, "support-editing");
        // The panel's Back (the Edit button's other face) ends the editing.
        click(menu.supportWgt()->editBtn());
        ASSERT_TRUE(walk::waitFor([] { return ui().uiMode() == UiModeModels && idle(); }));

        // Print Setting, from the printer's name in the status bar.
        StatusBar* status = menu.statusBar();
        {
            ModalAnswer settings([&](QWidget* dlg) {
                walk::shotOf(dlg, "print-settings");
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
            click(status->sliceInfoBtn());
            EXPECT_TRUE(walk::waitFor([&] { return settings.count() == 1; }));
        }

        // Preferences.
        {
            ModalAnswer prefs([&](QWidget* dlg) {
                walk::shotOf(dlg, "preferences");
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
            ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(18)));
            EXPECT_TRUE(walk::waitFor([&] { return prefs.count() == 1; }));
        }

        // The printing dialog (a printer typed by address: no scan of the
        // network), then Preview, which slices and shows the layers.
        Singleton<ConfigMgr>::instance()->connectMode = 1;
        {
            ModalAnswer printing([&](QWidget* dlg) {
                auto* d = qobject_cast<PrintingDlg*>(dlg);
                ASSERT_NE(d, nullptr);
                walk::shotOf(d, "printing-dialog");
                click(d->previewBtn());
            });
            // The dialog opens once the click has been handled.
            click(menu.printBtn()->button());
            EXPECT_TRUE(walk::waitFor([&] { return printing.count() == 1; }));
        }
        ASSERT_TRUE(walk::waitFor([] { return idle() && ui().uiMode() == UiModeSlicePreview; }, walk::kSliceMs));
        walk::shotOfWindow(&w, "preview");
        EXPECT_EQ(run.boxes, (QStringList{"Information|Supports added.", "Information|Save supports to model? "}));
        EXPECT_GT(scene().getModelSupportCnt(), 0);
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(ManualWalk, FromSamplesToPreview)
{
    StartupChild child;
    EXPECT_TRUE(walk::run(child, "ProgramChild.ManualRoad"));
}
