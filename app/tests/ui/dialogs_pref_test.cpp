#include "dialogs/PrefDlg.h"

#include "SettingsFile.h"
#include "FixtureLanguage.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/Utils.h"
#include "kit/ConfigDlg.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }


// Counts the language-change events a widget receives.
class LanguageEvents : public QObject {
public:
    explicit LanguageEvents(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LanguageChange)
            ++count;
        return false;
    }
};

void choose(QComboBox* box, const QVariant& data) { box->setCurrentIndex(box->findData(data)); }

} // namespace

// OK with nothing changed writes the group, with neither a re-translation
// nor a font-size change.
TEST_F(UiTest, PrefDlgOkUnchanged)
{
    PrefDlg dlg;
    LanguageEvents events(&dlg);
    QSignalSpy fonts(&uiState(), &UiStateMgr::fontSizeChanged);
    dlg.show();
    cfg().imaginaryVer = "9.9.9"; // only a write of the group puts it in the file
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(settingsFile().value("general_/imaginaryVer").toString(), "9.9.9");
    EXPECT_EQ(events.count, 0);
    EXPECT_EQ(fonts.count(), 0);
}

// Each control stores its setting on OK; the font size also goes to the UI
// state, with the dialog as the sender.
TEST_F(UiTest, PrefDlgStoresChoices)
{
    PrefDlg dlg;
    const bool update = cfg().autoCheckUpdate, layout = cfg().autoLayout, hints = cfg().repairHints,
               maximized = cfg().maximumStartup;
    choose(dlg.autoUpdateCmb(), !update);
    choose(dlg.autoLayoutCmb(), !layout);
    choose(dlg.repairHintsCmb(), !hints);
    choose(dlg.maximizedCmb(), !maximized);
    choose(dlg.fontSizeCmb(), 2);
    QSignalSpy fonts(&uiState(), &UiStateMgr::fontSizeChanged);
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(cfg().autoCheckUpdate, !update);
    EXPECT_EQ(cfg().autoLayout, !layout);
    EXPECT_EQ(cfg().repairHints, !hints);
    EXPECT_EQ(cfg().maximumStartup, !maximized);
    EXPECT_EQ(cfg().fontSize, 2);
    ASSERT_EQ(fonts.count(), 1);
    EXPECT_EQ(fonts[0][0].toInt(), 2);
    EXPECT_EQ(fonts[0][1].value<QObject*>(), &dlg);
    QSettings& file = settingsFile();
    EXPECT_EQ(file.value("general_/autoCheckUpdate").toBool(), !update);
    EXPECT_EQ(file.value("general_/autoLayout").toBool(), !layout);
    EXPECT_EQ(file.value("general_/repairHints").toBool(), !hints);
    EXPECT_EQ(file.value("general_/maximumStartup").toBool(), !maximized);
    EXPECT_EQ(file.value("general_/fontSize").toInt(), 2);
    uiState().setFontSize(FontSizeSmall, nullptr);
    cfg().fontSize = 0;
}

// Another language re-translates every window, this dialog included.
TEST_F(UiTest, PrefDlgLanguage)
{
    PrefDlg dlg;
    ConfigDlg other;
    LanguageEvents events(&dlg);
    // The fixture translation is no language of the table; offered here as one.
    dlg.languageCmb()->addItem("Fixture", QString(fixtureLanguage));
    choose(dlg.languageCmb(), QString(fixtureLanguage));
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(cfg().language, fixtureLanguage);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(dlg.cancelButton()->text(), "Annuler");
    EXPECT_EQ(other.cancelButton()->text(), "Annuler");

    // The same language again: no re-translation.
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count, 1);
    useLanguage("en_US");
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
}

// Cancel stores nothing; the next opening shows the unsaved choices.
TEST_F(UiTest, PrefDlgCancel)
{
    PrefDlg dlg;
    const bool layout = cfg().autoLayout;
    dlg.show();
    choose(dlg.autoLayoutCmb(), !layout);
    choose(dlg.fontSizeCmb(), 1);
    cfg().imaginaryVer = "8.8.8";
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(cfg().autoLayout, layout);
    EXPECT_NE(settingsFile().value("general_/imaginaryVer").toString(), "8.8.8");
    EXPECT_EQ(uiState().fontSize(), FontSizeSmall);
    dlg.show();
    EXPECT_EQ(dlg.autoLayoutCmb()->currentData().toBool(), !layout);
    EXPECT_EQ(dlg.fontSizeCmb()->currentData().toInt(), 1);
}

// The content size by font size; the controls start at the stored values.
TEST_F(UiTest, PrefDlgSizesAndStart)
{
    const struct {
        FontSize font;
        QSize size;
    } cases[] = {{FontSizeSmall, {320, 318}}, {FontSizeMedium, {416, 360}}, {FontSizeLarge, {544, 416}}};
    for (const auto& c : cases) {
        FontSizeScope font(c.font);
        PrefDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.minimumWidth() - 2 * TitleDlg::shadowWidth, c.size.width());
        EXPECT_EQ(dlg.height() - 2 * TitleDlg::shadowWidth, c.size.height());
        EXPECT_EQ(dlg.windowTitle(), "Preferences");
        EXPECT_EQ(dlg.languageCmb()->currentData().toString(), cfg().language);
        EXPECT_EQ(dlg.repairHintsCmb()->currentData().toBool(), cfg().repairHints);
        EXPECT_EQ(dlg.tabs()->tabText(0), "General");
        EXPECT_EQ(dlg.tabs()->tabText(1), "Print");
    }
}
