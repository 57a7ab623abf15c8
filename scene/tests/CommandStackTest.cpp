/*
 * Checks the undo and redo history with commands that note their start, cancel and deletion in a
 * Log by id, so order and ownership can be read back as lists of numbers. A helper fills a stack
 * with consecutive ids, and the tests then compare the log with undoCount, which covers the whole
 * undo side, and limitedCount, which covers the limited commands on it. The stack tests declare
 * the log first, so it outlives the stack and what that still holds. The last test reaches the
 * stacks through the singleton manager and needs a GL context first.
 */
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "TestCommands.h"
#include "graph/CommandManager.h"
#include "graph/CommandStack.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

using graph::CommandStack;
using testcommand::CountingCommand;
using testcommand::Log;

namespace {

// Pushes count commands with ids from firstId upwards. A failed ASSERT returns from this helper
// alone, so the calling test carries on with fewer commands.
void record(CommandStack& stack, Log& log, int firstId, int count, bool limited)
{
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(stack.callCommand(new CountingCommand(log, firstId + i, limited), true));
    }
}

} // namespace

TEST(CommandStack, ThirtyOneLimitedCommandsLeaveThirtyAndDropTheFirst)
{
    Log log;
    CommandStack stack;
    // Ids 0 to 30 go in. The last would make 31 limited commands, so id 0, the oldest, is deleted.
    record(stack, log, 0, 31, true);
    EXPECT_EQ(stack.undoCount(), 30);
    EXPECT_EQ(stack.limitedCount(), 30);
    EXPECT_EQ(log.deleted, std::vector<int>{0});
}

TEST(CommandStack, TheLimitRuleDropsUnlimitedCommandsOlderThanTheOldestLimitedOne)
{
    Log log;
    CommandStack stack;
    record(stack, log, 100, 1, false);
    record(stack, log, 0, 30, true);
    // An unlimited command at the limit discards nothing.
    record(stack, log, 200, 1, false);
    EXPECT_TRUE(log.deleted.empty());
    EXPECT_EQ(stack.undoCount(), 32);

    // The undo side holds 100, 0 to 29 and 200. One more limited command has to push out 0, and
    // 100 is older still, so both go: 32 - 2 + 1 = 31 entries, 30 of them limited.
    record(stack, log, 30, 1, true);
    EXPECT_EQ(log.deleted, (std::vector<int>{100, 0}));
    EXPECT_EQ(stack.undoCount(), 31);
    EXPECT_EQ(stack.limitedCount(), 30);
}

TEST(CommandStack, AnUndoFreesAPlaceAndRecordingDropsTheRedoSide)
{
    Log log;
    CommandStack stack;
    record(stack, log, 0, 30, true);
    ASSERT_TRUE(stack.undo());
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(log.cancelled, (std::vector<int>{29, 28}));
    // Undone commands stop counting towards the limit: 30 - 2 = 28.
    EXPECT_EQ(stack.limitedCount(), 28);
    EXPECT_TRUE(stack.canRedo());

    record(stack, log, 50, 1, true);
    // Only the redo side went: the newest first.
    EXPECT_EQ(log.deleted, (std::vector<int>{28, 29}));
    EXPECT_FALSE(stack.canRedo());
    EXPECT_EQ(stack.undoCount(), 29);
    // This makes 30 again, which is at the limit and not over it, so no third deletion follows.
    record(stack, log, 51, 1, true);
    EXPECT_EQ(log.deleted.size(), 2u);
}

TEST(CommandStack, RecordingWithoutStartThenUndoAndRedo)
{
    Log log;
    CommandStack stack;
    // With false the command is recorded without being started, so its first start comes from the
    // redo further down.
    ASSERT_TRUE(stack.callCommand(new CountingCommand(log, 7, true), false));
    EXPECT_TRUE(log.started.empty());
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(log.cancelled, std::vector<int>{7});
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(log.started, std::vector<int>{7});
    EXPECT_EQ(stack.limitedCount(), 1);
    EXPECT_FALSE(stack.redo());
    EXPECT_FALSE(stack.callCommand(nullptr, true));
    EXPECT_EQ(stack.undoCount(), 1);
}

