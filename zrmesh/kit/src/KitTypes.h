#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace ivkit {

using Vec3 = std::array<double, 3>;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Closed axis-aligned box in double precision; empty until a point is added.
struct Box {
    Vec3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
    Vec3 hi{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()};

    void add(const Vec3& p)
    {
        for (int i = 0; i < 3; ++i) {
            lo[i] = p[i] < lo[i] ? p[i] : lo[i];
            hi[i] = p[i] > hi[i] ? p[i] : hi[i];
        }
    }
    void add(const Box& b)
    {
        add(b.lo);
        add(b.hi);
    }
    bool empty() const { return lo[0] > hi[0]; }
    // Touching counts as meeting.
    bool meets(const Box& o) const
    {
        for (int i = 0; i < 3; ++i) {
            if (lo[i] > o.hi[i] || o.lo[i] > hi[i]) {
                return false;
            }
        }
        return true;
    }
    bool contains(const Box& o) const
    {
        for (int i = 0; i < 3; ++i) {
            if (o.lo[i] < lo[i] || o.hi[i] > hi[i]) {
                return false;
            }
        }
        return true;
    }
    bool outside(const Vec3& p) const
    {
        for (int i = 0; i < 3; ++i) {
            if (p[i] < lo[i] || p[i] > hi[i]) {
                return true;
            }
        }
        return false;
    }
};

// How a piece of one operand's surface lies against the other operand.
enum class Side : uint8_t {
    Outside,
    Inside,
    OnSame,     // on the other surface, both facing the same way
    OnOpposite, // on the other surface, facing each other
};

} // namespace ivkit
