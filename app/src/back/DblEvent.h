#pragma once

#include <QReadWriteLock>
#include <QWaitCondition>

// A boolean handed between threads, with waits for either value: the task
// thread's busy flag. Every wait is a single wait (a wake and a time-out look
// alike); a set to the value the flag already has wakes nobody. Times are in
// milliseconds, ULONG_MAX (-1) without limit.
class DblEvent {
public:
    explicit DblEvent(bool value);
    DblEvent(const DblEvent&) = delete;
    DblEvent& operator=(const DblEvent&) = delete;

    bool get() const;
    void set(bool value);
    // Waits once for true when the flag is false.
    void waitTrue(unsigned long ms) const;
    // Waits once for false when the flag is true.
    void waitFlse(unsigned long ms) const;

private:
    bool m_flag;
    mutable QReadWriteLock m_lock{QReadWriteLock::NonRecursive};
    mutable QWaitCondition m_becameTrue;
    mutable QWaitCondition m_becameFalse;
};
