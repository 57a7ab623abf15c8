// The 3D view's kept frame: a paint after a change of what the scene shows
// draws the scene anew, any other paint puts the kept frame back, the same
// pixels on the screen. On an X server of its own: the screen holds no
// window of the cases beside it.

#include "ViewTest.h"

#include "workspace/FrameCache.h"

#include "back/UiStateMgr.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <functional>

using namespace viewtest;

namespace {

struct Change {
    const char* what;
    std::function<void(ViewChildCase&)> make;
    bool renders;
};

// The view as the screen shows it, after a paint now.
QImage onScreen(ViewChildCase& c)
{
    c.frame();
    const QPoint at = c.viewport()->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), c.viewport()->width(), c.viewport()->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(FrameCache, DrawsAnewOnlyWhatChanged)
{
    StartupChild child;
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    child.setLauncher({SV_WITH_XVFB});
    EXPECT_TRUE(child.run("FrameCacheChild.DrawsAnewOnlyWhatChanged"));
}

VIEW_CHILD_TEST(FrameCacheChild, DrawsAnewOnlyWhatChanged)
{
    addModels({box(10, -5, -5, "a")});
    // A frame at this size is kept from the second one drawn at it on.
    emit gm().sceneUpdated();
    frame();
    const FrameCache& cache = gscene()->frameCache();
    ASSERT_FALSE(cache.isStale());

    const Change changes[] = {
        {"a repaint of nothing", [](ViewChildCase& c) { c.viewport()->update(); }, false},
        // A model comes in picked.
        {"a pick through the scene front", [](ViewChildCase&) { gm().toggleModel("a", false); }, true},
        {"all picked again", [](ViewChildCase&) { gm().pickAll(); }, true},
        {"a repaint after it", [](ViewChildCase& c) { c.viewport()->update(); }, false},
        {"a change the scene library alone notes",
         [](ViewChildCase&) { scene()->setHighlightType(graph::HIGHLIGHT_NONE); }, true},
        {"another UI mode", [](ViewChildCase&) { ui().setUiMode(UiModeSupports, nullptr); }, true},
        {"back", [](ViewChildCase&) { ui().setUiMode(UiModeModels, nullptr); }, true},
        {"the navigation cube hidden", [](ViewChildCase&) { scene()->setViewBoxVisible(false); }, true},
        {"the same again", [](ViewChildCase&) { scene()->setViewBoxVisible(false); }, false},
        // Not kept until a second frame at the new size: one or two frames.
        {"a new size", [](ViewChildCase& c) { c.view()->resize(700, 500); }, true},
        {"a repaint at it", [](ViewChildCase& c) { c.viewport()->update(); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int renders = cache.renders();
        const int reuses = cache.reuses();
        c.make(*this);
        viewport()->update();
        const QImage shown = onScreen(*this);
        if (c.renders) {
            EXPECT_GE(cache.renders() - renders, 1);
        } else {
            EXPECT_EQ(cache.renders(), renders);
            EXPECT_GT(cache.reuses(), reuses);
            // What was put back is what the scene draws.
            emit gm().sceneUpdated();
            EXPECT_EQ(shown, onScreen(*this));
        }
    }
}
