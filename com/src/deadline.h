#pragma once

#include <atomic>

namespace com {
namespace detail {

// Milliseconds of a monotonic clock: time limits must not follow clock changes.
long long mono_ms();

// The end of a time limit; a limit of 0 or less never ends.
class Deadline {
public:
    explicit Deadline(int ms);
    bool expired() const;
    // Limit for the next wait: 0 (none) when unlimited, else at least 1.
    int left() const;

private:
    bool unlimited;
    long long end;
};

// Sleeps ms in short steps; false as soon as flag is set.
bool sleep_unless(const std::atomic<bool>& flag, int ms);

} // namespace detail
} // namespace com
