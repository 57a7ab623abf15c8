#include "dialogs/FileItemWgt.h"
#include "dialogs/FileListDlg.h"

#include "FixtureLanguage.h"
#include "QtPrinters.h"
#include "SceneChild.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Utils.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <vector>

using namespace scenetest;

namespace {

QStringList rowNames(FileListDlg& dlg)
{
    QStringList names;
    for (FileItemWgt* row : dlg.rows())
        names << (row ? row->fileName() : QString("<no row>"));
    return names;
}

// The scene's display names in scene order.
QStringList sceneNames()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    QStringList names;
    for (const graph::ModelPtr& m : models) {
        QString name;
        bool picked = false;
        gm().getModelInfo(m, name, picked);
        names << name;
    }
    return names;
}

// Picked, by the scene and by the rows, as a string of 0 and 1 per model.
QString scenePicks(const graph::ModelPtrs& models)
{
    QString s;
    for (const graph::ModelPtr& m : models)
        s += m->isPicked() ? '1' : '0';
    return s;
}
QString rowPicks(FileListDlg& dlg)
{
    QString s;
    for (FileItemWgt* row : dlg.rows())
        s += row && row->isSelected() ? '1' : '0';
    return s;
}

void setScenePicks(const graph::ModelPtrs& models, const QString& picks)
{
    for (size_t i = 0; i < models.size(); ++i) {
        QString name;
        bool picked = false;
        gm().getModelInfo(models[i], name, picked);
        gm().toggleModel(name, picks[int(i)] == '1');
    }
}

void click(FileItemWgt* row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(row, Qt::LeftButton, modifiers, QPoint(10, row->height() / 2));
}

// Boxes "a", "b" and "c" side by side, in the scene in that order.
graph::ModelPtrs addThreeModels()
{
    const graph::ModelPtrs models = {box(10, -40, 0, "a"), box(10, 0, 0, "b"), box(10, 30, 0, "c")};
    addModels(models);
    return models;
}

void showAndWait(QWidget& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

QRect storedRectInFile()
{
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    return file.value("history/fileListDlgRect").toRect();
}

} // namespace

// Clicks on the rows pick in the scene: a plain click picks the row's model
// alone or, on a picked row, unpicks it with all others; a control-click
// changes that one model only.
SCENE_TEST(FileListDlg, ClicksPickInTheScene)
{
    const graph::ModelPtrs models = addThreeModels();
    FileListDlg dlg;
    showAndWait(dlg);
    ASSERT_EQ(rowNames(dlg), (QStringList{"a", "b", "c"}));

    struct Case {
        const char* before; // picked before, per model
        int row;
        bool ctrl;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"000", 1, false, "010"}, {"101", 1, false, "010"}, {"110", 0, false, "000"},
        {"010", 1, false, "000"}, {"111", 1, false, "000"}, {"010", 0, true, "110"},
        {"110", 1, true, "100"},  {"101", 1, true, "111"},  {"001", 2, true, "000"},
    };
    for (const Case& c : cases) {
        setScenePicks(models, c.before);
        ASSERT_EQ(rowPicks(dlg), c.before);
        click(dlg.rows()[c.row], c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(scenePicks(models), c.after) << c.before << " row " << c.row << (c.ctrl ? " ctrl" : "");
        EXPECT_EQ(rowPicks(dlg), c.after) << c.before << " row " << c.row << (c.ctrl ? " ctrl" : "");
    }
    EXPECT_EQ(rowNames(dlg), (QStringList{"a", "b", "c"})) << "clicks never rebuild the list";
}

