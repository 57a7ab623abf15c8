#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "zrmesh/Parallel.h"
#include "zrmesh/SaveFile.h"

namespace zrmesh {

// Writes the text of items [0, count): blocks of blockItems are formatted
// by several workers, format(out, begin, end) appending the text of items
// [begin, end) to out, and written in order. written() is called on this
// thread once per item after its block went out, so progress is told in
// order. False when a format call gives false or a write fails.
template <typename Format, typename Written>
bool writeBlocks(std::ostream& stream, size_t count, size_t blockItems, Format format, Written written)
{
    // A few blocks are formatted faster here than the pool wakes.
    const unsigned workers = threadsFor(count, 16 * blockItems);
    std::vector<std::string> blocks(workers);
    for (size_t wave = 0; wave < count; wave += workers * blockItems) {
        size_t inWave = std::min<size_t>((count - wave + blockItems - 1) / blockItems, workers);
        std::atomic<bool> broken{false};
        parallelTasks(inWave, workers, [&](size_t b, unsigned) {
            std::string& out = blocks[b];
            out.clear();
            size_t begin = wave + b * blockItems;
            if (!format(out, begin, std::min(count, begin + blockItems))) {
                broken = true;
            }
        });
        if (broken) {
            return false;
        }
        for (size_t b = 0; b < inWave; ++b) {
            stream.write(blocks[b].data(), static_cast<std::streamsize>(blocks[b].size()));
            if (!checkWritten(stream)) {
                return false;
            }
            size_t begin = wave + b * blockItems;
            for (size_t i = begin, end = std::min(count, begin + blockItems); i < end; ++i) {
                written();
            }
        }
    }
    return true;
}

} // namespace zrmesh
