// Work done inside a mouse event on the GUI thread, on a 2 million triangle
// arch lifted 10 mm off the platform: engraving a short label, from the
// press to the first frame that shows the engraved model (goal under 1 s),
// and the support preview on a mouse move over the underside, a pick plus
// one single-support generation (goal under 50 ms).
#include <cmath>
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QString>

#include <support/SupportGenerator.h>

#include <graph/CommandManager.h>
#include <graph/DataCache.h>
#include <graph/FontModel.h>
#include <graph/MeshModel.h>
#include <graph/PickContainer.h>
#include <graph/SupportParam.h>
#include <graph/Scene.h>
#include <graph/ShaderManager.h>
#include <graph/Singleton.h>

#include "CutMeshes.h"
#include "EditManagerImpl.h"
#include "FontApp.h"
#include "GlContext.h"
#include "SceneManagerImpl.h"

namespace {

using zrmesh::Vector2;
using zrmesh::Vector3;

constexpr float kLift = 10.0f;
// The front of the arch's crest, facing up.
const Vector3 kCrest(0.0f, -2.0f, 12.0f + kLift);
// The front of the arch's underside, facing down and out at about 40 degrees.
const Vector3 kUnderside(0.0f, -5.54f, 1.76f + kLift);

graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}

graph::CommandManager* commands()
{
    return graph::Singleton<graph::CommandManager>::instance();
}

std::shared_ptr<zrmesh::Mesh> liftedArch()
{
    static const std::shared_ptr<zrmesh::Mesh> mesh = [] {
        auto m = cutmesh::arch(2000, 500); // 2 001 000 triangles
        for (Vector3& v : m->m_vertices) {
            v.z += kLift;
        }
        // As a loader leaves a mesh: normals made from the corners as they are.
        m->generateNormal();
        m->updateBoundingBox();
        return m;
    }();
    return mesh;
}

// Empty scene in model mode with empty histories and no previews.
void resetScene()
{
    graph::Scene* s = scene();
    s->setRenderMode(graph::RENDER_MODE_MODEL, true);
    s->setPreviewFontModel(nullptr);
    s->setPreviewSupport(nullptr);
    s->clearModel();
    graph::Singleton<graph::PickContainer>::instance()->reset();
    graph::Singleton<graph::DataCache>::instance()->clearFontModelMeshes();
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        commands()->stack(static_cast<graph::RenderMode>(m)).clearCommand();
    }
}

// The scene with its platform under a fixed orthographic camera, from the
// front 30 degrees down, and an 800 x 600 viewport; nothing is drawn.
bool fixedScene(benchmark::State& state)
{
    if (!makeGlContextCurrent()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return false;
    }
    graph::Scene* s = scene();
    if (!s->getBaseFrame()) {
        s->initialize(Vector3(192, 120, 200), Vector2(192, 120), {}, nullptr);
    }
    resetScene();
    s->setViewPort(0, 0, 800, 600);
    s->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    s->setView(graph::VIEW_FRONT);
    s->rotate(Vector3(30.0f, 0, 0), Vector3::zero, graph::ROTATE_SPACE_SCENE);
    s->updateCamera();
    s->setFrustum();
    return true;
}

// Whole pixels, as the view hands them over.
Vector2 pixel(const Vector3& p)
{
    const Vector3 w = scene()->sceneToViewport(p);
    return Vector2(std::round(w.x), std::round(w.y));
}

void reportGoal(benchmark::State& state, double goalMs)
{
    state.counters["goal_ms"] = goalMs;
    state.SetLabel("goal under " + std::to_string(static_cast<int>(goalMs)) + " ms");
}

