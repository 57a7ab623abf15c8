#pragma once

#include <cstdint>

namespace packing3D {

// Set bits of a word, without the library call the compiler makes when
// the popcnt instruction is not assumed.
inline int popcount32(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return int((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// Calls f(k) for each set bit k of w, k = 0 for the top bit, in order.
template <typename F>
inline void forEachBitFromTop(uint32_t w, F f)
{
    while (w != 0u) {
        const int k = __builtin_clz(w);
        w &= ~(0x80000000u >> k);
        f(k);
    }
}

} // namespace packing3D
