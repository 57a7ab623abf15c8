#pragma once

#if defined(__SANITIZE_THREAD__)
#define SV_SANITIZER_SYNC 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SV_SANITIZER_SYNC 1
#endif
#endif

#if defined(SV_SANITIZER_SYNC)
#include <sanitizer/tsan_interface.h>
#endif

// Qt's threads end and hand over inside the Qt library, where a thread
// sanitizer cannot see the order they give. In such a build these announce
// it: what a thread did before announceRelease on a channel comes before
// what another does after announceAcquire on it. Otherwise they do nothing.
inline void announceRelease(const void* channel)
{
#if defined(SV_SANITIZER_SYNC)
    __tsan_release(const_cast<void*>(channel));
#else
    (void)channel;
#endif
}

inline void announceAcquire(const void* channel)
{
#if defined(SV_SANITIZER_SYNC)
    __tsan_acquire(const_cast<void*>(channel));
#else
    (void)channel;
#endif
}
