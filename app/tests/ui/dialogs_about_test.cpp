/*
 * Checks the About dialog: its texts, the logo size, the switch of language and the link to the
 * change log. Clicking that link must end in one of two ways, so the tests watch both: FileOpener
 * collects the "file" URLs the dialog asks the desktop to open, and MsgAnswers holds the message
 * boxes shown. Both have to exist before the click. Language and font size are state shared by the
 * whole test program, so scope objects or a saved copy put them back.
 */
#include "dialogs/AboutDlg.h"

#include "FixtureLanguage.h"
#include "ModalAnswer.h"
#include "MsgAnswers.h"
#include "QtPrinters.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <vector>

namespace {

// Takes the desktop's "file" URLs for one scope instead of opening them.
class FileOpener : public QObject {
    Q_OBJECT
public:
    // The handler is found by the slot's name, given as a string, so renaming open() breaks this
    // without a compile error. The slot also needs Q_OBJECT, and with it the .moc include that
    // ends this file.
    FileOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // The handler counts for the whole process; without this, later tests would not get the
    // desktop's own handling back.
    ~FileOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// The configured language for one scope, the text table refilled with it.
class LanguageScope {
public:
    // The member is initialised before the body runs, so it keeps the configured language from
    // before the switch.
    explicit LanguageScope(const QString& code) : m_previous(Singleton<ConfigMgr>::instance()->language)
    {
        useLanguage(code);
        // Runs the events already queued, so that checks right after the constructor see the
        // widgets as a posted language change leaves them.
        QCoreApplication::processEvents();
    }
    ~LanguageScope()
    {
        useLanguage(m_previous);
        QCoreApplication::processEvents();
    }
    // A copy would switch the language back a second time when it ends.
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    QString m_previous;
};

// Clicks the change-log link as a user does: on its first letters.
void clickChangeLogs(AboutDlg& dlg)
{
    QLabel* link = dlg.changeLogLabel();
    // Without a point, mouseClick aims at the label's centre, which may lie beyond the text if the
    // label is wider; only a click on the anchor itself follows the link.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2));
}

const char* const missingText = "File missing or can't find any application to open the TXT file.";

} // namespace

TEST_F(UiTest, AboutDlgTexts)
{
    AboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Sorrelvaunt");
    EXPECT_EQ(dlg.productLabel()->text(), "<font size=6><b>Sorrelvaunt</b></font>");
    EXPECT_EQ(dlg.versionLabel()->text(), "2.2.4, 64 Bits");
    // The mask drops the horizontal flags, so only the vertical placing is fixed here.
    EXPECT_EQ(dlg.versionLabel()->alignment() & Qt::AlignVertical_Mask, Qt::AlignBottom);
    EXPECT_EQ(dlg.changeLogLabel()->text(), "<a href = \"#\">Change Logs");
    EXPECT_EQ(dlg.logo()->styleSheet(), "border-image:url(:/logo)");
    EXPECT_EQ(dlg.docDir(), Singleton<PathMgr>::instance()->docDir());
    EXPECT_EQ(dlg.mainLayout()->contentsMargins(), QMargins(20, 16, 20, 20));
    EXPECT_EQ(dlg.mainLayout()->spacing(), 10);
}

// The logo is 64 pixels times the scale, set at every showing.
TEST_F(UiTest, AboutDlgLogoFollowsTheFontSize)
{
    AboutDlg dlg;
    // The sides are cut, not rounded: 64 times 1.3 is 83.2 and gives 83, 64 times 1.7 is 108.8 and
    // gives 108.
    for (const auto& [size, side] : {std::pair{FontSizeSmall, 64}, {FontSizeMedium, 83}, {FontSizeLarge, 108}}) {
        FontSizeScope scope(size);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(dlg.logo()->size(), QSize(side, side)) << size;
        EXPECT_EQ(dlg.titleBarHeight(), int(28 * Utils::fontScaleFactor(size))) << size;
        // show() does nothing on a visible dialog, so it must be hidden for the next size to get a
        // new showing.
        dlg.hide();
    }
    FontSizeScope medium(FontSizeMedium);
    // The dialog is hidden and was last shown with a logo of 108, so 83 is reached here without
    // another showing.
    dlg.updateFontSize();
    EXPECT_EQ(dlg.logo()->size(), QSize(83, 83));
}

// Only "Bits" of the version is a text; title and link follow at once.
TEST_F(UiTest, AboutDlgFollowsTheLanguage)
{
    AboutDlg dlg;
    dlg.show();
    {
        // The dialog already exists and is visible, so its texts must change in place. The end of
        // the block restores the language, and the checks after it expect the first texts again.
        LanguageScope fixture(fixtureLanguage);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("À propos de Sorrelvaunt"));
        EXPECT_EQ(dlg.titleBar()->titleLabel()->text(), QString::fromUtf8("À propos de Sorrelvaunt"));
        EXPECT_EQ(dlg.versionLabel()->text(), "2.2.4, 64 bits");
        EXPECT_EQ(dlg.changeLogLabel()->text(), "<a href = \"#\">Journal des modifications");
        EXPECT_EQ(dlg.productLabel()->text(), "<font size=6><b>Sorrelvaunt</b></font>");
    }
    EXPECT_EQ(dlg.windowTitle(), "About Sorrelvaunt");
    EXPECT_EQ(dlg.versionLabel()->text(), "2.2.4, 64 Bits");
    EXPECT_EQ(dlg.changeLogLabel()->text(), "<a href = \"#\">Change Logs");
}

