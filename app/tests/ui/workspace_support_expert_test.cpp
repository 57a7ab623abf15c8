#include "workspace/SupportExpertWgt.h"

#include "FixtureLanguage.h"
#include "MsgAnswers.h"
#include "SettingsFile.h"
#include "SupportExpertTest.h"
#include "SceneChild.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/SupportSlnAid.h"

#include <QFileInfo>
#include <QLineEdit>

using namespace setest;

namespace {

const DMachineId model = MachineBrisko;

QString cjkName(int characters) { return QString(characters, QChar(0x4e2d)); }

} // namespace

// A first start lists the built-ins, selects the default one and shows its
// working copy; user profiles come first, by name, with " *".
SCENE_TEST(SupportExpertWgt, List)
{
    SupportExpertWgt first(nullptr);
    EXPECT_EQ(entryTexts(first.profileCmb()), (QStringList{"ZE Vorora viduz", "DO Rezarevo Rirur", "General"}));
    EXPECT_EQ(first.profileCmb()->currentData().toList(), (QVariantList{11, "ZE Vorora viduz"}));
    EXPECT_DOUBLE_EQ(first.densityBox()->value(), 1.3);
    EXPECT_TRUE(first.bottomOnlyBox()->isChecked());
    EXPECT_FALSE(first.removeBtn()->isEnabled());
    EXPECT_FALSE(first.renameBtn()->isEnabled());
    EXPECT_TRUE(first.defaultBtn()->isEnabled());

    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "beta", SupportPref()));
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "Alpha", SupportPref()));
    useLanguage(fixtureLanguage);
    SupportExpertWgt w(nullptr);
    EXPECT_EQ(entryTexts(w.profileCmb()),
              (QStringList{"Alpha *", "beta *", "ZE Vorora viduz", "DO Rezarevo Rirur", "G\u00e9n\u00e9ral"}));
    useLanguage("en_US");
    QCoreApplication::processEvents();
    EXPECT_EQ(w.profileCmb()->itemText(4), "General");
}

// Save As: the trimmed name becomes a user profile at the top, selected,
// with the values shown before; refused names change nothing.
SCENE_TEST(SupportExpertWgt, SaveAs)
{
    SupportExpertWgt w(nullptr);
    w.densityBox()->setValue(4.5); // into the built-in working copy
    {
        MsgAnswers boxes;
        answerName(w.saveAsBtn(), "  abc  ");
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    EXPECT_EQ(w.profileCmb()->itemText(0), "abc *");
    EXPECT_EQ(w.profileCmb()->currentIndex(), 0);
    ASSERT_NE(CustomSupSlnMgr::findSln(model, "abc"), nullptr);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "abc").space, 4.5);
    EXPECT_DOUBLE_EQ(fileValue(model, "abc", "space").toDouble(), 4.5);
    EXPECT_TRUE(w.removeBtn()->isEnabled());
    EXPECT_FALSE(w.defaultBtn()->isEnabled());

    const struct {
        QString text;
        bool translated;
        QString message;
    } refused[] = {
        {"   ", false, "Invalid profile name."},
        {"General", false, "A profile with this name already exists."},
        {"General", true, "A profile with this name already exists."},
        {"abc", false, "A profile with this name already exists."},
        // A file name over 255 bytes: no profile that would be lost.
        {cjkName(90), false, "Invalid profile name."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.translated)
            useLanguage(fixtureLanguage);
        QCoreApplication::processEvents();
        const QStringList before = entryTexts(w.profileCmb());
        MsgAnswers boxes;
        answerName(w.saveAsBtn(), c.text);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Warning");
        EXPECT_EQ(boxes.boxes()[0].text, c.message);
        EXPECT_EQ(entryTexts(w.profileCmb()), before);
        EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), QStringList{"abc"});
        useLanguage("en_US");
        QCoreApplication::processEvents();
    }
}

