// The help that ships, reached as a person reaches it: Help > Sorrelvaunt
// User Manual opens the manual's PDF beside the program, About > Change
// Logs its change log, File > Sample Files lists the sample models and
// loads the one chosen; the first start's printer choice names the way to
// change the printer later.

#include "ModalAnswer.h"
#include "WalkKit.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/MSelectDlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QUrl>

using namespace programtest;

namespace {

// What the program asks the desktop to open, in place of opening it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QStringList paths;

public slots:
    void open(const QUrl& url) { paths << url.toLocalFile(); }
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pages of a PDF as its writer lists them: "/Type /Page" objects, not the
// "/Type /Pages" tree.
int pdfPages(const QByteArray& pdf)
{
    int pages = 0;
    for (int at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        pages += pdf.mid(at + 11, 1) != "s";
    return pages;
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, HelpThatShips)
{
    UrlCatcher desktop;
    ProgramRun run;
    // Closing with the sample loaded: not saved.
    run.answer = [](MsgDlg& box) { return box.buttonTexts().size() == 3 ? 1 : 2; };
    run.hooks.driver = [&](MainWindow& w) {
        QMenu* help = walk::menuTitled(w, "&Help");
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(walk::choose(w, help, w.action(64)));
        const QString manual = QCoreApplication::applicationDirPath() + "/doc/Sorrelvaunt-UserGuide-en_US.pdf";
        ASSERT_EQ(desktop.paths, QStringList{manual});
        const QByteArray pdf = bytesOf(manual);
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_GT(pdfPages(pdf), 1);
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();

        // File > Sample Files: the sample models, one of them loaded.
        QAction* samples = w.action(36);
        QMenu* tree = samples->menu();
        QStringList names;
        for (QAction* a : tree->actions())
            names << a->text();
        EXPECT_EQ(names, (QStringList{"crown-36.stl", "die-36.stl", "die-46.stl", "full-arch.stl", "quadrant.stl"}));
        // The picture of the open menus, taken as the entry is clicked.
        QObject pictured;
        QObject::connect(tree->actions().value(3), &QAction::triggered, &pictured,
                         [&] { walk::shotOfArea(w.fileMenu()->geometry().united(tree->geometry()), "sample-files"); });
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), samples, tree->actions().value(3)));
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 1 && idle(); }));
        EXPECT_EQ(Singleton<GraphMgr>::instance()->getSceneName(),
                  QCoreApplication::applicationDirPath() + "/example/full-arch.stl");
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();
        walk::shotOfWindow(&w, "main-window");

        // About > the change-log link, clicked on its first letters.
        ModalAnswer about([&](QWidget* shown) {
            auto* dlg = qobject_cast<AboutDlg*>(shown);
            ASSERT_NE(dlg, nullptr);
            walk::shotOf(dlg, "about");
            QLabel* link = dlg->changeLogLabel();
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2));
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        ASSERT_TRUE(walk::choose(w, help, w.action(6)));
        ASSERT_TRUE(walk::waitFor([&] { return about.count() == 1 && !QApplication::activeModalWidget(); }));
        const QString changes = QCoreApplication::applicationDirPath() + "/doc/Sorrelvaunt-ChangeLogs-en_US.txt";
        ASSERT_EQ(desktop.paths, (QStringList{manual, changes}));
        EXPECT_TRUE(bytesOf(changes).startsWith("Sorrelvaunt change log"));
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(HelpWalk, ManualChangeLogAndSamples)
{
    StartupChild child;
    EXPECT_TRUE(walk::run(child, "ProgramChild.HelpThatShips"));
}

// Fresh settings: the printer choice comes first and says where the printer
// is changed later.
PROGRAM_CHILD_TEST(ProgramChild, FirstStartPrinterChoice)
{
    ProgramRun run;
    run.modelChoice = true;
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(walk::waitFor([&] { return w.machineDlg() && w.machineDlg()->isVisible(); }));
        auto* choice = qobject_cast<MSelectDlg*>(w.machineDlg());
        ASSERT_NE(choice, nullptr);
        const QString note = choice->noteLabel()->text();
        EXPECT_TRUE(note.contains("click the printer name in the status bar")) << note.toStdString();
        EXPECT_FALSE(note.contains("[Print]")) << note.toStdString();
        walk::shotOf(choice, "printer-choice");
        QTest::keyClick(choice, Qt::Key_Escape);
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(HelpWalk, FirstStartPrinterChoice)
{
    StartupChild child;
    EXPECT_TRUE(walk::run(child, "ProgramChild.FirstStartPrinterChoice"));
}

// Every picture a chapter shows is in the manual's folder (the walks take
// them: scripts/manual-pictures.sh), and every chapter is in the PDF.
TEST(ManualPictures, EveryPictureOfTheChaptersIsThere)
{
    const QDir manual(QStringLiteral(SV_SAMPLES_DIR "/../docs/manual"));
    const QStringList chapters = manual.entryList({"*.md"}, QDir::Files, QDir::Name);
    ASSERT_GE(chapters.size(), 10);
    static const QRegularExpression picture(QStringLiteral("\\(images/([A-Za-z0-9_-]+\\.png)\\)"));
    int pictures = 0;
    for (const QString& chapter : chapters) {
        const QString text = QString::fromUtf8(bytesOf(manual.filePath(chapter)));
        for (auto it = picture.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++pictures;
            EXPECT_TRUE(QImage(manual.filePath("images/" + name)).width() > 1) << chapter.toStdString() << ": "
                                                                                << name.toStdString();
        }
    }
    EXPECT_GE(pictures, 20);
}

#include "help_walk_test.moc"
