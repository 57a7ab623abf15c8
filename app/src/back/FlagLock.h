#pragma once

#include <QReadWriteLock>
#include <QWaitCondition>

#if defined(__SANITIZE_THREAD__)
#define SV_FLAG_LOCK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SV_FLAG_LOCK_TSAN 1
#endif
#endif

#if defined(SV_FLAG_LOCK_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

// The lock of a flag event, held for reading or writing for one scope.
// Qt's locks work on atomics and futexes inside the Qt library, where a
// thread sanitizer cannot see them; in such a build every taking and
// release of the lock is announced to it, so that it sees the order the
// lock gives.
class FlagLock {
public:
    enum Mode { Read, Write };

    FlagLock(QReadWriteLock& lock, Mode mode) : m_lock(lock)
    {
        if (mode == Read)
            m_lock.lockForRead();
        else
            m_lock.lockForWrite();
        acquired();
    }
    ~FlagLock()
    {
        released();
        m_lock.unlock();
    }
    FlagLock(const FlagLock&) = delete;
    FlagLock& operator=(const FlagLock&) = delete;

    // One wait on the condition; the lock is let go while asleep and held
    // again on return. True when woken, false when the time ran out.
    bool wait(QWaitCondition& condition, unsigned long ms)
    {
        released();
        bool woken = condition.wait(&m_lock, ms);
        acquired();
        return woken;
    }

private:
    void acquired()
    {
#if defined(SV_FLAG_LOCK_TSAN)
        __tsan_acquire(&m_lock);
#endif
    }
    void released()
    {
#if defined(SV_FLAG_LOCK_TSAN)
        __tsan_release(&m_lock);
#endif
    }

    QReadWriteLock& m_lock;
};
