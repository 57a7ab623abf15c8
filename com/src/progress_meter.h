#pragma once

#include "com/com.h"

namespace com {
namespace detail {

// Upload progress reports, at least 501 ms apart.
class ProgressMeter {
public:
    ProgressMeter(progress_cb cb, void* user, int scale, long long size);
    // Called after each block with the bytes sent so far.
    void sent(long long bytes);

private:
    progress_cb cb;
    void* user;
    int scale;
    long long size;
    long long last_time;
    long long last_bytes = 0;
};

} // namespace detail
} // namespace com
