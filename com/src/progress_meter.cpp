/*
 * Limits how often an upload reports progress and computes the speed over the time since the last
 * report.
 */
#include "progress_meter.h"

#include "deadline.h"

namespace com {
namespace detail {

ProgressMeter::ProgressMeter(progress_cb cb_, void* user_, int scale_, long long size_)
    : cb(cb_), user(user_), scale(scale_), size(size_), last_time(mono_ms())
{
}

void ProgressMeter::sent(long long bytes)
{
    const long long now = mono_ms();
    const long long elapsed = now - last_time;
    // Returning before the state is updated lets bytes and time add up until the next report.
    if (elapsed < 501)
        return;
    if (cb && size > 0) {
        // Rounds down: 512 of 1024 bytes at scale 99 gives 49.
        const int percent = static_cast<int>(bytes * scale / size);
        // In KiB per second: 102400 bytes in 1000 ms give 100.
        const float speed = static_cast<float>(bytes - last_bytes) / 1024.0f / (static_cast<float>(elapsed) / 1000.0f);
        cb(percent, speed, user);
    }
    last_time = now;
    last_bytes = bytes;
}

} // namespace detail
} // namespace com