// Picking in the 3D view re-highlights the rows, with no pick asked back of
// the scene; a picked row is white on blue, the others black on white.
SCENE_TEST(FileListDlg, RowsFollowTheView)
{
    const graph::ModelPtrs models = addThreeModels();
    FileListDlg dlg;
    showAndWait(dlg);
    EXPECT_EQ(rowPicks(dlg), "111") << "loaded, they are the picked ones";
    gm().clearPickedModel();
    QSignalSpy picks(&gm(), &GraphMgr::pickedModelChanged);

    gm().pickAll();
    EXPECT_EQ(rowPicks(dlg), "111");
    EXPECT_EQ(picks.count(), 1) << "the list asked the scene again";

    gm().setViewport(0, 0, 800, 600);
    gm().setHomeView();
    gm().render();
    int x = 0, y = 0;
    gm().getModelScreenPos(models[2], x, y);
    gm().clearPickedModel();
    picks.clear();
    // The view picks in GL window coordinates, which grow upwards.
    ASSERT_TRUE(gm().pointPickModel(x, 600 - y, false));
    ASSERT_EQ(scenePicks(models), "001");
    EXPECT_EQ(rowPicks(dlg), "001");
    EXPECT_EQ(picks.count(), 1) << "the list asked the scene again";

    FileItemWgt* picked = dlg.rows()[2];
    FileItemWgt* plain = dlg.rows()[0];
    EXPECT_EQ(picked->styleSheet(), "QLabel { color: white;}");
    EXPECT_EQ(plain->styleSheet(), "QLabel { color: black;}");
    const QImage on = grabImage(picked);
    const QImage off = grabImage(plain);
    EXPECT_TRUE(near(on.pixelColor(on.width() - 3, 2), QColor("#00a3ec")));
    EXPECT_TRUE(near(off.pixelColor(off.width() - 3, 2), QColor(Qt::white)));
    EXPECT_EQ(picked->label()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(plain->label()->palette().color(QPalette::WindowText), QColor(Qt::black));

    // Hovered rows are blue too, and white again when the mouse leaves.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(plain, &enter);
    EXPECT_TRUE(plain->isHovered());
    EXPECT_TRUE(near(grabImage(plain).pixelColor(off.width() - 3, 2), QColor("#00a3ec")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plain, &leave);
    EXPECT_TRUE(near(grabImage(plain).pixelColor(off.width() - 3, 2), QColor(Qt::white)));
}

// Loads, deletions, duplications, undo and redo rebuild the rows in scene
// order, each with the model's display name and pick state.
SCENE_TEST(FileListDlg, RebuiltWithTheScene)
{
    addModels({box(10, -40, 0, "a"), box(10, 0, 0, "b")});
    FileListDlg dlg;
    ASSERT_EQ(rowNames(dlg), (QStringList{"a", "b"}));

    auto expectInStep = [&](const char* step) {
        EXPECT_EQ(rowNames(dlg), sceneNames()) << step;
        graph::ModelPtrs models;
        gm().getModelList(models);
        EXPECT_EQ(rowPicks(dlg), scenePicks(models)) << step;
        const QVector<FileItemWgt*> rows = dlg.rows();
        for (int i = 0; i < rows.size() && i < int(models.size()); ++i)
            EXPECT_EQ(rows[i]->model(), models[size_t(i)]) << step << " row " << i;
    };

    addModels({box(10, 30, 0, "c")});
    EXPECT_EQ(rowNames(dlg).size(), 3);
    expectInStep("load");
    gm().clearPickedModel();

    gm().toggleModel("b", true);
    gm().deletePickedModel();
    EXPECT_EQ(rowNames(dlg), (QStringList{"a", "c"}));
    expectInStep("delete");

    gm().toggleModel("a", true);
    gm().duplicatePickedModel();
    EXPECT_EQ(rowNames(dlg).size(), 3);
    expectInStep("duplicate");

    gm().undoEdit();
    EXPECT_EQ(rowNames(dlg).size(), 2);
    expectInStep("undo");
    gm().undoEdit();
    EXPECT_EQ(rowNames(dlg).size(), 3);
    EXPECT_TRUE(rowNames(dlg).contains("b"));
    expectInStep("second undo");
    gm().redoEdit();
    expectInStep("redo");
    gm().redoEdit();
    EXPECT_EQ(rowNames(dlg).size(), 3);
    expectInStep("second redo");

    gm().newProj();
    EXPECT_TRUE(dlg.rows().isEmpty());
}

// The content and the rows scale with the font size, in single-precision
// products truncated; rows made before a change keep their height.
SCENE_TEST(FileListDlg, SizesFollowTheFontSize)
{
    addModels({box(10, -40, 0, "a")});
    struct Case {
        FontSize size;
        int w, h, row;
    };
    const std::vector<Case> cases = {
        {FontSizeMedium, 260, 286, 41}, {FontSizeLarge, 340, 374, 54}, {FontSizeSmall, 200, 220, 32}};
    for (const Case& c : cases) {
        FontSizeScope scope(c.size);
        FileListDlg dlg;
        EXPECT_EQ(dlg.height(), c.h + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(dlg.minimumWidth(), c.w + 2 * TitleDlg::shadowWidth) << c.size;
        ASSERT_EQ(dlg.rows().size(), 1);
        EXPECT_EQ(dlg.rows()[0]->height(), c.row) << c.size;
        EXPECT_EQ(dlg.list()->item(0)->sizeHint().height(), c.row) << c.size;
    }

    FileListDlg dlg;
    dlg.show();
    int rowHeight = 32; // as the rows were made
    for (const Case& c : cases) {
        uiState().setFontSize(c.size, nullptr);
        EXPECT_EQ(dlg.height(), c.h + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(dlg.minimumWidth(), c.w + 2 * TitleDlg::shadowWidth) << c.size;
        EXPECT_EQ(dlg.list()->minimumWidth(), c.w) << c.size;
        EXPECT_EQ(dlg.titleBarHeight(), int(28 * Utils::fontScaleFactor(c.size))) << c.size;
        EXPECT_EQ(dlg.rows()[0]->height(), rowHeight) << c.size;
        if (c.size == FontSizeLarge) {
            addModels({box(10, 0, 0, "b")}); // a rebuild
            rowHeight = 54;
            EXPECT_EQ(dlg.rows()[0]->height(), 54);
            EXPECT_EQ(dlg.rows()[1]->height(), 54);
        }
    }

    useLanguage(fixtureLanguage);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Liste des modèles"));
    useLanguage("en_US");
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle(), "File List");
}

// A first start opens it at the main window's top right, below the menu
// bar; its close button stores the place at once.
SCENE_CHILD_TEST(FileListDlgChild, FirstPlaceAndClose)
{
    ASSERT_TRUE(Singleton<ConfigMgr>::instance()->fileListDlgRect.isNull());
    QMainWindow main;
    main.menuBar()->addMenu("File");
    main.setGeometry(120, 60, 1000, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    FileListDlg dlg(&main);
    const int titleBar = dlg.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(dlg.pos(), QPoint(main.x() + main.width() - 200 - 8,
                                main.y() + 2 * titleBar + main.menuBar()->height() + 8));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    dlg.move(300, 240);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.geometry().topLeft() == QPoint(300, 240); }));
    const QRect placed = dlg.geometry();
    QTest::mouseClick(dlg.titleBar()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->fileListDlgRect, placed);
    EXPECT_EQ(storedRectInFile(), placed);
}

// The next start opens it where it was closed, in its stored size.
SCENE_CHILD_TEST(FileListDlgChild, OpensWhereClosed)
{
    const QRect stored = storedRectInFile();
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.topLeft(), QPoint(300, 240));
    QMainWindow main;
    main.setGeometry(120, 60, 1000, 700);
    FileListDlg dlg(&main);
    EXPECT_EQ(dlg.geometry(), stored);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.geometry().topLeft(), stored.topLeft());
}

TEST(FileListDlg, OpensWhereItWasClosed)
{
    StartupChild first;
    ASSERT_TRUE(runSceneChild(first, "FileListDlgChild.FirstPlaceAndClose"));
    StartupChild next;
    next.setEnv("HOME", first.home());
    EXPECT_TRUE(runSceneChild(next, "FileListDlgChild.OpensWhereClosed"));
}