// With 1, the press as in the program followed by the frame that draws the
// scene, finished; that frame shows the engraved model. With 0 no context is
// current during the press and nothing is drawn, so that the kit and the rest
// show apart from the display lists.
void BM_EngraveLabel(benchmark::State& state)
{
    const bool draw = state.range(0) != 0;
    reportGoal(state, 1000.0);
    if (!fixedScene(state)) {
        return;
    }
    if (!graph::Singleton<graph::ShaderManager>::instance()->isInitialized() &&
        !graph::Singleton<graph::ShaderManager>::instance()->initialize()) {
        state.SkipWithError("the shader programs did not build");
        return;
    }
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject frame(800, 600, format);
    frame.bind();
    if (!ensureFontApp()) {
        state.SkipWithError("DejaVu Sans Bold is not installed");
        return;
    }
    graph::EditManagerImpl edit;
    if (!edit.initialize(QStringLiteral(SV_BIN_DIR "/rovivozoriv.so"))) {
        state.SkipWithError("the boolean kit did not load");
        return;
    }
    auto model = std::make_shared<graph::MeshModel>(liftedArch());
    scene()->addModel(model);
    graph::SceneManagerImpl manager;
    manager.setRenderMode(graph::RENDER_MODE_LABEL, true);

    graph::FontModelParam param;
    param.text = QStringLiteral("LT");
    param.size = 5.0f;
    // As the workspace fills it for a relief of -1.
    param.engraved = true;
    param.height = 1.5f;
    param.depth = 1.0f;
    const Vector2 at = pixel(kCrest);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    const auto before = model->getModelMesh();
    // The arch as the view shows it before the press.
    scene()->render();
    glFinish();
    size_t cutFaces = 0;
    for (auto _ : state) {
        // The preview of the last mouse move is what the press engraves.
        state.PauseTiming();
        if (edit.addFontModel(x, y, param, true) != 0 || !edit.validFontModel()) {
            state.SkipWithError("no label preview on the crest");
            break;
        }
        if (!draw) {
            QOpenGLContext::currentContext()->doneCurrent();
        }
        state.ResumeTiming();
        const int result = edit.addFontModel(x, y, param, false);
        if (draw) {
            scene()->render();
            glFinish();
        }
        state.PauseTiming();
        const auto cut = model->getModelMesh();
        if (result != 0 || cut == before) {
            state.SkipWithError("the engraving failed");
            break;
        }
        cutFaces = cut->faceCount();
        makeGlContextCurrent();
        frame.bind();
        commands()->undo();
        scene()->render();
        glFinish();
        state.ResumeTiming();
    }
    makeGlContextCurrent();
    frame.release();
    std::printf("%zu triangles -> %zu\n", before->faceCount(), cutFaces);
    manager.setRenderMode(graph::RENDER_MODE_MODEL, true);
    resetScene();
    edit.uninitialize();
}

void BM_SupportPreviewMove(benchmark::State& state)
{
    reportGoal(state, 50.0);
    if (!fixedScene(state)) {
        return;
    }
    auto model = std::make_shared<graph::MeshModel>(liftedArch());
    scene()->addModel(model);
    graph::SupportParam param;
    param.supportParam.type = support::SUPPORT_TYPE_PILLAR;
    // Entering the support mode slices the models for the generator.
    support::ModelInfo info;
    info.aabb = zrmesh::AABB::invalid;
    info.meshes.push_back({model->getModelMesh(), model->fullTransformedMatrix(), model->aabb()});
    info.aabb.merge(model->aabb());
    support::SupportGenerator generator;
    generator.prepareForSupport(info, param.supportParam, nullptr, nullptr);
    graph::Singleton<graph::DataCache>::instance()->setSceneModels(scene()->getModel());

    graph::EditManagerImpl edit;
    const Vector2 at = pixel(kUnderside);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    // Earlier moves over the model have built its pick tree.
    edit.mouseMoveForSupport(x, y, param, true, true);
    const graph::SupportPtr first = scene()->getPreviewSupport();
    if (!first || first->data().points.empty()) {
        state.SkipWithError("no support preview under the mouse");
    } else {
        const Vector3 top = first->transformMatrix() * first->data().points.front();
        const Vector3 foot = first->transformMatrix() * first->data().points.back();
        // The library runs this function once per trial length: tell once.
        static bool told = false;
        if (!told) {
            told = true;
            std::printf("preview post from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f), %zu parts\n", top.x, top.y,
                    top.z, foot.x, foot.y, foot.z, first->supportParts().size());
        }
        for (auto _ : state) {
            edit.mouseMoveForSupport(x, y, param, true, true);
            benchmark::DoNotOptimize(scene()->getPreviewSupport().get());
        }
    }
    generator.clearup();
    resetScene();
}

} // namespace

BENCHMARK(BM_EngraveLabel)->ArgName("drawn")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SupportPreviewMove)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
