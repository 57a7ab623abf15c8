/*
 * Gives wall-clock and monotonic milliseconds and builds the deadline and the interruptible sleep
 * on the monotonic ones, so that setting the system clock does not change a wait.
 */
#include "com/com_time.h"

#include "deadline.h"

#include <chrono>
#include <sys/time.h>
#include <thread>

namespace com {

long long get_time()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

namespace detail {

long long mono_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Deadline::Deadline(int ms) : unlimited(ms <= 0), end(mono_ms() + (ms > 0 ? ms : 0)) {}

bool Deadline::expired() const { return !unlimited && mono_ms() >= end; }

// 0 stands for no limit, so a deadline that has passed yields 1; a 0 would turn into an endless
// wait in a USB transfer.
int Deadline::left() const
{
    if (unlimited)
        return 0;
    long long rest = end - mono_ms();
    return rest < 1 ? 1 : static_cast<int>(rest);
}

bool sleep_unless(const std::atomic<bool>& flag, int ms)
{
    const long long end = mono_ms() + (ms > 0 ? ms : 0);
    for (;;) {
        if (flag.load())
            return false;
        long long rest = end - mono_ms();
        if (rest <= 0)
            return true;
        // Sleeps in pieces so that a raised flag is noticed soon: 50 ms become about 20, 20 and
        // 10.
        std::this_thread::sleep_for(std::chrono::milliseconds(rest < 20 ? rest : 20));
    }
}

} // namespace detail
} // namespace com