// Copies get the next free number: by rename, by import, and of a
// built-in name.
SCENE_TEST(SupportExpertWgt, UniqueNames)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("abc.cfg");
    ASSERT_TRUE(writeText(file, "[General]\nMachineID=4\n[SupportProfile-abc]\nPostSpace=3\n"));
    const QString general = dir.filePath("general.cfg");
    ASSERT_TRUE(writeText(general, "[General]\nMachineID=4\n[SupportProfile-General]\nPostSpace=3\n"));

    const struct {
        QStringList profiles; // user profiles before
        QString renamed;      // the profile renamed, or "" for imports
        QString typed;        // the new name typed, or the file imported
        int imports;
        QStringList want; // the user profiles after
    } cases[] = {
        {{"abc"}, "abc", "abc", 0, {"abc-1"}},
        {{"abc", "abc-4"}, "abc", "abc", 0, {"abc-4", "abc-5"}},
        {{"abc-2", "x"}, "x", "abc-2", 0, {"abc-2", "abc-2-1"}},
        {{"abc"}, "", file, 2, {"abc", "abc-1", "abc-2"}},
        {{}, "", general, 1, {"General-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.join(",").toStdString());
        for (const QString& n : CustomSupSlnMgr::slnMap(model).keys())
            ASSERT_TRUE(CustomSupSlnMgr::removeSln(model, n));
        for (const QString& n : c.profiles)
            ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, n, SupportPref()));
        SupportExpertWgt w(nullptr);
        if (c.renamed.isEmpty()) {
            for (int i = 0; i < c.imports; ++i)
                EXPECT_TRUE(w.importConfig(c.typed));
        } else {
            select(w, -1, c.renamed);
            answerName(w.renameBtn(), c.typed);
        }
        EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), c.want);
        for (const QString& n : c.want)
            EXPECT_TRUE(QFileInfo::exists(CustomSupSlnMgr::slnFilePath(model, n))) << n.toStdString();
    }
}

// What each event writes: the previous user entry's file on a selection,
// the shown one on hiding, the previous one under the old model on a model
// change; edits alone write nothing; a removed profile's file is deleted
// and never written again; built-in edits stay in memory.
SCENE_TEST(SupportExpertWgt, Writes)
{
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "abc", SupportPref()));
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(MachineBriskoS, "abc", SupportPref()));
    SupportExpertWgt w(nullptr);
    w.show();
    select(w, -1, "abc");
    w.densityBox()->setValue(5.5);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "abc").space, 5.5);
    EXPECT_DOUBLE_EQ(fileValue(model, "abc", "space").toDouble(), 2.5); // editing: nothing

    select(w, SupportSlnGeneral, "General");
    EXPECT_DOUBLE_EQ(fileValue(model, "abc", "space").toDouble(), 5.5); // selection: the previous
    EXPECT_EQ(settingsFile().value("supportDLP/slnId_4").toInt(), -1);
    EXPECT_EQ(settingsFile().value("supportDLP/slnName_4").toString(), "abc");

    select(w, -1, "abc");
    w.densityBox()->setValue(6.5);
    w.hide();
    EXPECT_DOUBLE_EQ(fileValue(model, "abc", "space").toDouble(), 6.5); // hiding: the shown
    w.show();
    w.densityBox()->setValue(7.5);
    uiState().setMachineId(MachineBriskoS, nullptr);
    EXPECT_DOUBLE_EQ(fileValue(model, "abc", "space").toDouble(), 7.5); // under the old model
    EXPECT_DOUBLE_EQ(fileValue(MachineBriskoS, "abc", "space").toDouble(), 2.5);
    EXPECT_EQ(w.profileCmb()->currentData().toList(), (QVariantList{-1, "abc"}));
    uiState().setMachineId(model, nullptr);

    const QString path = CustomSupSlnMgr::slnFilePath(model, "abc");
    select(w, -1, "abc");
    {
        MsgAnswers boxes({1});
        QTest::mouseClick(w.removeBtn(), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Are you sure you want to remove profile \"abc\"?");
    }
    EXPECT_TRUE(QFileInfo::exists(path)); // No keeps it
    {
        MsgAnswers boxes({0});
        QTest::mouseClick(w.removeBtn(), Qt::LeftButton);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(CustomSupSlnMgr::findSln(model, "abc"), nullptr);
    EXPECT_EQ(w.profileCmb()->itemData(0).toList(), (QVariantList{11, "ZE Vorora viduz"}));
    select(w, SupportSlnGeneral, "General");
    w.hide();
    EXPECT_FALSE(QFileInfo::exists(path));

    // Built-in edits: in the working copy only, until Restore Defaults.
    w.show();
    w.densityBox()->setValue(9.0);
    w.hide();
    EXPECT_DOUBLE_EQ(ConfigMgr::solutionSupport(model, SupportSlnGeneral).space, 9.0);
    EXPECT_TRUE(QDir(Singleton<PathMgr>::instance()->supportProfileDir()).entryList(QDir::Files).filter("General").isEmpty());
    QTest::mouseClick(w.defaultBtn(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(ConfigMgr::solutionSupport(model, SupportSlnGeneral).space, 2.5);
    EXPECT_DOUBLE_EQ(w.densityBox()->value(), 2.5);
}

// A user profile under a built-in's untranslated name never stands in for
// the built-in entry: its record, Remove and Rename follow the entry's id.
SCENE_TEST(SupportExpertWgt, BuiltInNamedLikeUser)
{
    SupportPref user;
    user.space = 7.0;
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "General", user));
    SupportExpertWgt w(nullptr);
    select(w, SupportSlnGeneral, "General");
    EXPECT_DOUBLE_EQ(w.densityBox()->value(), 2.5);
    EXPECT_FALSE(w.removeBtn()->isEnabled());
    EXPECT_FALSE(w.renameBtn()->isEnabled());
    EXPECT_TRUE(w.defaultBtn()->isEnabled());
    w.densityBox()->setValue(3.0);
    EXPECT_DOUBLE_EQ(ConfigMgr::solutionSupport(model, SupportSlnGeneral).space, 3.0);
    EXPECT_DOUBLE_EQ(CustomSupSlnMgr::sln(model, "General").space, 7.0);
    EXPECT_DOUBLE_EQ(SupportSlnAid::currentSupportExpertSln().space, 3.0);
    {
        MsgAnswers boxes({0});
        w.onRemove();
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    EXPECT_NE(CustomSupSlnMgr::findSln(model, "General"), nullptr);

    select(w, -1, "General");
    EXPECT_DOUBLE_EQ(w.densityBox()->value(), 7.0);
    EXPECT_TRUE(w.removeBtn()->isEnabled());
}

// Rename writes the new profile before the old one goes; a new name whose
// file cannot be written changes nothing.
SCENE_TEST(SupportExpertWgt, Rename)
{
    SupportPref p;
    p.space = 6.0;
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "abc", p));
    const QString oldPath = CustomSupSlnMgr::slnFilePath(model, "abc");
    SupportExpertWgt w(nullptr);
    select(w, -1, "abc");
    {
        MsgAnswers boxes;
        answerName(w.renameBtn(), cjkName(90));
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Invalid profile name.");
    }
    EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), QStringList{"abc"});
    EXPECT_TRUE(QFileInfo::exists(oldPath));
    EXPECT_EQ(w.profileCmb()->currentText(), "abc *");

    answerName(w.renameBtn(), "xyz");
    EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), QStringList{"xyz"});
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_DOUBLE_EQ(fileValue(model, "xyz", "space").toDouble(), 6.0);
    EXPECT_EQ(w.profileCmb()->currentText(), "xyz *");
    EXPECT_EQ(settingsFile().value("supportDLP/slnName_4").toString(), "xyz");

    answerName(w.renameBtn(), "other", false); // cancelled
    EXPECT_EQ(CustomSupSlnMgr::slnMap(model).keys(), QStringList{"xyz"});
}

