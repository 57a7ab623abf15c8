#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/DefaultInitAllocator.h"
#include "core/Prefault.h"

using zrrepair::RawVector;

// Taking the room's pages ahead, small or large, never touches what the
// array holds, and the items added after it read as any new items do.
TEST(Prefault, RoomTakenAheadKeepsTheItemsAndAddsPlainOnes)
{
    // Below the size that takes large pages, just above it, and several
    // large pages beyond an unaligned start.
    for (size_t held : {size_t(1000), size_t((4u << 20) / 4 + 1234), size_t(3000017)}) {
        for (bool growable : {false, true}) {
            std::vector<uint32_t> v(held);
            for (size_t i = 0; i < held; ++i) {
                v[i] = static_cast<uint32_t>(i * 2654435761u);
            }
            const size_t wanted = 2 * held + 7;
            if (growable) {
                zrrepair::reserveGrowable(v, wanted);
            } else {
                zrrepair::reserveTouched(v, wanted);
            }
            ASSERT_GE(v.capacity(), wanted) << held;
            ASSERT_EQ(v.size(), held);
            v.resize(wanted);
            size_t wrong = 0;
            for (size_t i = 0; i < held; ++i) {
                wrong += v[i] != static_cast<uint32_t>(i * 2654435761u) ? 1 : 0;
            }
            for (size_t i = held; i < wanted; ++i) {
                wrong += v[i] != 0 ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0u) << held << (growable ? " growable" : " touched");
        }
    }
    // A raw array of large pages holds what is written into it, through a
    // growth that moves it.
    RawVector<uint64_t> raw = zrrepair::rawVector<uint64_t>(1500000);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = i ^ 0x5555u;
    }
    raw.resize(4000000, 9);
    size_t wrong = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        wrong += raw[i] != (i < 1500000 ? i ^ 0x5555u : 9u) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
}
