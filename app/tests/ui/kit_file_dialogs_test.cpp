#include "kit/FileDlg.h"
#include "kit/FileSaveDlg.h"
#include "kit/FileTreeMenu.h"

#include "FileAnswers.h"
#include "ModalAnswer.h"
#include "MsgAnswers.h"
#include "QtPrinters.h"
#include "UiTest.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <unistd.h>

namespace {

// The save-as filter: projects with meshes, projects, meshes.
const QString saveAsFilter = "*.wtp *.stl *.obj *.3mf;;*.wtp;;*.stl *.obj *.3mf";

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// What a menu shows: entries by their text, submenus as "name/" followed by
// their own entries in brackets.
QString layout(const QMenu& menu)
{
    QStringList parts;
    for (QAction* a : menu.actions()) {
        if (QMenu* sub = a->menu())
            parts << sub->title() + "/[" + layout(*sub) + "]";
        else
            parts << a->text();
    }
    return parts.join(' ');
}

QAction* entry(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// The name returned for what was typed with which entry selected: a suffix
// of any entry (ignoring case) stays, any other gets the entry's first.
TEST_F(UiTest, FileSaveDlgSuffixes)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const struct {
        QString typed;
        int entry;
        QString file;
        bool added;
    } cases[] = {
        {"scene", 0, "scene.wtp", true},
        {"scene.STL", 1, "scene.STL", false},
        {"scene.txt", 1, "scene.txt.wtp", true},
        {"scene.obj", 2, "scene.obj", false},
        {"scene", 2, "scene.stl", true},
        {"scene.Wtp", 2, "scene.Wtp", false},
        {"arch.tooth", 0, "arch.tooth.wtp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " with entry " + std::to_string(c.entry));
        FileSaveDlg dlg(nullptr, "Save", d + "/scene", saveAsFilter);
        FileAnswers files;
        MsgAnswers boxes;
        files.save(d + "/" + c.typed, dlg.nameFilters().at(c.entry));
        ASSERT_EQ(dlg.exec(), 1);
        bool added = !c.added;
        EXPECT_EQ(dlg.getSelectedFile(&added), d + "/" + c.file);
        EXPECT_EQ(added, c.added);
        EXPECT_TRUE(boxes.boxes().isEmpty());
        ASSERT_EQ(files.saveRequests().size(), 1);
        const FileDlg::Request& r = files.saveRequests()[0];
        EXPECT_EQ(r.caption, "Save");
        EXPECT_EQ(r.directory, d + "/scene");
        EXPECT_EQ(r.filters, QStringList({"*.wtp *.stl *.obj *.3mf", "*.wtp", "*.stl *.obj *.3mf"}));
    }
    EXPECT_EQ(FileSaveDlg(nullptr, "", d, saveAsFilter).suffixes(),
              QStringList({"wtp", "stl", "obj", "3mf", "wtp", "stl", "obj", "3mf"}));
}

// An appended suffix that hits a file asks before overwriting; No is a
// rejected dialog. A name typed with its suffix is the toolkit dialog's to
// ask about, and a cancel asks nothing.
TEST_F(UiTest, FileSaveDlgOverwriteQuestion)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    touch(d + "/scene.wtp");
    const struct {
        const char* name;
        QString typed; // empty: cancelled
        int answer;
        int result;
        bool asked;
    } cases[] = {
        {"appended, No", d + "/scene", 1, 0, true},
        {"appended, closed", d + "/scene", 2, 0, true},
        {"appended, Yes", d + "/scene", 0, 1, true},
        {"typed with its suffix", d + "/scene.wtp", 1, 1, false},
        {"appended, no such file", d + "/other", 1, 1, false},
        {"cancelled", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileSaveDlg dlg(nullptr, "Save", d, "*.wtp");
        FileAnswers files;
        MsgAnswers boxes({c.answer});
        files.save(c.typed);
        EXPECT_EQ(dlg.exec(), c.result);
        ASSERT_EQ(boxes.boxes().size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(boxes.boxes()[0].title, "Warning");
            EXPECT_EQ(boxes.boxes()[0].text,
                      "The file " + d + "/scene.wtp already exists. Do you want to overwrite it?");
            EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({"Yes", "No"}));
        }
    }
}

// Without the hook the toolkit's own dialog runs: it proposes the name, and
// the typed name gets the selected entry's suffix.
TEST_F(UiTest, FileSaveDlgRealDialog)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    FileSaveDlg dlg(nullptr, "Save", d + "/arch", saveAsFilter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    QString proposed;
    ModalAnswer answer([&](QWidget* w) {
        auto* shown = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(shown, nullptr);
        auto* name = shown->findChild<QLineEdit*>("fileNameEdit");
        auto* types = shown->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(types, nullptr);
        proposed = name->text();
        name->setText("crown");
        types->setCurrentIndex(2);
        static_cast<QDialog*>(shown)->accept(); // as its Save button does
    });
    ASSERT_EQ(dlg.exec(), 1);
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(proposed, "arch");
    EXPECT_EQ(dlg.getSelectedFile(), d + "/crown.stl");
    EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptSave);
}

