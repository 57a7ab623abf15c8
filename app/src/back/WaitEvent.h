#pragma once

#include <QReadWriteLock>
#include <QWaitCondition>

// A boolean handed between threads, with a wait for true only: a thread's
// wake or stop flag, or a ready flag awaited once. The wait is a single wait
// and tells a wake from a time-out; a set to the value the flag already has
// wakes nobody, and a change to false never wakes. Times are in
// milliseconds, ULONG_MAX (-1) without limit.
class WaitEvent {
public:
    explicit WaitEvent(bool value);
    WaitEvent(const WaitEvent&) = delete;
    WaitEvent& operator=(const WaitEvent&) = delete;

    bool get() const;
    void set(bool value);
    // True at once when the flag is true; else waits once: true when woken
    // by a change to true (even if the flag has gone back to false since),
    // false when the time ran out.
    bool waitTrue(unsigned long ms) const;

private:
    bool m_flag;
    mutable QReadWriteLock m_lock{QReadWriteLock::NonRecursive};
    mutable QWaitCondition m_becameTrue;
};
