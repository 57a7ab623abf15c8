/*
 * Drives the printer-type dialog through real clicks and checks what each way of closing it does
 * to the UI state, the configuration object, the settings file and the scene's base frame. The
 * first test shows one dialog three times, so each step starts from the model the step before left
 * behind. The second builds a new dialog for each font size and checks its note text and minimum
 * width.
 */
#include "dialogs/MSelectDlg.h"

#include "SceneChild.h"
#include "SettingsFile.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"

#include "graph/BaseFrame.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QSignalSpy>
#include <QTest>

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

} // namespace

// The stored model is preselected; OK on it changes and writes nothing.
// Another model moves the platform and is stored before the dialog closes.
SCENE_TEST(MSelectDlg, Choice)
{
    scenetest::gm();
    cfg().machineId = MachineBriskoS;
    MSelectDlg dlg;
    EXPECT_EQ(dlg.machineCmb()->currentData().toInt(), int(MachineBriskoS));
    EXPECT_EQ(dlg.machineCmb()->count(), Singleton<DataMgr>::instance()->machines().size());
    EXPECT_FALSE(dlg.okButton()->isHidden());
    EXPECT_TRUE(dlg.cancelButton()->isHidden());
    EXPECT_TRUE(dlg.defaultButton()->isHidden());
    EXPECT_EQ(dlg.windowTitle(), "Printer Type");
    EXPECT_EQ(dlg.machineLabel()->text(), "Printer Type:");

    uiState().setMachineId(MachineBrisko, nullptr);
    cfg().machineId = MachineBrisko;
    dlg.machineCmb()->setCurrentIndex(dlg.machineCmb()->findData(int(MachineBrisko)));
    // Created after the switch to MachineBrisko above, so that set-up change is not counted and
    // the later totals come from the dialog alone.
    QSignalSpy machines(&uiState(), &UiStateMgr::machineIdChanged);
    cfg().loadFileDir = "/marker"; // only a write of the history group stores it
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(machines.count(), 0);
    EXPECT_NE(settingsFile().value("history/loadFileDir").toString(), "/marker");

    dlg.show();
    dlg.machineCmb()->setCurrentIndex(dlg.machineCmb()->findData(int(MachinePalvane89)));
    bool storedBeforeClose = false;
    // The file is read inside the slot, while the dialog is finishing; a read after the click
    // could not tell whether the write came before or after the close.
    QObject::connect(&dlg, &QDialog::finished, [&] {
        storedBeforeClose = settingsFile().value("history/machineId").toInt() == int(MachinePalvane89);
    });
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_TRUE(storedBeforeClose);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The count runs on from the first OK, which added 0. It is an ASSERT because the next line
    // indexes the first entry.
    ASSERT_EQ(machines.count(), 1);
    EXPECT_EQ(machines[0][2].value<QObject*>(), &dlg);
    EXPECT_EQ(uiState().machineId(), MachinePalvane89);
    const graph::BaseFrame* frame = graph::Singleton<graph::Scene>::instance()->getBaseFrame();
    const DatMachine& m = DataMgr::machine(MachinePalvane89);
    EXPECT_EQ(frame->getFrameSize().x, m.frameSize[0]);
    EXPECT_EQ(frame->getFrameSize().y, m.frameSize[1]);

    // The close button rejects and changes nothing.
    dlg.show();
    dlg.machineCmb()->setCurrentIndex(dlg.machineCmb()->findData(int(MachineBrisko)));
    dlg.reject();
    EXPECT_EQ(uiState().machineId(), MachinePalvane89);
}

// The note's line height and the least width follow the font size.
TEST_F(UiTest, MSelectDlgFontSizes)
{
    const struct {
        FontSize font;
        int lineHeight;
        int minWidth;
    } cases[] = {{FontSizeSmall, 18, 400}, {FontSizeMedium, 22, 600}, {FontSizeLarge, 31, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        FontSizeScope font(c.font);
        cfg().fontSize = c.font;
        MSelectDlg dlg;
        EXPECT_TRUE(dlg.noteLabel()->text().startsWith(QString("<style>p{line-height:%1px}</style><p>").arg(c.lineHeight)));
        EXPECT_TRUE(dlg.noteLabel()->text().contains("Please select the printer type first."));
        EXPECT_TRUE(dlg.noteLabel()->wordWrap());
        EXPECT_EQ(dlg.minimumWidth(), c.minWidth);
    }
    // The loop leaves FontSizeLarge in the shared configuration object, which outlives this test.
    cfg().fontSize = 0;
}