// The change log nearest the user's language, or a warning over the dialog.
TEST_F(UiTest, AboutDlgOpensTheChangeLog)
{
    struct Case {
        const char* language;
        QStringList files;
        QString opens; // empty: the warning
    };
    const QString p = "Sorrelvaunt-ChangeLogs-";
    // The expected choice is the file of the exact language, then one of the same language from
    // another region, then en_US. So zh_CN takes its own file although zh_TW is there, while it_IT
    // takes it_CH, because its own file is a PDF. In the last case nothing has both the prefix and
    // the .txt ending for a fitting language, which leaves the warning.
    const std::vector<Case> cases = {
        {"fr_FR", {p + "en_US.txt", p + "zh_CN.txt"}, p + "en_US.txt"},
        {"zh_TW", {p + "zh_CN.txt", p + "en_US.txt"}, p + "zh_CN.txt"},
        {"zh_CN", {p + "zh_TW.txt", p + "zh_CN.txt", p + "en_US.txt"}, p + "zh_CN.txt"},
        {"ja_JP", {p + "ja_JP.txt", p + "en_US.txt"}, p + "ja_JP.txt"},
        {"it_IT", {p + "it_CH.txt", p + "it_IT.pdf", p + "en_US.txt"}, p + "it_CH.txt"},
        {"en_US", {}, ""},
        {"fr_FR", {p + "zh_CN.txt", "ChangeLogs-en_US.txt", p + "en_US.pdf"}, ""},
    };
    const QString language = Singleton<ConfigMgr>::instance()->language;
    for (const Case& c : cases) {
        const QString name = QString("%1 with [%2]").arg(c.language, c.files.join(", "));
        QTemporaryDir doc;
        for (const QString& f : c.files) {
            QFile file(doc.filePath(f));
            // Opening for writing creates the file; it stays empty, as only its name matters here.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.toStdString();
        }
        // Sets the field alone, without useLanguage(), so the fr_FR case can still expect the
        // English warning.
        Singleton<ConfigMgr>::instance()->language = c.language;
        FileOpener opener;
        MsgAnswers answers;
        AboutDlg dlg;
        dlg.setDocDir(doc.path());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        clickChangeLogs(dlg);
        if (c.opens.isEmpty()) {
            EXPECT_TRUE(opener.urls.isEmpty()) << name.toStdString();
            ASSERT_EQ(answers.boxes().size(), 1) << name.toStdString();
            EXPECT_EQ(answers.boxes()[0].title, "Warning") << name.toStdString();
            EXPECT_EQ(answers.boxes()[0].text, missingText) << name.toStdString();
        } else {
            EXPECT_EQ(opener.urls, QList<QUrl>{QUrl::fromLocalFile(doc.filePath(c.opens))}) << name.toStdString();
            EXPECT_TRUE(answers.boxes().isEmpty()) << name.toStdString();
        }
        EXPECT_TRUE(dlg.isVisible()) << name.toStdString();
    }
    Singleton<ConfigMgr>::instance()->language = language;
}

// Run as the Help menu runs it: the warning leaves the dialog open, its own
// close button ends it.
TEST_F(UiTest, AboutDlgStaysOpenAfterTheWarning)
{
    QTemporaryDir empty;
    AboutDlg dlg;
    dlg.setDocDir(empty.path());
    MsgAnswers answers;
    bool openAfter = false;
    ModalAnswer answer([&](QWidget*) {
        clickChangeLogs(dlg);
        // Noted while exec() still runs, since afterwards the dialog is closed in any case. Being
        // the active modal widget shows that the warning no longer lies over it.
        openAfter = dlg.isVisible() && QApplication::activeModalWidget() == &dlg;
        QTest::mouseClick(dlg.titleBar()->closeButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(answer.count(), 1);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, missingText);
    EXPECT_TRUE(openAfter);
}

#include "dialogs_about_test.moc"
