#pragma once

// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "SceneManagerImpl.h"
#include "draw_Target.h"

namespace edittest {

// Picks and drags need the scene's camera, which the scene manager sets up:
// an 800 x 600 orthographic view from the top at scale 1.
class TopViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        manager.initialize(192, 120, 200, 192, 120, {},
                           QStringLiteral(SV_TEST_DATA_DIR "/../../data/drawingpin.stl"));
        testing::internal::GetCapturedStdout();
        resetScene();
        scene()->setViewPort(0, 0, 800, 600);
        scene()->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
        scene()->setScale(1.0f, Vector3::zero);
        scene()->setTranslate(Vector3::zero);
        scene()->setView(graph::VIEW_TOP);
    }
    // Later tests in the process expect the scene's default view.
    void TearDown() override
    {
        resetScene();
        scene()->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
        scene()->setView(graph::VIEW_HOME);
    }

    static zrmesh::Vector2 window(const Vector3& p)
    {
        const Vector3 w = scene()->sceneToViewport(p);
        return zrmesh::Vector2(std::round(w.x), std::round(w.y));
    }

    graph::SceneManagerImpl manager;
    graph::EditManagerImpl edit;
};

} // namespace edittest
