/*
 * Defines the integer unit of plane coordinates, the conversions to and from millimetres, and
 * arithmetic on Clipper's points. The compound operators are built on the binary ones and so share
 * their wrapping and truncation. The operators live in this namespace, not in Clipper's, so
 * argument-dependent lookup does not find them and code elsewhere must bring them into scope.
 */
#pragma once

#include <clipper.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace support {

// Plane positions are integers of 0.0001 mm.
constexpr double kUnitsPerMM = 10000.0;

using Path = ClipperLib::Path;
using Paths = ClipperLib::Paths;

// Millimetres to units: rounded to the nearest integer, halves away from zero.
inline ClipperLib::cInt mmToUnits(double mm) { return static_cast<ClipperLib::cInt>(std::llround(mm * kUnitsPerMM)); }
inline double unitsToMM(ClipperLib::cInt units) { return static_cast<double>(units) / kUnitsPerMM; }
inline ClipperLib::IntPoint mmToIntPoint(double x, double y) { return ClipperLib::IntPoint(mmToUnits(x), mmToUnits(y)); }

inline ClipperLib::IntPoint operator-(const ClipperLib::IntPoint& p) { return ClipperLib::IntPoint(-p.X, -p.Y); }

// Sums and differences wrap on overflow instead of being undefined.
inline ClipperLib::IntPoint operator+(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    // Unsigned addition is defined modulo 2^64, so the sum is formed there and cast back to the
    // signed type.
    return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(static_cast<uint64_t>(a.X) + static_cast<uint64_t>(b.X)),
                                static_cast<ClipperLib::cInt>(static_cast<uint64_t>(a.Y) + static_cast<uint64_t>(b.Y)));
}
inline ClipperLib::IntPoint operator-(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(static_cast<uint64_t>(a.X) - static_cast<uint64_t>(b.X)),
                                static_cast<ClipperLib::cInt>(static_cast<uint64_t>(a.Y) - static_cast<uint64_t>(b.Y)));
}

// Scaling truncates toward zero, so (7, -7) / 2 is (3, -3).
inline ClipperLib::IntPoint operator*(const ClipperLib::IntPoint& p, double d)
{
    // Coordinates pass through double, which holds every whole number exactly only up to 2^53.
    return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(static_cast<double>(p.X) * d),
                                static_cast<ClipperLib::cInt>(static_cast<double>(p.Y) * d));
}
inline ClipperLib::IntPoint operator/(const ClipperLib::IntPoint& p, double d) { return p * (1.0 / d); }

inline ClipperLib::IntPoint& operator+=(ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) { return a = a + b; }
inline ClipperLib::IntPoint& operator-=(ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) { return a = a - b; }
// The result is truncated at every step, so scaling 7 by 0.5 and then by 2 gives 3 and then 6.
inline ClipperLib::IntPoint& operator*=(ClipperLib::IntPoint& a, double d) { return a = a * d; }
inline ClipperLib::IntPoint& operator/=(ClipperLib::IntPoint& a, double d) { return a = a / d; }

// Orders by X, then by Y: (1, 9) comes before (2, 0), and (1, 2) before (1, 3). std::less does not
// find this operator, so ordered containers need an explicit comparator.
inline bool operator<(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
}

} // namespace support
