/*
 * Checks that calls on a scene manager that was never initialised end the process with a message
 * naming m_initialize. A table pairs each method name with a lambda making one call, and a loop
 * runs every lambda as its own death test. The calls die in child processes, so the shared manager
 * stays uninitialised throughout.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SceneManagerImpl.h"

// Misuse before initialize() stops the program on the assertion.
TEST(SceneManagerDeathTest, AssertedCallsBeforeInitializeStop)
{
    // This style runs the test program anew for each check instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    graph::SceneManagerImpl manager;
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"render", [&] { manager.render(); }},
        {"setViewport", [&] { manager.setViewport(0, 0, 10, 10); }},
        {"setViewMode", [&] { manager.setViewMode(graph::VIEW_TOP); }},
        {"yaw", [&] { manager.yaw(10.0f); }},
        {"pitch", [&] { manager.pitch(10.0f); }},
        {"roll", [&] { manager.roll(10.0f); }},
        {"translate", [&] { manager.translate(0, 0, 1, 1); }},
        {"scale", [&] { manager.scale(2.0f); }},
        {"mouseScale", [&] { manager.mouseScale(1, 1, 2.0f); }},
        {"showOutline", [&] { manager.showOutline(true); }},
        {"showOverhang", [&] { manager.showOverhang(true); }},
        {"setPickMode", [&] { manager.setPickMode(graph::PICK_MULTI); }},
        {"addGcodeModel", [&] { manager.addGcodeModel(graph::GcodeId()); }},
        {"clearGcodeModel", [&] { manager.clearGcodeModel(); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_DEATH(call(), "m_initialize") << name;
    }
}