// Lowering Post Diameter below Tip Diameter lowers the tip, and the ball
// tip cannot stay below it; the record follows.
SCENE_TEST(SupportExpertWgt, Diameters)
{
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "abc", SupportPref()));
    SupportExpertWgt w(nullptr);
    select(w, -1, "abc");
    w.postDiameterBox()->setValue(1.5);
    w.tipDiameterBox()->setValue(1.2);
    EXPECT_DOUBLE_EQ(w.ballTipDiameterBox()->value(), 1.2);
    w.postDiameterBox()->setValue(0.75);
    const SupportPref& r = CustomSupSlnMgr::sln(model, "abc");
    EXPECT_DOUBLE_EQ(w.tipDiameterBox()->value(), 0.75);
    EXPECT_DOUBLE_EQ(r.tipSize, 0.75);
    EXPECT_DOUBLE_EQ(r.postSize, 0.75);
    EXPECT_DOUBLE_EQ(w.ballTipDiameterBox()->minimum(), 0.75);
    w.ballTipDiameterBox()->setValue(0.3);
    EXPECT_DOUBLE_EQ(r.tipBallSize, 0.75);
    w.tipAngleBox()->setValue(30);
    EXPECT_DOUBLE_EQ(r.tipAngle, 30.0);
}

// The settings menu opens under its button and closes on a press in the
// profile list or a watched spin box, not in Tip Angle.
SCENE_TEST(SupportExpertWgt, SettingsMenu)
{
    SupportExpertWgt w(nullptr);
    w.show();
    const struct {
        QWidget* target;
        bool closes;
    } presses[] = {{w.tipAngleBox()->findChild<QLineEdit*>(), false},
                   {w.densityBox()->findChild<QLineEdit*>(), true},
                   {w.densityBox(), true},
                   {w.profileCmb(), true},
                   {&w, true}};
    for (const auto& c : presses) {
        SCOPED_TRACE(c.target->metaObject()->className());
        w.settingBtn()->setChecked(true);
        ASSERT_FALSE(w.settingWgt()->isHidden());
        EXPECT_EQ(w.settingWgt()->y(), w.settingBtn()->y() + w.settingBtn()->height() + 2);
        press(c.target, {3, 3});
        release(c.target, {3, 3});
        w.profileCmb()->hidePopup();
        EXPECT_EQ(w.settingWgt()->isHidden(), c.closes);
    }
}
