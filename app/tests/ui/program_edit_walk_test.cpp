// Editing as a technician walks it, in the whole program, by keys and clicks
// on the main window, the view and the panels: new models on the platform,
// the keys of the window, labels, bases, the save question and the file
// dialog's proposal.

#include "ModalAnswer.h"
#include "ProgramChild.h"
#include "Shots.h"

#include "back/ConfigMgr.h"
#include "back/UiStateMgr.h"
#include "flows/LoadDlgMgr.h"
#include "kit/FileDlg.h"
#include "workspace/GraphicsView.h"
#include "workspace/OverlayMenu.h"

#include "graph/BaseFrame.h"
#include "graph/Model.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace programtest;

namespace {

GraphMgr& gm() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }

graph::ModelPtrs models()
{
    graph::ModelPtrs all;
    gm().getModelList(all);
    return all;
}

graph::ModelPtrs picked()
{
    graph::ModelPtrs all;
    gm().getPickedModelList(all);
    return all;
}

// The larger of the x and y gaps between two footprints: above 0 when they
// do not touch.
float gapBetween(const zrmesh::AABB& a, const zrmesh::AABB& b)
{
    return std::max(std::max(a.min.x - b.max.x, b.min.x - a.max.x), std::max(a.min.y - b.max.y, b.min.y - a.max.y));
}

bool onPlatform(const zrmesh::AABB& b)
{
    const zrmesh::Vector3 size = graph::Singleton<graph::Scene>::instance()->getBaseFrame()->getFrameSize();
    return b.min.x >= -size.x / 2 && b.max.x <= size.x / 2 && b.min.y >= -size.y / 2 && b.max.y <= size.y / 2;
}

QString name(const graph::ModelPtr& m) { return QString::fromStdString(m->name()); }

// The window as drawn, for the pictures: its widgets, and the view's
// OpenGL frame (which holds the overlay) in its place. Grabbing the screen
// would catch other windows of a shared display.
void saveWindowShot(MainWindow& w, const QString& name)
{
    if (shotDir().isEmpty())
        return;
    QPixmap picture = w.grab();
    QGLWidget* gl = w.view()->glWidget();
    gl->repaint();
    gl->makeCurrent();
    const QImage frame = gl->grabFrameBuffer();
    {
        QPainter paint(&picture);
        paint.drawImage(gl->mapTo(&w, QPoint(0, 0)), frame);
    }
    QDir().mkpath(shotDir());
    picture.save(QDir(shotDir()).filePath(name + ".png"), "PNG");
}

// A click on a panel's widget as the mouse gives it: on the view, where
// the overlay's proxy hands it on.
void clickOn(MainWindow& w, QWidget* target)
{
    const QPoint at = target->mapTo(w.overlay(), target->rect().center());
    QApplication::setActiveWindow(&w);
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
}

// A closed mesh as an ASCII STL file; the file's path.
QString writeStl(const QString& path, const std::vector<zrmesh::Vector3>& v,
                 const std::vector<std::array<int, 3>>& faces)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QTextStream out(&f);
    out << "solid shape\n";
    for (const auto& face : faces) {
        out << "facet normal 0 0 0\nouter loop\n";
        for (int i : face)
            out << "vertex " << v[size_t(i)].x << " " << v[size_t(i)].y << " " << v[size_t(i)].z << "\n";
        out << "endloop\nendfacet\n";
    }
    out << "endsolid shape\n";
    return path;
}

