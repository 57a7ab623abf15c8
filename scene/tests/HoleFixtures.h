#pragma once

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "GlContext.h"
#include "graph/DataCache.h"
#include "graph/HoleStructure.h"

namespace holetest {

using zrmesh::Vector2;
using zrmesh::Vector3;

inline graph::DataCache* cache()
{
    return graph::Singleton<graph::DataCache>::instance();
}

inline graph::HoleParam holeParam(float size, int direction = 0, int shape = graph::HoleParam::CYLINDER)
{
    graph::HoleParam p;
    p.shape = shape;
    p.size = size;
    p.bottomSize = size;
    p.depth = 2.0f;
    p.direction = direction;
    return p;
}

// A hole standing on a model's surface point, hung on the model.
inline graph::HoleStructurePtr hangHole(const graph::ModelPtr& model, const Vector3& at, const Vector3& axis,
                                        float size = 2.0f)
{
    auto hole = std::make_shared<graph::HoleStructure>(at, axis, holeParam(size));
    hole->setParentModel(model);
    model->addHole(hole);
    return hole;
}

// Empty scene in mode 0 with empty histories, cache and previews.
inline void resetHoleScene()
{
    edittest::resetScene();
    edittest::picks()->clearHole();
    edittest::scene()->setPreviewHole(nullptr);
    edittest::scene()->setPreviewFontModel(nullptr);
    cache()->clearCachedHole();
    cache()->clearFontModelMeshes();
}

// The singleton scene with a platform, a fixed 800 x 600 viewport and the
// home view; the projection is read back from OpenGL, nothing is drawn.
class PickScene : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        graph::Scene* s = edittest::scene();
        if (!s->getBaseFrame()) {
            s->initialize(Vector3(192, 120, 200), Vector2(192, 120), {}, nullptr);
        }
        resetHoleScene();
        s->setViewPort(0, 0, 800, 600);
        s->setScale(1.0f, Vector3::zero);
        s->setTranslate(Vector3::zero);
        s->setView(graph::VIEW_HOME);
        s->setViewBoxVisible(false);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { resetHoleScene(); }

    // Whole pixels, as the view hands them over.
    static Vector2 window(const Vector3& p)
    {
        const Vector3 w = edittest::scene()->sceneToViewport(p);
        return Vector2(std::round(w.x), std::round(w.y));
    }
    static int wx(const Vector3& p) { return static_cast<int>(window(p).x); }
    static int wy(const Vector3& p) { return static_cast<int>(window(p).y); }
};

} // namespace holetest
