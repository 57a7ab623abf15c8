// A loaded model is drawn before the load's test of its mesh has ended; the
// test then marks it where a person looks: the red outline around it, the
// model list naming the problem in red, the repair hint beside it, and the
// automatic placing on the platform, which needs the test's level plane.
#include "OpenBoxStl.h"
#include "WalkKit.h"

#include "back/ConfigMgr.h"
#include "dialogs/FileItemWgt.h"
#include "dialogs/FileListDlg.h"
#include "graph/MeshModel.h"
#include "kit/FileDlg.h"
#include "workspace/GraphicsView.h"
#include "workspace/OverlayMenu.h"
#include "workspace/RepairTipMgr.h"

#include <QDir>
#include <QFile>
#include <QGLWidget>
#include <QImage>

using namespace programtest;

namespace {


graph::MeshModelPtr onlyModel()
{
    graph::ModelPtrs models;
    Singleton<GraphMgr>::instance()->getModelList(models);
    return models.size() == 1 ? std::dynamic_pointer_cast<graph::MeshModel>(models.front()) : nullptr;
}

// The view's frame as drawn now.
QImage frame(MainWindow& w)
{
    QGLWidget* gl = w.view()->glWidget();
    gl->repaint();
    gl->makeCurrent();
    return gl->grabFrameBuffer();
}

// The error outline's red (lit, so not pure).
bool red(const QColor& c)
{
    return c.red() > 140 && c.green() < 70 && c.blue() < 70;
}

// Pixels red in the frame that were not red in the earlier one (the view's
// own red marks, as the axes, are in both).
int newRedPixels(const QImage& now, const QImage& earlier)
{
    int n = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x)
            n += red(now.pixelColor(x, y)) && !(earlier.valid(x, y) && red(earlier.pixelColor(x, y))) ? 1 : 0;
    return n;
}

FileItemWgt* rowOf(FileListDlg& list, const QString& name)
{
    for (FileItemWgt* row : list.rows())
        if (row && row->fileName() == name)
            return row;
    return nullptr;
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, TheTestMarksTheModelAfterItIsDrawn)
{
    const QString file = qEnvironmentVariable("SV_CASES") + "/open-box.stl";
    ProgramRun run;
    // No to the question whether to save at the close.
    run.answer = [](MsgDlg& box) { return box.buttonTexts().size() == 3 ? 1 : 2; };
    run.hooks.open = [&](const FileDlg::Request&) { return QStringList{file}; };
    run.hooks.driver = [&](MainWindow& w) {
        // Repair hints on, as the preferences can set them.
        Singleton<ConfigMgr>::instance()->repairHints = true;
        // The model list open, as a technician keeps it.
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(40)));
        auto* list = w.findChild<FileListDlg*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(walk::waitFor([&] { return list->isVisible(); }));

        // What the window shows when the model arrives: the verdict comes
        // after it, so it is drawn plain, and the list names no problem.
        bool seen = false;
        QImage atFirst;
        QString problemAtFirst = "none";
        bool pendingAtFirst = false;
        zrmesh::AABB boxAtFirst;
        QStringList order;
        GraphMgr& g = *Singleton<GraphMgr>::instance();
        const auto loaded = QObject::connect(&g, &GraphMgr::modelLoaded, [&](const graph::ModelPtrs&) {
            order << "loaded";
            const graph::MeshModelPtr model = onlyModel();
            if (!model || seen)
                return;
            seen = true;
            pendingAtFirst = model->meshCheckPending() && model->meshCheckState() == 0;
            boxAtFirst = model->aabb();
            if (FileItemWgt* row = rowOf(*list, "open-box.stl"))
                problemAtFirst = row->problem();
            atFirst = frame(w);
        });
        const auto checked = QObject::connect(&g, &GraphMgr::modelChecked, [&](const graph::ModelPtrs& models) {
            order << QString("checked %1").arg(models.size());
        });

        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(34)));
        ASSERT_TRUE(walk::waitFor([&] { return idle() && onlyModel() && onlyModel()->meshCheckState() != 0; }));
        QObject::disconnect(loaded);
        QObject::disconnect(checked);
        EXPECT_EQ(order, (QStringList{"loaded", "checked 1"}));
        EXPECT_TRUE(pendingAtFirst) << "the model came before its verdict";
        EXPECT_EQ(problemAtFirst, QString()) << "no problem named before the test ends";
        ASSERT_FALSE(atFirst.isNull());

        // The verdict: the list names the problem, in red, and the hint
        // stands beside the model.
        const graph::MeshModelPtr model = onlyModel();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->meshCheckState(), 1);
        EXPECT_FALSE(model->meshCheckPending());
        FileItemWgt* row = rowOf(*list, "open-box.stl");
        ASSERT_NE(row, nullptr);
        const QString problem = "The mesh is not closed or not consistently oriented: 4 open edges (holes in the "
                                "surface). Repair the model (Edit > Repair Model).";
        EXPECT_EQ(row->problem(), problem);
        EXPECT_EQ(row->toolTip(), problem);
        auto* tip = w.overlay()->findChild<RepairTipWgt*>();
        ASSERT_NE(tip, nullptr) << "the repair hint beside the model";
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->toolTip(), problem);

        // The automatic placing waited for the test: the box stands on the
        // platform now, no longer where the file put it.
        EXPECT_NEAR(boxAtFirst.min.z, 4.0f, 1e-3f);
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-3f);

        // Unpicked (its row clicked), the model shows the red outline.
        if (row->isSelected()) {
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            ASSERT_TRUE(walk::waitFor([&] { return !row->isSelected(); }));
        }
        EXPECT_TRUE(row->styleSheet().contains("#d0021b")) << "named in red";
        EXPECT_GT(newRedPixels(frame(w), atFirst), 50) << "the red outline";
        walk::shotOfWindow(&w, "load-check-marked");
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(LoadWalk, TheTestMarksTheModelAfterItIsDrawn)
{
    StartupChild child;
    const QString dir = child.root() + "/cases";
    QDir().mkpath(dir);
    child.setEnv("SV_CASES", dir);
    QFile stl(dir + "/open-box.stl");
    ASSERT_TRUE(stl.open(QIODevice::WriteOnly));
    // Floating 4 mm above the platform.
    ASSERT_EQ(stl.write(openBoxStl(3, 3, 4)), 10 * 50 + 84);
    stl.close();
    EXPECT_TRUE(walk::run(child, "ProgramChild.TheTestMarksTheModelAfterItIsDrawn"));
}