// The open dialog's hook is given what the dialog would show; its answer
// is the selection.
TEST_F(UiTest, FileDlgOpenHook)
{
    FileAnswers files;
    files.open({"/x/a.stl", "/x/b.obj"});
    QWidget parent;
    EXPECT_EQ(FileDlg::getOpenFileNames(&parent, "Open", "/x", "*.stl *.obj;;*.wtp"),
              QStringList({"/x/a.stl", "/x/b.obj"}));
    EXPECT_TRUE(FileDlg::getOpenFileNames(&parent, "Open", "/x", "*.stl").isEmpty()) << "beyond the answers";
    ASSERT_EQ(files.openRequests().size(), 2);
    EXPECT_EQ(files.openRequests()[0].parent, &parent);
    EXPECT_EQ(files.openRequests()[0].caption, "Open");
    EXPECT_EQ(files.openRequests()[0].directory, "/x");
    EXPECT_EQ(files.openRequests()[0].filters, QStringList({"*.stl *.obj", "*.wtp"}));
}

// A folder tree with meshes, other files, an empty folder and names the
// menu would read as shortcut marks.
TEST_F(UiTest, FileTreeMenuMirrorsTheTree)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(QDir(d).mkpath("sub/deeper"));
    ASSERT_TRUE(QDir(d).mkpath("empty"));
    for (const char* f : {"a.STL", "notes.txt", "Z&Y.3mf", "sub/b.obj", "sub/c.txt", "sub/deeper/d.stl", "noext"})
        touch(d + "/" + f);

    FileTreeMenu menu(d, {"stl", "obj", "3mf"});
    EXPECT_EQ(layout(menu), "a.STL empty/[] sub/[b.obj deeper/[d.stl]] Z&&Y.3mf");

    QSignalSpy chosen(&menu, qOverload<const QString&>(&FileTreeMenu::triggered));
    QMenu* sub = entry(menu, "sub")->menu();
    entry(*sub, "b.obj")->trigger();
    entry(*entry(*sub, "deeper")->menu(), "d.stl")->trigger();
    entry(menu, "Z&&Y.3mf")->trigger();
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen[0][0].toString(), d + "/sub/b.obj");
    EXPECT_EQ(chosen[1][0].toString(), d + "/sub/deeper/d.stl");
    EXPECT_EQ(chosen[2][0].toString(), d + "/Z&Y.3mf");
}

// A folder that is missing gives an empty menu; a link back to a parent
// folder is left out instead of being followed for ever.
TEST_F(UiTest, FileTreeMenuMissingAndLoopingFolders)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    EXPECT_TRUE(FileTreeMenu(d + "/missing", {"stl"}).actions().isEmpty());

    ASSERT_TRUE(QDir(d).mkpath("tree/sub"));
    touch(d + "/tree/sub/a.stl");
    ASSERT_EQ(::symlink(QFile::encodeName(d + "/tree").constData(), QFile::encodeName(d + "/tree/sub/up").constData()),
              0);
    ASSERT_TRUE(QDir(d).mkpath("other"));
    touch(d + "/other/o.stl");
    ASSERT_EQ(::symlink(QFile::encodeName(d + "/other").constData(),
                        QFile::encodeName(d + "/tree/sub/aside").constData()),
              0);
    FileTreeMenu menu(d + "/tree", {"stl"});
    EXPECT_EQ(layout(menu), "sub/[a.stl aside/[o.stl]]");
}

// The dialogs open in the nearest folder that exists (not the program's
// working folder), the save dialog proposing the name asked for; their
// size, type and date columns are as wide as their texts ("95.00 KiB" was
// cut to "95…iB").
TEST_F(UiTest, FileDialogsFolderAndColumns)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile scan(d + "/crown-with-a-long-name.stl");
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.write(QByteArray(97280, 'x'));
    scan.close();
    QString proposed, folder;
    int sizeWidth = 0, sizeText = 0;
    ModalAnswer answer([&](QWidget* w) {
        auto* shown = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(shown, nullptr);
        proposed = shown->findChild<QLineEdit*>("fileNameEdit")->text();
        folder = shown->directory().absolutePath();
        auto* tree = shown->findChild<QTreeView*>("treeView");
        auto* files = qobject_cast<QFileSystemModel*>(tree->model());
        ASSERT_NE(files, nullptr);
        const QModelIndex root = files->index(d);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files->rowCount(root) == 1; }));
        const QString text = files->data(files->index(0, 1, root)).toString();
        ASSERT_TRUE(text.contains("KiB")) << text.toStdString();
        QCoreApplication::processEvents();
        sizeWidth = tree->header()->sectionSize(1);
        sizeText = tree->fontMetrics().horizontalAdvance(text);
        static_cast<QDialog*>(shown)->reject();
    });
    for (const char* asked : {"/arch", "/Documents/Sorrelvaunt/arch"}) {
        SCOPED_TRACE(asked);
        FileSaveDlg dlg(nullptr, "Save", d + asked, saveAsFilter);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        ASSERT_EQ(dlg.exec(), 0);
        EXPECT_EQ(folder, d);
        EXPECT_EQ(proposed, "arch");
        EXPECT_GT(sizeWidth, sizeText) << "the size column cuts its text";
    }
    EXPECT_TRUE(FileDlg::getOpenFileNames(nullptr, "Open", d + "/missing/deeper", "*.stl").isEmpty());
    EXPECT_EQ(answer.count(), 3);
    EXPECT_EQ(folder, d);
    EXPECT_GT(sizeWidth, sizeText);
}
