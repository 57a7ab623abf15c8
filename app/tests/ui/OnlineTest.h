#pragma once

// Shared by the online service and feedback mail tests.

#include "HttpPeer.h"
#include "QtPrinters.h"
#include "StartupChild.h"

#include "dialogs/OnlineCfg.h"

#include <QFile>
#include <QTest>

#include <functional>

// A safety net against a lost signal only; nothing waits for it to pass.
constexpr int kWaitMs = 60000;

// A case whose body runs in a child of its own (a fresh process with its own
// HOME): the online services' singletons are made once per process, and the
// settings they read and write belong to that home.
#define ONLINE_CHILD_TEST(suite, name)                                                                           \
    void suite##_##name##_body();                                                                                \
    CHILD_TEST(suite##Child, name) { suite##_##name##_body(); }                                                  \
    TEST(suite, name)                                                                                            \
    {                                                                                                            \
        StartupChild child;                                                                                      \
        EXPECT_TRUE(child.run(#suite "Child." #name));                                                           \
    }                                                                                                            \
    void suite##_##name##_body()

// Points the online services at the given bases, with short limits where a
// case shortens them.
inline OnlineCfg useBases(const QString& primary, const QString& alternative,
                          const std::function<void(OnlineCfg&)>& adjust = {})
{
    OnlineCfg cfg = OnlineCfg::fromBuild();
    cfg.primaryBase = primary;
    cfg.alternativeBase = alternative;
    if (adjust)
        adjust(cfg);
    OnlineCfg::set(cfg);
    return cfg;
}

// Pumps this thread's events until the condition holds.
inline bool waitUntil(const std::function<bool()>& condition, int ms = kWaitMs)
{
    return QTest::qWaitFor(condition, ms);
}

// The memory of this process as /proc/self/status tells it, in kB.
namespace procmem {

inline qint64 field(const char* name)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(name) + ':'))
            return line.mid(int(qstrlen(name)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline qint64 rssKb() { return field("VmRSS"); }
inline qint64 peakKb() { return field("VmHWM"); }

// Starts the peak afresh at the present size; false where the kernel does
// not let the process do so.
inline bool resetPeak()
{
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace procmem