// A box of that size, its lower corner at the origin.
QString writeBox(const QString& path, float x, float y, float z)
{
    const std::vector<zrmesh::Vector3> v{{0, 0, 0}, {x, 0, 0}, {0, y, 0}, {x, y, 0},
                                         {0, 0, z}, {x, 0, z}, {0, y, z}, {x, y, z}};
    return writeStl(path, v,
                    {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                     {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
}

// A UV sphere standing on its lowest vertex: a coarse stand-in for the
// scanned 2 M-triangle ball.
QString writeSphere(const QString& path, float radius, int slices, int stacks)
{
    std::vector<zrmesh::Vector3> v{{0, 0, 0}};
    for (int s = 1; s < stacks; ++s) {
        const double phi = -M_PI / 2 + M_PI * s / stacks;
        for (int k = 0; k < slices; ++k) {
            const double theta = 2 * M_PI * k / slices;
            v.emplace_back(float(radius * std::cos(phi) * std::cos(theta)),
                           float(radius * std::cos(phi) * std::sin(theta)), float(radius + radius * std::sin(phi)));
        }
    }
    v.emplace_back(0.0f, 0.0f, 2 * radius);
    const int top = int(v.size()) - 1;
    const auto ring = [&](int s, int k) { return 1 + (s - 1) * slices + k % slices; };
    std::vector<std::array<int, 3>> faces;
    for (int k = 0; k < slices; ++k) {
        faces.push_back({0, ring(1, k + 1), ring(1, k)});
        faces.push_back({top, ring(stacks - 1, k), ring(stacks - 1, k + 1)});
    }
    for (int s = 1; s < stacks - 1; ++s)
        for (int k = 0; k < slices; ++k) {
            faces.push_back({ring(s, k), ring(s, k + 1), ring(s + 1, k + 1)});
            faces.push_back({ring(s, k), ring(s + 1, k + 1), ring(s + 1, k)});
        }
    return writeStl(path, v, faces);
}

// Chooses the menu's action as a person does: a click on the menu's title
// in the menu bar, then on the entry.
void choose(MainWindow& w, QMenu* menu, QAction* action)
{
    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
}

// Where the model's box centre is on the view.
QPoint onView(const graph::ModelPtr& model)
{
    int x = 0, y = 0;
    gm().getModelScreenPos(model, x, y);
    return {x, y};
}

// The window as the active one, whoever else shows windows on the display.
void activate(MainWindow& w)
{
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

// Text typed into a field, clicked first as a person does. The keys go to
// the field as to the focus widget (the X focus may be another program's
// on a shared display).
void type(MainWindow& w, QLineEdit* field, const QString& text)
{
    clickOn(w, field);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The key as a person presses it with the window active: to the widget
// with the focus. Other programs on the same display may take the X focus
// between two steps; the window is made the active one again first.
void press(MainWindow& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QApplication::setActiveWindow(&w);
    QWidget* to = QApplication::focusWidget();
    QTest::keyClick(to ? to : &w, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

// A drag on the view with the button held, as the mouse gives it.
void drag(QWidget* view, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers)
{
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, modifiers);
        QApplication::sendEvent(view, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

// Runs the walk in a child; the child's own report lies in the program's
// log (the program takes standard output), shown here when it failed.
::testing::AssertionResult walk(const char* childCase)
{
    StartupChild child;
    ::testing::AssertionResult result = runSceneChild(child, QString("ProgramChild.") + childCase);
    if (!result) {
        for (const QString& dir : {child.runtime(), child.tmp()}) {
            QFile log(dir + "/.Sorrelvaunt/ui.log");
            if (log.open(QIODevice::ReadOnly))
                result << "\n" << log.readAll().right(20000).constData();
        }
    }
    return result;
}

} // namespace

// Ten arches loaded one after the other with "Auto layout imported
// models" on, each by Ctrl+O: each stands on the platform or is told to
// have no room, none touches another, and each is the picked model once
// loaded. A Ctrl+V copy goes the same way.
PROGRAM_CHILD_TEST(ProgramChild, EditWalkTenArches)
{
    ProgramRun run;
    run.answer = [](MsgDlg&) { return 1; };
    run.hooks.open = [](const FileDlg::Request&) { return QStringList{archPath()}; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(Singleton<ConfigMgr>::instance()->autoLayout);
        activate(w);
        for (int i = 1; i <= 10; ++i) {
            SCOPED_TRACE(i);
            run.boxes.clear();
            press(w, Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(waitUntil([i] { return modelCount() == i && idle(); }));
            QCoreApplication::processEvents();
            const graph::ModelPtrs all = models();
            const graph::ModelPtr newest = all.back();
            EXPECT_EQ(picked(), graph::ModelPtrs{newest}) << "the loaded arch is the picked one";
            const zrmesh::AABB box = newest->allAABB();
            EXPECT_NEAR(box.min.z, 0.0f, 1e-3f);
            if (onPlatform(box))
                EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();
            else
                EXPECT_EQ(run.boxes, QStringList{"Information|No room on the platform for " + name(newest) + "."});
            for (size_t j = 0; j + 1 < all.size(); ++j)
                EXPECT_GT(gapBetween(box, all[j]->allAABB()), 2.9f) << name(all[j]).toStdString();
        }
        saveWindowShot(w, "edit-ten-arches");
        const graph::ModelPtrs ten = models();
        const int inside = int(std::count_if(ten.begin(), ten.end(),
                                              [](const graph::ModelPtr& m) { return onPlatform(m->allAABB()); }));
        EXPECT_EQ(inside, 1) << "one arch fits the Brisko's platform";

        // Ctrl+V copies the picked arch beside all others and picks the copy.
        run.boxes.clear();
        const graph::ModelPtr source = picked().front();
        press(w, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(modelCount(), 11);
        const graph::ModelPtr copy = models().back();
        EXPECT_EQ(picked(), graph::ModelPtrs{copy});
        EXPECT_EQ(run.boxes, QStringList{"Information|No room on the platform for " + name(copy) + "."});
        for (const graph::ModelPtr& m : models())
            if (m != copy) {
                EXPECT_GT(gapBetween(copy->allAABB(), m->allAABB()), 2.9f);
            }
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(EditWalk, TenArchesOneAfterAnother)
{
    EXPECT_TRUE(walk("EditWalkTenArches"));
}

// The window's keys, with the mouse nowhere near the view: M and R open
// their panels, Escape leaves the panel and the label mode as their
// buttons do, a text field keeps its letters, Delete removes the picked
// model undoably; the menus show the keys.
PROGRAM_CHILD_TEST(ProgramChild, EditWalkKeys)
{
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg&) { return 1; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        activate(w);
        // The focus on the menu bar, away from the view.
        w.menuBar()->setFocus();
        OverlayMenu& menu = *w.overlay();
        press(w, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(picked().size(), 1u);

        press(w, Qt::Key_M);
        EXPECT_TRUE(menu.positionWgt()->isVisible()) << "M opens the rotation panel";
        press(w, Qt::Key_Escape);
        EXPECT_FALSE(menu.positionWgt()->isVisible()) << "Escape closes it";
        EXPECT_FALSE(menu.positionBtn()->button()->isChecked());
        press(w, Qt::Key_R);
        ASSERT_TRUE(menu.toolWgt()->isVisible()) << "R opens the tool panel";

        // Label placement, then Escape leaves it as unchecking its button does.
        QTest::mouseClick(menu.toolWgt()->labelToggle(), Qt::LeftButton);
        ASSERT_EQ(ui().uiMode(), UiModeLabels);
        // Letters typed into the text field stay there.
        QLineEdit* content = menu.toolWgt()->contentField();
        type(w, content, "Mr R");
        EXPECT_EQ(content->text(), "Mr R");
        EXPECT_FALSE(menu.positionWgt()->isVisible());
        EXPECT_TRUE(menu.toolWgt()->isVisible());
        saveWindowShot(w, "edit-label-panel");
        w.menuBar()->setFocus();
        press(w, Qt::Key_Escape);
        EXPECT_EQ(ui().uiMode(), UiModeModels) << "Escape leaves the label mode";
        EXPECT_FALSE(menu.toolWgt()->labelToggle()->isChecked());
        press(w, Qt::Key_Escape);
        EXPECT_FALSE(menu.toolWgt()->isVisible()) << "a second Escape closes the panel";

        // Delete removes the picked model; Ctrl+Z brings it back.
        press(w, Qt::Key_Delete);
        EXPECT_EQ(modelCount(), 0);
        EXPECT_TRUE(w.windowTitle().endsWith("*"));
        press(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(modelCount(), 1);

        // The Edit menu names the keys.
        const QAction* del = w.action(47);
        EXPECT_EQ(del->shortcut(), QKeySequence(Qt::Key_Delete));
        EXPECT_TRUE(del->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Backspace)));
        w.editMenu()->popup(w.mapToGlobal(QPoint(40, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.editMenu()));
        saveShot(w.editMenu(), "edit-menu-keys");
        w.editMenu()->hide();
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(EditWalk, KeysOfTheWindow)
{
    EXPECT_TRUE(walk("EditWalkKeys"));
}

// With the printing dialog open the window behind takes none of its keys:
// Ctrl+O, M, Delete and Escape all do nothing there, also after the dialog
// stepped aside for a slice and came back (its stand-in here hides and
// shows itself as the printing dialog does around a slice).
PROGRAM_CHILD_TEST(ProgramChild, EditWalkModal)
{
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg&) { return 1; };
    int opened = 0;
    run.hooks.open = [&](const FileDlg::Request&) {
        ++opened;
        return QStringList{};
    };
    QDialog* printing = nullptr;
    MainWindow::setPrintingDlgMaker([&](QWidget* parent) { return printing = new QDialog(parent); });
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        activate(w);
        ASSERT_NE(printing, nullptr);
        // Without a dialog the key opens the load dialog.
        press(w, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(opened, 1);
        const auto keysDoNothing = [&](const char* when) {
            SCOPED_TRACE(when);
            for (auto [key, modifiers] : {std::pair<int, Qt::KeyboardModifiers>{Qt::Key_O, Qt::ControlModifier},
                                          {Qt::Key_M, Qt::NoModifier},
                                          {Qt::Key_Delete, Qt::NoModifier},
                                          {Qt::Key_Escape, Qt::NoModifier}}) {
                // As on a display without a window manager: the window
                // behind stays the active one.
                QApplication::setActiveWindow(&w);
                QTest::keyClick(&w, Qt::Key(key), modifiers);
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(opened, 1) << "Ctrl+O opened the load dialog";
            EXPECT_FALSE(w.overlay()->positionWgt()->isVisible());
            EXPECT_EQ(modelCount(), 1);
            EXPECT_TRUE(printing->isVisible());
        };
        bool checked = false;
        // The dialog opens once the click has been handled, and its modal
        // run holds the event loop: look again until it is up.
        std::function<void()> whileOpen = [&] {
            if (!printing->isVisible()) {
                QTimer::singleShot(10, &w, whileOpen);
                return;
            }
            ASSERT_TRUE(QTest::qWaitForWindowExposed(printing));
            keysDoNothing("open");
            // Aside for a slice: hidden, which ends its run.
            printing->hide();
            checked = true;
        };
        QTimer::singleShot(0, &w, whileOpen);
        QTest::mouseClick(w.overlay()->printBtn()->button(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return checked; }));
        // Back when the slice is done.
        printing->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(printing));
        keysDoNothing("back after a slice");
        printing->reject();
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    MainWindow::setPrintingDlgMaker(nullptr);
}

TEST(EditWalk, ModalDialogTakesTheKeys)
{
    EXPECT_TRUE(walk("EditWalkModal"));
}

// A label placed is the picked one: a new text and Apply change it; a click
// on the same spot picks it instead of stacking a second label on it; a
// click beside the model picks none, and Apply then sets the next label's
// text only.
PROGRAM_CHILD_TEST(ProgramChild, EditWalkLabels)
{
    ProgramRun run;
    run.args = QStringList{writeBox(QDir::tempPath() + "/block.stl", 30, 20, 12)};
    run.answer = [](MsgDlg&) { return 1; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        activate(w);
        OverlayMenu& menu = *w.overlay();
        const graph::ModelPtr block = models().front();
        QTest::mouseClick(menu.toolBtn()->button(), Qt::LeftButton);
        ASSERT_TRUE(menu.toolWgt()->isVisible());
        QTest::mouseClick(menu.toolWgt()->labelToggle(), Qt::LeftButton);
        ASSERT_EQ(ui().uiMode(), UiModeLabels);
        QWidget* view = w.view()->viewport();
        const QPoint spot = onView(block);
        QTest::mouseMove(view, spot);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, spot);
        ASSERT_EQ(block->fontModels().size(), 1u) << "the click placed a label";
        EXPECT_EQ(block->fontModels()[0]->param().text, "Quillmarsh");

        // A new text and Apply: the label placed takes it.
        QLineEdit* content = menu.toolWgt()->contentField();
        type(w, content, "Case 42");
        clickOn(w, menu.toolWgt()->applyButton());
        ASSERT_EQ(block->fontModels().size(), 1u);
        EXPECT_EQ(block->fontModels()[0]->param().text, "Case 42");
        EXPECT_EQ(Singleton<ConfigMgr>::instance()->fontModel.content, "Case 42");

        // The same spot again: that label, not a second one.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, spot);
        EXPECT_EQ(block->fontModels().size(), 1u);
        saveWindowShot(w, "edit-label-applied");

        // Beside the model nothing is picked: Apply changes no label.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, view->height() - 120));
        type(w, content, "Next");
        clickOn(w, menu.toolWgt()->applyButton());
        EXPECT_EQ(block->fontModels()[0]->param().text, "Case 42");
        EXPECT_EQ(Singleton<ConfigMgr>::instance()->fontModel.content, "Next");

        // Ctrl+Z takes back the new text.
        w.menuBar()->setFocus();
        press(w, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(block->fontModels().size(), 1u);
        EXPECT_EQ(block->fontModels()[0]->param().text, "Quillmarsh");
        press(w, Qt::Key_Escape);
        EXPECT_EQ(ui().uiMode(), UiModeModels);
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(EditWalk, LabelsApplyToThePickedLabel)
{
    EXPECT_TRUE(walk("EditWalkLabels"));
}

// "Generate Base" on a closed model: one that stands on a flat area needs
// none ("Flat base detected"); a sphere touching the platform at one point
// is told apart: closed, nothing to close, and no flat area to stand on.
PROGRAM_CHILD_TEST(ProgramChild, EditWalkBase)
{
    ProgramRun run;
    run.args = QStringList{writeSphere(QDir::tempPath() + "/ball.stl", 15, 48, 32)};
    run.answer = [](MsgDlg&) { return 1; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        activate(w);
        const auto generate = [&] {
            run.boxes.clear();
            // OK in the options dialog once it is up.
            ModalAnswer ok([](QWidget* dlg) {
                for (QPushButton* b : dlg->findChildren<QPushButton*>())
                    if (b->text() == "OK")
                        QTest::mouseClick(b, Qt::LeftButton);
            });
            choose(w, w.editMenu(), w.action(66));
            EXPECT_EQ(ok.count(), 1);
            ASSERT_TRUE(waitUntil([&] { return idle() && !run.boxes.isEmpty(); }));
        };
        press(w, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(picked().size(), 1u);
        generate();
        EXPECT_EQ(run.boxes, QStringList{"Information|No base generated for ball.stl: the model is closed, with no "
                                         "open side for a base to close, and has no flat area at its bottom to "
                                         "stand on."});

        Singleton<LoadDlgMgr>::instance()->loadFile(writeBox(QDir::tempPath() + "/block.stl", 30, 20, 12));
        ASSERT_TRUE(waitUntil([] { return modelCount() == 2 && idle(); }));
        // The block alone, by a click on it.
        const graph::ModelPtr block = models().back();
        QWidget* view = w.view()->viewport();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, onView(block));
        ASSERT_EQ(picked(), graph::ModelPtrs{block});
        generate();
        EXPECT_EQ(run.boxes, QStringList{"Information|Flat base detected. Selected model(s) do not need bases to be "
                                         "generated. "});
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(EditWalk, BaseOnlyForAFlatBottom)
{
    EXPECT_TRUE(walk("EditWalkBase"));
}

// Save As proposes the first model's name, in a folder that exists. Saving
// the models with their supports as a new .stl asks nothing; over the file
// a model was loaded from it asks first, and No leaves that file as it was.
PROGRAM_CHILD_TEST(ProgramChild, EditWalkSaveAs)
{
    const QString dir = QDir::tempPath();
    const QString scan = dir + "/arch.stl";
    QFile::remove(scan);
    ASSERT_TRUE(QFile::copy(archPath(), scan));
    ProgramRun run;
    run.args = QStringList{scan};
    run.answer = [](MsgDlg&) { return 1; };
    QStringList proposed;
    QString answer;
    run.hooks.save = [&](const FileDlg::Request& r) {
        proposed << r.directory;
        return FileDlg::SaveAnswer{answer, QString()};
    };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        Singleton<LoadDlgMgr>::instance()->loadFile(writeBox(dir + "/block.stl", 10, 10, 10));
        ASSERT_TRUE(waitUntil([] { return modelCount() == 2 && idle(); }));
        activate(w);
        OverlayMenu& menu = *w.overlay();
        gm().pickAll();
        QTest::mouseClick(menu.supportBtn()->button(), Qt::LeftButton);
        ASSERT_TRUE(menu.supportWgt()->isVisible());
        QTest::mouseClick(menu.supportWgt()->generateBtn(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return idle() && gm().getModelSupportCnt() > 0; }));
        QCoreApplication::processEvents();

        // A new name: saved at once, no question.
        run.boxes.clear();
        answer = dir + "/arch-supported.stl";
        choose(w, w.fileMenu(), w.action(35));
        ASSERT_TRUE(waitUntil([&] { return idle() && QFile::exists(answer); }));
        ASSERT_EQ(proposed.size(), 1);
        EXPECT_EQ(QFileInfo(proposed[0]).fileName(), "arch") << "the first model's name";
        EXPECT_TRUE(QFileInfo(proposed[0]).dir().exists());
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();

        // Over the scan it came from: asked, and No keeps the scan.
        QFile original(archPath());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        answer = scan;
        choose(w, w.fileMenu(), w.action(35));
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil(idle));
        EXPECT_EQ(run.boxes, QStringList{"Information|In order to ensure a successful print, it's highly recommended "
                                         "to alter the original file name prior to saving the supports. Continue "
                                         "anyway? "});
        QFile kept(scan);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == bytes);
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(EditWalk, SaveAsAsksOnlyOverTheLoadedFile)
{
    EXPECT_TRUE(walk("EditWalkSaveAs"));
}

// In support editing Delete removes the picked supports, undoably, and
// Escape leaves support editing as its Back button does.
PROGRAM_CHILD_TEST(ProgramChild, EditWalkSupports)
{
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg&) { return 1; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        activate(w);
        OverlayMenu& menu = *w.overlay();
        QTest::mouseClick(menu.supportBtn()->button(), Qt::LeftButton);
        QTest::mouseClick(menu.supportWgt()->generateBtn(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return idle() && gm().getModelSupportCnt() > 0; }));
        QCoreApplication::processEvents();
        const int supports = gm().getModelSupportCnt();
        QTest::mouseClick(menu.supportWgt()->editBtn(), Qt::LeftButton);
        ASSERT_EQ(ui().uiMode(), UiModeSupports);
        // Support editing is prepared by a task; Delete is off until it ends
        // and the panel's buttons come back.
        ASSERT_TRUE(waitUntil([&] { return idle() && menu.supportWgt()->editBtn()->isEnabled(); }));

        // Control and a drag over the whole view pick every support.
        QWidget* view = w.view()->viewport();
        drag(view, QPoint(5, 5), QPoint(view->width() - 5, view->height() - 5), Qt::ControlModifier);
        ASSERT_GT(gm().getPickedSupportCnt(), 0);
        EXPECT_TRUE(w.action(47)->isEnabled());
        press(w, Qt::Key_Delete);
        EXPECT_LT(gm().getModelSupportCnt(), supports);
        EXPECT_EQ(gm().getPickedSupportCnt(), 0);
        press(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(gm().getModelSupportCnt(), supports);

        press(w, Qt::Key_Escape);
        EXPECT_EQ(ui().uiMode(), UiModeModels) << "Escape leaves support editing";
        EXPECT_FALSE(menu.supportWgt()->editBtn()->isChecked());
        EXPECT_EQ(modelCount(), 1) << "Delete there took no model";
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(EditWalk, DeleteAndEscapeInSupportEditing)
{
    EXPECT_TRUE(walk("EditWalkSupports"));
}
