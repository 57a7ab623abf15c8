#include "print/PrintSettingDlg.h"

#include "SettingsFile.h"
#include "FixtureLanguage.h"
#include "MsgAnswers.h"
#include "PrintSettingTest.h"
#include "FlowTest.h"
#include "SceneChild.h"

#include "back/PathMgr.h"
#include "back/TextMgr.h"
#include "back/Utils.h"
#include "flows/SliceDlgAid.h"

#include <QSettings>
#include <QSignalSpy>
#include <QToolTip>

using namespace pstest;

namespace {

// The content size the dialog was given.
QSize contentSize(PrintSettingDlg& dlg)
{
    return {dlg.minimumWidth() - 2 * TitleDlg::shadowWidth, dlg.height() - 2 * TitleDlg::shadowWidth};
}


} // namespace

// Which rows each printer shows, and the content size by rows, font size
// and expert mode; every opening collapses expert mode.
TEST_F(UiTest, PrintSettingRowsAndSizes)
{
    clearProfiles();
    const struct {
        int machine;
        FontSize font;
        bool expert;
        bool speed, light;
        QSize size;
    } cases[] = {
        {MachinePalvane89, FontSizeSmall, false, false, false, {320, 306}},
        {MachineBrisko, FontSizeSmall, false, false, true, {320, 342}},
        {MachineBrisko, FontSizeMedium, false, false, true, {416, 409}},
        {MachineBrisko, FontSizeLarge, false, false, true, {544, 498}},
        {MachineBrisko, FontSizeSmall, true, false, true, {320, 554}},
        {MachineBriskoS, FontSizeSmall, false, true, false, {320, 342}},
        {MachinePalvane89, FontSizeMedium, false, false, false, {416, 306 + 7 * 28 * 3 / 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        SCOPED_TRACE(c.font);
        FontSizeScope font(c.font);
        PrintSettingDlg dlg;
        dlg.show();
        selectMachine(dlg, c.machine);
        if (c.expert)
            dlg.expertButton()->setChecked(true);
        EXPECT_EQ(dlg.speedRowShown(), c.speed);
        EXPECT_EQ(dlg.lightRowShown(), c.light);
        EXPECT_EQ(dlg.expertTabs()->isVisible(), c.expert);
        EXPECT_EQ(contentSize(dlg), c.size);
        dlg.hide();
        dlg.show();
        EXPECT_FALSE(dlg.expertButton()->isChecked());
        EXPECT_FALSE(dlg.expertTabs()->isVisible());
    }
}

// Profiles first by name with " *", then the built-ins translated; the
// custom material shows the thickness field instead of the layer list.
TEST_F(UiTest, PrintSettingLists)
{
    clearProfiles();
    ASSERT_TRUE(addProfile(MachineBrisko, "beta"));
    ASSERT_TRUE(addProfile(MachineBrisko, "Alpha", 0.1f));
    ASSERT_TRUE(addProfile(MachineBriskoS, "Other"));
    useLanguage(fixtureLanguage);
    PrintSettingDlg dlg;
    selectMachine(dlg, MachineBriskoS);
    selectMachine(dlg, MachineBrisko);
    const QStringList texts = entryTexts(dlg.materialCmb());
    const QVector<DatDLPSln>& builtIns = DataMgr::machine(MachineBrisko).solution.dlpSlns;
    ASSERT_EQ(texts.size(), 2 + builtIns.size());
    EXPECT_EQ(texts.mid(0, 2), (QStringList{"Alpha *", "beta *"}));
    EXPECT_EQ(dlg.materialCmb()->itemData(0).toList(), (QVariantList{-1, "Alpha"}));
    EXPECT_EQ(texts.last(), "[Résine personnalisée]");
    EXPECT_EQ(dlg.materialCmb()->itemData(texts.size() - 1).toList(), (QVariantList{-2, "[Custom Material]"}));
    useLanguage("en_US");

    selectMaterial(dlg, 1001, "Standard Grey");
    EXPECT_TRUE(dlg.layerListShown());
    const int i50 = dlg.layerCmb()->findText("50μm");
    ASSERT_GE(i50, 0);
    EXPECT_EQ(dlg.layerCmb()->itemData(i50).toFloat(), 0.05f);
    EXPECT_TRUE(dlg.defaultButton()->isEnabled());
    EXPECT_FALSE(dlg.removeButton()->isEnabled());

    selectMaterial(dlg, -1, "Alpha");
    EXPECT_EQ(entryTexts(dlg.layerCmb()), QStringList{"100μm"});
    EXPECT_EQ(dlg.baseTimeBox()->value(), 3.0);
    EXPECT_FALSE(dlg.defaultButton()->isEnabled());
    EXPECT_TRUE(dlg.removeButton()->isEnabled());

    selectMaterial(dlg, -2, "[Custom Material]");
    EXPECT_FALSE(dlg.layerListShown());
    EXPECT_FALSE(dlg.customHeightBox()->isHidden());
    EXPECT_EQ(dlg.customHeightBox()->minimum(), 10);
    EXPECT_EQ(dlg.customHeightBox()->maximum(), 500);
    EXPECT_EQ(dlg.customHeightBox()->singleStep(), 5);
}

// A stored material that is gone falls back to the first entry, an index
// past the records to 0: both are stored and signalled; a sound choice is
// shown as stored and signals nothing.
TEST_F(UiTest, PrintSettingStoredChoiceFallbacks)
{
    const struct {
        const char* what;
        int material;
        QString name;
        int solution;
        int wantMaterial;
        int wantSolution;
        bool signalled;
    } cases[] = {
        {"a profile that is gone", -1, "Gone", 0, 0, 0, true},
        {"an index past the records", 1011, "Standard Beige", 7, 1011, 0, true},
        {"a sound choice", 1011, "Standard Beige", 1, 1011, 1, false},
        {"a profile of the same name as the stored resin", 1011, "Standard Beige", 1, 1011, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearProfiles();
        if (QString(c.what).startsWith("a profile of the same name"))
            ASSERT_TRUE(addProfile(MachineBrisko, c.name));
        PrintSettingDlg dlg;
        // As a removal elsewhere or an edited settings file leaves it.
        CfgSlice& s = ConfigMgr::sliceCfg(MachineBrisko);
        s.material = c.material;
        s.materialName = c.name;
        s.solution = c.solution;
        QSignalSpy changed(&dlg, &PrintSettingDlg::configChanged);
        dlg.show();
        const int want = c.wantMaterial ? c.wantMaterial : DataMgr::machine(MachineBrisko).solution.dlpSlns[0].materialId;
        EXPECT_EQ(s.material, want);
        EXPECT_EQ(dlg.selectedMaterialId(), want);
        EXPECT_EQ(s.solution, c.wantSolution);
        EXPECT_EQ(dlg.layerCmb()->currentIndex(), c.wantSolution);
        EXPECT_EQ(changed.count(), c.signalled ? 1 : 0);
        if (c.signalled) {
            EXPECT_EQ(settingsFile().value(QString("slice4/material")).toInt(), want);
        }
        dlg.hide();
    }
}

// Save As: the name warnings, case differences, a name no file can carry,
// and the new profile selected with its buttons.
TEST_F(UiTest, PrintSettingSaveAs)
{
    const QString longName = QString(81, QChar(0x4E2D)); // 243 bytes in UTF-8
    const struct {
        QString input;
        QString warning; // empty: stored
        QString stored;
    } cases[] = {
        {"   ", "Invalid material name.", ""},
        {firstBuiltInName(MachineBrisko), "A material with this name already exists.", ""},
        {"Mine", "A material with this name already exists.", ""},
        {"  mine  ", "", "mine"},
        {longName, "Invalid material name.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        clearProfiles();
        ASSERT_TRUE(addProfile(MachineBrisko, "Mine"));
        PrintSettingDlg dlg;
        selectMaterial(dlg, 1001, "Standard Grey");
        dlg.baseTimeBox()->setValue(7.5);
        MsgAnswers boxes;
        saveAs(dlg, c.input);
        if (!c.warning.isEmpty()) {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].title, "Warning");
            EXPECT_EQ(boxes.boxes()[0].text, c.warning);
            EXPECT_EQ(profileNames(MachineBrisko), QStringList{"Mine"});
            EXPECT_EQ(dlg.materialCmb()->findData(QVariantList{-1, c.input.trimmed()}) >= 0, c.input.trimmed() == "Mine");
            continue;
        }
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_EQ(profileNames(MachineBrisko), (QStringList{"Mine", c.stored}));
        EXPECT_EQ(dlg.selectedMaterialId(), -1);
        EXPECT_EQ(dlg.selectedMaterialName(), c.stored);
        EXPECT_EQ(dlg.materialCmb()->currentText(), c.stored + " *");
        EXPECT_TRUE(dlg.removeButton()->isEnabled());
        EXPECT_FALSE(dlg.defaultButton()->isEnabled());
        // The copy holds every record of the material, the shown values in the shown one.
        const auto& prefs = CustomSlnMgrDLP::sln(MachineBrisko, c.stored);
        EXPECT_EQ(prefs.size(), DataMgr::solutionDLP(MachineBrisko, 1001).size());
        EXPECT_FLOAT_EQ(prefs[dlg.layerCmb()->currentIndex()].baseTime, 7.5f);
        EXPECT_TRUE(QFile::exists(CustomSlnMgrDLP::slnFilePath(MachineBrisko, c.stored)));
        // Nothing of the choice is stored before OK.
        EXPECT_NE(ConfigMgr::sliceCfg(MachineBrisko).materialName, c.stored);
    }
}

// OK stores the choice, the height signal only for a change above 0.001;
// closing without OK stores nothing; edits of built-in values last the run,
// a profile's go to its file.
SCENE_TEST(PrintSettingDlg, OkStoresChoice)
{
    clearProfiles();
    ASSERT_TRUE(addProfile(MachineBrisko, "Mine", 0.05f, 3.0f));
    PrintSettingDlg dlg;
    QSignalSpy changed(&dlg, &PrintSettingDlg::configChanged);
    QSignalSpy heights(&uiState(), &UiStateMgr::sliceHeightChanged);
    CfgSlice& s = ConfigMgr::sliceCfg(MachineBrisko);

    dlg.show();
    selectMaterial(dlg, 1001, "Standard Grey");
    dlg.layerCmb()->setCurrentIndex(dlg.layerCmb()->findText("100μm"));
    dlg.baseTimeBox()->setValue(9.0);
    changed.clear();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(s.material, 1001);
    EXPECT_EQ(s.materialName, "Standard Grey");
    EXPECT_EQ(s.solution, 2);
    EXPECT_FLOAT_EQ(float(s.customHeight), 0.1f);
    ASSERT_EQ(heights.count(), 1);
    EXPECT_FLOAT_EQ(heights[0][0].toFloat(), 0.1f);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settingsFile().value("slice4/solution").toInt(), 2);
    EXPECT_FLOAT_EQ(ConfigMgr::solutionDLP(MachineBrisko, 1001, 2).baseTime, 9.0f);
    EXPECT_FLOAT_EQ(DataMgr::solutionDLP(MachineBrisko, 1001)[2].baseTime, 2.4f);

    // The same again: no height signal; the edit is shown again.
    dlg.show();
    EXPECT_EQ(dlg.baseTimeBox()->value(), 9.0);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(heights.count(), 1);

    // A profile's edit goes to its file.
    dlg.show();
    selectMaterial(dlg, -1, "Mine");
    dlg.baseTimeBox()->setValue(4.5);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QSettings profile(CustomSlnMgrDLP::slnFilePath(MachineBrisko, "Mine"), QSettings::IniFormat);
    EXPECT_FLOAT_EQ(profile.value("profile0/baseTime").toFloat(), 4.5f);
    EXPECT_EQ(s.material, -1);

    // The custom material stores solution 0 and its thickness.
    dlg.show();
    selectMaterial(dlg, -2, "[Custom Material]");
    dlg.customHeightBox()->setValue(35);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(s.solution, 0);
    EXPECT_FLOAT_EQ(float(s.customHeight), 0.035f);

    // Another printer without OK changes nothing; with OK the program follows.
    dlg.show();
    selectMachine(dlg, MachineBriskoS);
    dlg.reject();
    EXPECT_EQ(uiState().machineId(), MachineBrisko);
    dlg.show();
    EXPECT_EQ(dlg.selectedMachine(), MachineBrisko);
    selectMachine(dlg, MachineBriskoS);
    dlg.speedCmb()->setCurrentIndex(1);
    QSignalSpy machines(&uiState(), &UiStateMgr::machineIdChanged);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(machines.count(), 1);
    EXPECT_EQ(uiState().machineId(), MachineBriskoS);
    EXPECT_EQ(settingsFile().value("history/machineId").toInt(), int(MachineBriskoS));
    EXPECT_EQ(ConfigMgr::sliceCfg(MachineBriskoS).printSpeedMode, 1);
    EXPECT_FALSE(Singleton<SliceDlgAid>::instance()->isTmpSliceFileValid());
}

// Removing the stored profile stores the first entry; for a printer that is
// not the current one it stores that printer's choice without switching.
SCENE_TEST(PrintSettingDlg, RemoveStoredProfile)
{
    clearProfiles();
    for (int m : {int(MachineBrisko), int(MachineBriskoS)}) {
        ASSERT_TRUE(addProfile(m, "Mine"));
        ASSERT_TRUE(addProfile(m, "Kept"));
        CfgSlice& s = ConfigMgr::sliceCfg(m);
        s.material = -1;
        s.materialName = "Mine";
    }
    PrintSettingDlg dlg;
    dlg.show();
    QSignalSpy changed(&dlg, &PrintSettingDlg::configChanged);
    QSignalSpy machines(&uiState(), &UiStateMgr::machineIdChanged);

    // Another printer's stored profile.
    selectMachine(dlg, MachineBriskoS);
    selectMaterial(dlg, -1, "Mine");
    {
        MsgAnswers boxes({0});
        QTest::mouseClick(dlg.removeButton(), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Are you sure you want to remove material \"Mine\"?");
    }
    EXPECT_EQ(profileNames(MachineBriskoS), QStringList{"Kept"});
    EXPECT_EQ(ConfigMgr::sliceCfg(MachineBriskoS).materialName, "Kept");
    EXPECT_EQ(settingsFile().value("slice16/materialName").toString(), "Kept");
    EXPECT_EQ(uiState().machineId(), MachineBrisko);
    EXPECT_EQ(machines.count(), 0);

    // A "No" keeps it; then the current printer's stored profile.
    selectMachine(dlg, MachineBrisko);
    selectMaterial(dlg, -1, "Mine");
    {
        MsgAnswers boxes({1});
        QTest::mouseClick(dlg.removeButton(), Qt::LeftButton);
    }
    EXPECT_EQ(profileNames(MachineBrisko), (QStringList{"Kept", "Mine"}));
    changed.clear();
    {
        MsgAnswers boxes({0});
        QTest::mouseClick(dlg.removeButton(), Qt::LeftButton);
    }
    EXPECT_EQ(profileNames(MachineBrisko), QStringList{"Kept"});
    EXPECT_EQ(ConfigMgr::sliceCfg(MachineBrisko).materialName, "Kept");
    EXPECT_EQ(dlg.selectedMaterialName(), "Kept");
    EXPECT_EQ(changed.count(), 1);
}

// OK discards the temporary slice file, so that the next print slices with
// the new choice.
SCENE_TEST(PrintSettingDlg, OkDiscardsTheSliceFile)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    clearProfiles();
    SliceDlgAid& aid = *Singleton<SliceDlgAid>::instance();
    scenetest::addModels({scenetest::box(10, -5, -5, "box")});
    tasktest::TaskWatch watch;
    engine::SliceProfile profile;
    ASSERT_TRUE(aid.getBaseProfile(profile));
    ASSERT_TRUE(aid.doSlice(profile, {}, "job"));
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_TRUE(flowtest::waitFor([&] { return aid.isTmpSliceFileValid(); }));
    const QString file = aid.tmpSliceFile();
    ASSERT_TRUE(QFile::exists(file));

    PrintSettingDlg dlg;
    QSignalSpy removed(&aid, &SliceDlgAid::tmpGcodeRemoved);
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(aid.isTmpSliceFileValid());
    EXPECT_FALSE(QFile::exists(file));
}

// A highlighted material shows its whole text as a tool tip.
TEST_F(UiTest, PrintSettingHighlightTip)
{
    clearProfiles();
    const QString name = "A profile name far too long for the width of the material list";
    ASSERT_TRUE(addProfile(MachineBrisko, name));
    PrintSettingDlg dlg;
    dlg.show();
    emit dlg.materialCmb()->highlighted(dlg.materialCmb()->findData(QVariantList{-1, name}));
    EXPECT_EQ(QToolTip::text(), name + " *");
}