TEST(CommandStack, RedoAtTheLimitDiscardsTheOldestUndoEntry)
{
    Log log;
    CommandStack stack;
    record(stack, log, 0, 30, true);
    ASSERT_TRUE(stack.undo());
    // Pushed over the limit while the undone one waits on the redo side.
    stack.pushUndoCommand(new CountingCommand(log, 40, true));
    // The undo side has 0 to 28 and 40, which is 30. Taking 29 back would make 31, so id 0 is
    // deleted here, just as when recording.
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(log.deleted, std::vector<int>{0});
    EXPECT_EQ(stack.limitedCount(), 30);
}

TEST(CommandStack, PoppingHandsTheCommandOverWithoutCancellingIt)
{
    Log log;
    CommandStack stack;
    record(stack, log, 0, 2, true);
    // The caller owns a popped command, hence the unique_ptr. It lives until the end of the test,
    // which is why the clear below deletes id 0 alone.
    std::unique_ptr<graph::Command> popped(stack.popUndoCommand());
    ASSERT_TRUE(popped);
    EXPECT_EQ(static_cast<CountingCommand*>(popped.get())->id(), 1);
    EXPECT_TRUE(log.cancelled.empty());
    EXPECT_EQ(stack.limitedCount(), 1);
    EXPECT_EQ(static_cast<CountingCommand*>(stack.frontUndoCommand())->id(), 0);
    stack.clearCommand();
    EXPECT_EQ(log.deleted, std::vector<int>{0});
    EXPECT_EQ(stack.limitedCount(), 0);
    EXPECT_EQ(stack.popUndoCommand(), nullptr);
}

TEST(CommandStack, AThrowingStartRecordsNothing)
{
    Log log;
    CommandStack stack;
    record(stack, log, 0, 1, true);
    // This command is a local variable, so the history must neither delete it nor keep a pointer
    // to it once its start has thrown.
    CountingCommand failing(log, 9, true, true);
    EXPECT_THROW(stack.callCommand(&failing, true), std::runtime_error);
    EXPECT_EQ(stack.undoCount(), 1);
    EXPECT_EQ(stack.limitedCount(), 1);
    EXPECT_TRUE(log.deleted.empty());
}

TEST(CommandManager, EachRenderModeHasItsOwnHistory)
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    testing::internal::CaptureStdout();
    graph::Scene* scene = graph::Singleton<graph::Scene>::instance();
    testing::internal::GetCapturedStdout();
    graph::CommandManager* commands = graph::Singleton<graph::CommandManager>::instance();
    // The manager is shared by the whole process, so its histories are emptied before the counts
    // below can mean anything.
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        commands->stack(static_cast<graph::RenderMode>(m)).clearCommand();
    }
    scene->setRenderMode(graph::RENDER_MODE_MODEL, true);

    Log log;
    ASSERT_TRUE(commands->callCommand(new CountingCommand(log, 0, true), true));
    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    EXPECT_FALSE(commands->canUndo());
    ASSERT_TRUE(commands->callCommand(new CountingCommand(log, 2, true), true));
    EXPECT_EQ(commands->stack(graph::RENDER_MODE_SUPPORT).undoCount(), 1);

    // Without the flag every mode works on the model history.
    scene->setRenderMode(graph::RENDER_MODE_HOLE, false);
    ASSERT_TRUE(commands->canUndo());
    EXPECT_EQ(static_cast<CountingCommand*>(commands->frontUndoCommand())->id(), 0);
    // Clears the model history alone: command 2 has to survive for the undo in support mode.
    commands->clearCommand();
    EXPECT_EQ(log.deleted, std::vector<int>{0});

    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    ASSERT_TRUE(commands->undo());
    EXPECT_EQ(log.cancelled, std::vector<int>{2});
    EXPECT_TRUE(commands->canRedo());
    scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
    EXPECT_FALSE(commands->canRedo());
    // Command 2 waits on the redo side and reports to the local log. It has to be deleted while
    // that log still exists, since the manager outlives the test.
    commands->stack(graph::RENDER_MODE_SUPPORT).clearCommand();
}
