#pragma once

// Helpers of the benches that drive the whole program in their process.

#include <fstream>
#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace programbench {

// Runs the event loop until the condition holds (looked at every 2 ms) or
// the limit has passed; whether it holds.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 1800000)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > limitMs)
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
    return done();
}

// The resident memory of this process.
inline long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 20, '\n');
    }
    return kb;
}

} // namespace programbench
