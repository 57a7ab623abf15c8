/*
 * Checks the slice manager's result codes and error texts when no slicer or scene can be had, when
 * the engine cannot start, and when a stop arrives before, during or between slices. Two stub
 * factories bring about the first kind of failure. The other slicing tests point the profile at a
 * missing or never-ending engine, or let another thread call abortSlice(). Stdout is captured
 * around the slices, and the returned code is then compared with what errorString() says.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <QTemporaryDir>

#include "EngineFixtures.h"
#include "engine/SliceMgr.h"
#include "engine/SlicerImpl.h"

using engine::EngineFactory;
using engine::Slicer;
using engine::SlicerImpl;

namespace {

struct NoSlicerFactory : EngineFactory {
    Slicer* createSlicer() override { return nullptr; }
};

// Slicers whose engines find the scene factory failing.
struct NoSceneFactory : EngineFactory {
    Slicer* createSlicer() override
    {
        // The return type is spelled out because a lambda that just throws would otherwise be
        // deduced as returning void.
        return new SlicerImpl([]() -> graph::ModelManager* { throw std::runtime_error("no scene manager"); });
    }
};

TEST(EngineSlicer, ErrorTextsByCode)
{
    SlicerImpl first;
    SlicerImpl second;
    // Codes 0 and 1, a finished and a stopped slice, carry no text. Code 7 shows that a number
    // without a text gives an empty string and does not fall back to "Unknown Fail".
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, ""},
                 {1, ""},
                 {-1, "Unknown Fail"},
                 {2, "Gcode Converter Fail"},
                 {3, "File Operation Fail"},
                 {4, "Process Operation Fail"},
                 {5, "Parse Config File Fail"},
                 {7, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.text), first.getErrorString(c.code)) << c.code;
        EXPECT_EQ(QString::fromUtf8(c.text), second.getErrorString(c.code)) << c.code;
    }
    EXPECT_EQ(0, first.stopSlice()) << "nothing to stop before a slice";
}

TEST(EngineSliceManager, NoSlicerOrNoSceneIsAnUnknownFailure)
{
    QTemporaryDir dir;
    const engine::SliceProfile profile = enginetest::engineProfile(dir.path());
    SliceMgr withoutSlicer(std::make_unique<NoSlicerFactory>());
    SliceMgr withoutScene(std::make_unique<NoSceneFactory>());
    for (SliceMgr* manager : {&withoutSlicer, &withoutScene}) {
        testing::internal::CaptureStdout();
        const int result = manager->slice({}, profile, QImage(), QImage(), dir.filePath("x.svgx"), nullptr, nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The captured output goes into the failure message, as the capture would otherwise
        // swallow it.
        EXPECT_EQ(-1, result) << printed;
        EXPECT_EQ(QStringLiteral("Unknown Fail"), manager->errorString());
        EXPECT_EQ(0, manager->abortSlice());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.svgx")));
    }
}

TEST(EngineSliceManager, SuccessAndAbortClearTheErrorText)
{
    ENGINE_NEEDS_GL();
    QTemporaryDir dir;
    engine::SliceProfile profile = enginetest::engineProfile(dir.filePath("temp"));
    profile.config.layerHeight = 1.0f;
    SliceMgr manager;
    EXPECT_EQ(0, manager.abortSlice()) << "nothing to stop yet";
    auto slice = [&](const engine::SliceProfile& p, graph::ProcessCB callback = nullptr) {
        // Removed first, so no slice starts with the output of the one before.
        QFile::remove(dir.filePath("x.svgx"));
        testing::internal::CaptureStdout();
        // The manager travels as the user pointer, which lets a callback without captures reach
        // it.
        const int result = manager.slice({enginetest::cubeModel()}, p, QImage(), QImage(), dir.filePath("x.svgx"),
                                         callback, &manager);
        testing::internal::GetCapturedStdout();
        return result;
    };
    engine::SliceProfile broken = profile;
    broken.exePath = dir.filePath("no-such-engine");

    // The failure comes first on purpose: without a text to clear, the empty one after the next
    // slice would prove nothing.
    ASSERT_EQ(4, slice(broken));
    EXPECT_EQ(QStringLiteral("Process Operation Fail"), manager.errorString());
    ASSERT_EQ(0, slice(profile));
    EXPECT_EQ(QString(), manager.errorString());

    ASSERT_EQ(4, slice(broken));
    // An abort as soon as the engine reports; this engine never ends by itself.
    engine::SliceProfile endless = profile;
    endless.exePath = enginetest::blockingEngine(dir.path());
    {
        const enginetest::KillGuard guard(endless.exePath, 120);
        // The stop is asked for while slice() has not returned, so abortSlice() must not wait for
        // the slice to finish.
        ASSERT_EQ(1, slice(endless, [](int, void* user) { static_cast<SliceMgr*>(user)->abortSlice(); }));
    }
    EXPECT_EQ(QString(), manager.errorString());
    EXPECT_TRUE(enginetest::processesNaming(endless.exePath).empty()) << "killed";

    // A stop asked for between slices does not reach the next one.
    manager.abortSlice();
    EXPECT_EQ(0, slice(profile));
}

// Slices start and end on one thread while another keeps asking to stop:
// the stop must only ever reach a live engine (run it under ThreadSanitizer).
TEST(EngineSliceManager, StopFromAnotherThreadWhileSlicesComeAndGo)
{
    ENGINE_NEEDS_GL();
    QTemporaryDir dir;
    engine::SliceProfile profile = enginetest::engineProfile(dir.filePath("temp"));
    profile.config.layerHeight = 2.0f;
    engine::SliceProfile broken = profile;
    broken.exePath = dir.filePath("no-such-engine");
    const graph::ModelPtrs cube{enginetest::cubeModel()};

    SliceMgr manager;
    std::atomic<bool> done{false};
    std::atomic<int> stops{0};
    // The thread uses manager, done and stops by reference, so it has to be joined before they go
    // out of scope.
    std::thread stopper([&] {
        while (!done.load()) {
            manager.abortSlice();
            stops.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Results are collected now and checked after join(): a fatal assertion inside the loop would
    // leave the function with the thread still joinable, and that terminates the program.
    std::vector<int> results;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 12; ++i) {
        QFile::remove(dir.filePath("x.svgx"));
        // Slices 2, 5, 8 and 11 get the missing engine, so failed starts are mixed with normal
        // ones.
        results.push_back(manager.slice(cube, i % 3 == 2 ? broken : profile, QImage(), QImage(),
                                        dir.filePath("x.svgx"), nullptr, nullptr));
    }
    testing::internal::GetCapturedStdout();
    // Must precede join(), or the stopping thread would never leave its loop.
    done.store(true);
    stopper.join();
    EXPECT_GT(stops.load(), 0);
    for (size_t i = 0; i < results.size(); ++i) {
        if (i % 3 == 2) {
            // A stop that comes before the engine would start starts none.
            EXPECT_TRUE(results[i] == 4 || results[i] == 1) << i << ": " << results[i];
        } else {
            // Timing decides between 0 and 1 here; another code would mean a stop was taken for a
            // failure.
            EXPECT_TRUE(results[i] == 0 || results[i] == 1) << i << ": " << results[i];
        }
    }
}

} // namespace
