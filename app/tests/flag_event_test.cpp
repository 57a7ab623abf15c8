#include "back/DblEvent.h"
#include "back/WaitEvent.h"

#include "ThreadWatch.h"

#include <QElapsedTimer>

#include <atomic>
#include <climits>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr unsigned long kForever = ULONG_MAX;
constexpr unsigned long kLimitMs = 150;

// A waiter that sleeps for its whole limit has not been woken; one woken
// early returns long before. The setter keeps setting the same value for
// as long as the waiter waits, so it is asleep for most of the sets.
template <class Wait, class Set>
qint64 waitWhileSetting(Wait wait, Set set)
{
    std::atomic<bool> done{false};
    qint64 sleptNs = 0;
    std::thread waiter([&] {
        QElapsedTimer clock;
        clock.start();
        wait();
        sleptNs = clock.nsecsElapsed();
        done = true;
    });
    while (!done) {
        set();
        std::this_thread::yield();
    }
    waiter.join();
    return sleptNs;
}

TEST(DblEvent, StartsWithItsValueAndKeepsTheLastSet)
{
    DblEvent off(false);
    DblEvent on(true);
    EXPECT_FALSE(off.get());
    EXPECT_TRUE(on.get());
    off.set(true);
    on.set(false);
    EXPECT_TRUE(off.get());
    EXPECT_FALSE(on.get());
}

TEST(DblEvent, WaitsForAValueItHasReturnAtOnce)
{
    finishWithin(60s, [] {
        DblEvent on(true);
        DblEvent off(false);
        on.waitTrue(kForever);
        off.waitFlse(kForever);
    });
}

// A set to the value the flag has wakes nobody: a waiter for true on a
// false flag, and a waiter for false on a true flag, sleep their whole limit.
TEST(DblEvent, SettingTheCurrentValueWakesNoWaiterOfEitherCondition)
{
    struct Case {
        bool value;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DblEvent event(c.value);
        qint64 slept = waitWhileSetting(
            [&] { c.value ? event.waitFlse(kLimitMs) : event.waitTrue(kLimitMs); },
            [&] { event.set(c.value); });
        EXPECT_GE(slept, qint64(kLimitMs) * 1000000);
        EXPECT_EQ(event.get(), c.value);
    }
}

// A waiter asleep in its wait without limit returns after the change, and
// sees the new value. The waiter for false waits on the flag the first
// change has set to true.
TEST(DblEvent, AChangeWakesTheWaitersOfItsValue)
{
    finishWithin(60s, [] {
        DblEvent event(false);
        for (bool value : {true, false}) {
            SCOPED_TRACE(value);
            std::atomic<pid_t> waiter{0};
            std::atomic<bool> seen{!value};
            std::thread t([&] {
                waiter = currentThreadId();
                value ? event.waitTrue(kForever) : event.waitFlse(kForever);
                seen = event.get();
            });
            while (!waiter)
                std::this_thread::yield();
            EXPECT_TRUE(awaitBlocked(waiter));
            event.set(value);
            t.join();
            EXPECT_EQ(seen, value);
        }
    });
}

// The busy flag handed back and forth: every wait is without limit, so a
// lost wake-up hangs and the watch stops the program.
TEST(DblEvent, TwoThreadsPassTheFlagBackAndForth)
{
    constexpr int kRounds = 100000;
    finishWithin(300s, [] {
        DblEvent busy(false);
        int handed = 0;
        int taken = 0;
        std::thread worker([&] {
            for (int i = 0; i < kRounds; ++i) {
                busy.waitTrue(kForever);
                // Only this thread sets false: after the wait the flag is true.
                ASSERT_TRUE(busy.get());
                ASSERT_EQ(handed, i + 1);
                ++taken;
                busy.set(false);
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            ++handed;
            busy.set(true);
            busy.waitFlse(kForever);
            ASSERT_FALSE(busy.get());
            ASSERT_EQ(taken, i + 1);
        }
        worker.join();
    });
}

TEST(WaitEvent, AnswersAtOnceWithoutWaitingWhenAskedForNoTime)
{
    WaitEvent off(false);
    WaitEvent on(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(off.waitTrue(0));
    EXPECT_TRUE(on.waitTrue(0));
    EXPECT_TRUE(on.waitTrue(kForever));
    EXPECT_LT(clock.elapsed(), 10000); // a safety net, no timing claim
}

TEST(WaitEvent, TimesOutWhenNothingChanges)
{
    WaitEvent off(false);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(off.waitTrue(kLimitMs));
    EXPECT_GE(clock.nsecsElapsed(), qint64(kLimitMs) * 1000000);
    EXPECT_FALSE(off.get());
}

// Setting false on a false flag (the only state a waiter waits in) leaves
// the waiter asleep until its limit; it answers false.
TEST(WaitEvent, SettingFalseWakesNobody)
{
    WaitEvent event(false);
    bool woken = true;
    qint64 slept = waitWhileSetting([&] { woken = event.waitTrue(kLimitMs); },
                                    [&] { event.set(false); });
    EXPECT_FALSE(woken);
    EXPECT_GE(slept, qint64(kLimitMs) * 1000000);
}

// A change to true wakes every waiter, and each answers true even when the
// flag is false again before it runs: the wait does not look again.
TEST(WaitEvent, AWaiterWokenByTrueAnswersTrueThoughTheFlagFellBack)
{
    finishWithin(120s, [] {
        WaitEvent event(false);
        constexpr int kWaiters = 3;
        std::atomic<pid_t> ids[kWaiters] = {};
        std::atomic<int> answers[kWaiters] = {};
        std::thread waiters[kWaiters];
        for (int i = 0; i < kWaiters; ++i) {
            waiters[i] = std::thread([&, i] {
                ids[i] = currentThreadId();
                // The limit only keeps a faulty wait from hanging the test.
                answers[i] = event.waitTrue(60000) ? 1 : 2;
            });
        }
        for (auto& id : ids) {
            while (!id)
                std::this_thread::yield();
            ASSERT_TRUE(awaitBlocked(id));
        }
        event.set(true);
        event.set(false);
        for (auto& w : waiters)
            w.join();
        for (auto& a : answers)
            EXPECT_EQ(a, 1);
        EXPECT_FALSE(event.get());
    });
}

// Two wake flags, one each way, passed 100,000 times with unlimited waits.
TEST(WaitEvent, TwoThreadsPassTheFlagBackAndForth)
{
    constexpr int kRounds = 100000;
    finishWithin(300s, [] {
        WaitEvent ping(false);
        WaitEvent pong(false);
        int rounds = 0;
        std::thread worker([&] {
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_TRUE(ping.waitTrue(kForever));
                ++rounds;
                ping.set(false);
                pong.set(true);
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            ping.set(true);
            ASSERT_TRUE(pong.waitTrue(kForever));
            pong.set(false);
            ASSERT_EQ(rounds, i + 1);
        }
        worker.join();
    });
}

} // namespace
