#pragma once

// Window tests that need the scene front. GraphMgr builds the scene with an
// OpenGL context current, which Qt's offscreen platform cannot give, so each
// such case runs in a child of its own on the X server (the suite runs under
// scripts/with-xvfb.sh), with its own HOME, TMPDIR and runtime folder, the
// DejaVu Sans application font of the window tests and a context current
// before the case starts; the scene front is shut down after it:
//
//   SCENE_TEST(FileListDlg, Name) { ... }   // the body runs in the child
//
// SCENE_CHILD_TEST with runSceneChild gives a parent that prepares the
// child's home first, or runs several children on one home.

#include "StartupChild.h"
#include "UiTest.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"

#include "graph/MeshModel.h"
#include "graph/SlcModel.h"

#include <zrmesh/Mesh.h>

#include <QFont>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

// A compatibility context of the scene's version, made current once on the
// GUI thread and kept for the child's life; false without one.
inline bool makeSceneContextCurrent()
{
    static QOpenGLContext* context = nullptr;
    static QOffscreenSurface* surface = nullptr;
    if (!context) {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        surface = new QOffscreenSurface();
        surface->setFormat(format);
        surface->create();
        context = new QOpenGLContext();
        context->setFormat(format);
        if (!context->create())
            return false;
    }
    return context->makeCurrent(surface);
}

class SceneChildCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testApp(), nullptr);
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        QApplication::setFont(font);
        Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
        ASSERT_TRUE(makeSceneContextCurrent()) << "needs an X display: run under scripts/with-xvfb.sh";
    }
    // As the program's shutdown does: the collision thread must not outlive
    // the case into the child's exit.
    void TearDown() override { Singleton<GraphMgr>::instance()->uninitialize(); }
};

#define SCENE_CHILD_TEST(suite, name)                                                                           \
    GTEST_TEST_(suite, DISABLED_##name, SceneChildCase, ::testing::internal::GetTypeId<SceneChildCase>())

// Runs "Suite.Name" of SCENE_CHILD_TEST in a child on an X server of its
// own, unless the caller gave the child a launcher: on a server shared with
// the rest of a parallel run, another test's window takes the keyboard focus
// now and then, and with it the shortcuts and key presses of this one. The
// child's folders are prepared first when asked.
inline ::testing::AssertionResult runSceneChild(StartupChild& child, const QString& childCase)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return ::testing::AssertionFailure() << "needs an X display: run under scripts/with-xvfb.sh";
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    if (!child.hasLauncher())
        child.setLauncher({SV_WITH_XVFB});
    return child.run(childCase);
}

#define SCENE_TEST(suite, name)                                                                                 \
    TEST(suite, name)                                                                                           \
    {                                                                                                           \
        StartupChild child;                                                                                     \
        EXPECT_TRUE(runSceneChild(child, #suite "Child." #name));                                                \
    }                                                                                                           \
    SCENE_CHILD_TEST(suite##Child, name)

namespace scenetest {

inline GraphMgr& gm() { return *Singleton<GraphMgr>::instance(); }

// A closed box of that edge standing on the platform with its corner at
// (x, y), named.
inline graph::ModelPtr box(float edge, float x, float y, const std::string& name)
{
    auto mesh = std::make_shared<zrmesh::Mesh>(name);
    for (int i = 0; i < 8; ++i)
        mesh->m_vertices.emplace_back((i & 1) ? x + edge : x, (i & 2) ? y + edge : y, (i & 4) ? edge : 0.0f);
    // Counter-clockwise seen from outside.
    const uint32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces)
        mesh->m_indices.insert(mesh->m_indices.end(), {f[0], f[1], f[2]});
    mesh->generateNormal();
    mesh->updateBoundingBox();
    auto model = std::make_shared<graph::MeshModel>(mesh);
    model->setName(name);
    return model;
}

// An SLC model of ten square layers 0.1 mm apart, 5 mm wide at (20, 20).
inline graph::ModelPtr slcSquare(const std::string& name = "slc")
{
    auto data = std::make_shared<zrmesh::slc_data_t>();
    data->firstZ = 0.1f;
    data->layerThickness = 0.1f;
    const zrmesh::slc_contour_t square = {{20, 20}, {25, 20}, {25, 25}, {20, 25}, {20, 20}};
    data->layers.assign(10, zrmesh::slc_layer_t{square});
    auto slc = std::make_shared<graph::SlcModel>();
    slc->setData(std::make_shared<graph::RenderSlcData>(data));
    slc->setName(name);
    return slc;
}

// Puts the models into the scene as a finished load does: the load's result
// slot, run at once on the GUI thread.
inline void addModels(const graph::ModelPtrs& models) { emit gm()._modelLoaded(models); }

} // namespace scenetest
