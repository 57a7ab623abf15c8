#pragma once

#include <cstring>
#include <istream>
#include <string>
#include <vector>

namespace graph {
namespace toolpath {

// Calls f(kept, line) for each line of the stream from where it stands, a
// block at a time, until f gives false: lines end at "\n", a last line
// without one counts, and a line of more than maxLine characters is passed
// with kept false and its text empty. False when the stream fails to read
// (not at its end).
template <typename F>
bool forEachLine(std::istream& in, size_t maxLine, F f)
{
    std::vector<char> block(size_t(1) << 20);
    std::string line;
    bool tooLong = false;
    bool pending = false; // a line has begun
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in.bad()) {
            return false;
        }
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        size_t at = 0;
        while (at < got) {
            const char* start = block.data() + at;
            const char* nl = static_cast<const char*>(std::memchr(start, '\n', got - at));
            const size_t len = nl ? static_cast<size_t>(nl - start) : got - at;
            if (!tooLong) {
                if (line.size() + len > maxLine) {
                    tooLong = true;
                    line.clear();
                } else {
                    line.append(start, len);
                }
            }
            pending = true;
            at += len;
            if (nl) {
                ++at;
                if (!f(!tooLong, line)) {
                    return true;
                }
                line.clear();
                tooLong = false;
                pending = false;
            }
        }
    }
    if (pending) {
        f(!tooLong, line);
    }
    return true;
}

} // namespace toolpath
} // namespace graph
