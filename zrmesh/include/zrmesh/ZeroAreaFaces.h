#pragma once

// Taking zero-area triangles out of a triangle surface without moving any
// point. Header-only: the boolean kit, a module that links no library of
// ours, uses it as well as the mesh code.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zrmesh {

// The shape of one triangle, told by the caller's exact predicates.
struct FaceShape {
    enum Kind {
        Proper,    // a triangle with area
        Sliver,    // three places on one line: corner is the one between the others
        Collapsed, // corner and the next corner lie at one place
    };
    Kind kind = Proper;
    int corner = 0;
};

// The shape of a triangle whose three corners lie on one line, as the
// caller's exact test found: two at one place, or the one between the
// others. Point has operator[] for its three coordinates and operator==.
template <class Point>
FaceShape lineFaceShape(const Point& a, const Point& b, const Point& c)
{
    const Point* p[3] = {&a, &b, &c};
    FaceShape shape;
    for (int k = 0; k < 3; ++k) {
        if (*p[k] == *p[(k + 1) % 3]) {
            shape.kind = FaceShape::Collapsed;
            shape.corner = k;
            return shape;
        }
    }
    // Along any axis on which the three differ, the middle one lies
    // strictly between the others.
    size_t axis = 0;
    while (axis < 2 && a[axis] == b[axis] && b[axis] == c[axis]) {
        ++axis;
    }
    shape.kind = FaceShape::Sliver;
    for (int k = 0; k < 3; ++k) {
        const auto v = (*p[k])[axis], lo = (*p[(k + 1) % 3])[axis], hi = (*p[(k + 2) % 3])[axis];
        if ((lo < v && v < hi) || (hi < v && v < lo)) {
            shape.corner = k;
        }
    }
    return shape;
}

// Mends the zero-area triangles of a surface in which every directed edge
// belongs to one face: a sliver and the face across its long edge become two
// faces that cover the same ground, split at the sliver's middle corner; a
// collapsed face goes with the face across its short edge, and the one
// corner's faces go over to the other (which lies at the same place).
// shape(a, b, c) classifies the triangle of those three vertices. Faces keep
// their slots apart from the ones removed; the rest keep their order. Gives
// false when a zero-area face is left (at a border, where an edge would be
// doubled, or where mending goes round in circles).
template <class Shape>
bool mendZeroAreaFaces(std::vector<uint32_t>& tris, Shape shape)
{
    const size_t faces = tris.size() / 3;
    std::vector<uint32_t> work;
    for (size_t f = faces; f-- > 0;) {
        if (shape(tris[3 * f], tris[3 * f + 1], tris[3 * f + 2]).kind != FaceShape::Proper) {
            work.push_back(static_cast<uint32_t>(f));
        }
    }
    if (work.empty()) {
        return true;
    }
    auto key = [](uint32_t u, uint32_t v) { return (static_cast<uint64_t>(u) << 32) | v; };
    std::unordered_map<uint64_t, uint32_t> edgeFace;
    edgeFace.reserve(3 * faces);
    for (size_t f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            if (!edgeFace.emplace(key(tris[3 * f + k], tris[3 * f + (k + 1) % 3]), static_cast<uint32_t>(f)).second) {
                return false;
            }
        }
    }
    auto corner = [&](uint32_t f, int k) -> uint32_t& { return tris[3 * f + static_cast<uint32_t>(k % 3)]; };
    auto unlink = [&](uint32_t f) {
        for (int k = 0; k < 3; ++k) {
            edgeFace.erase(key(corner(f, k), corner(f, k + 1)));
        }
    };
    auto link = [&](uint32_t f) {
        for (int k = 0; k < 3; ++k) {
            edgeFace[key(corner(f, k), corner(f, k + 1))] = f;
        }
    };
    // The face that runs the edge u -> v the other way, and its third corner.
    auto across = [&](uint32_t u, uint32_t v, uint32_t& third) {
        auto it = edgeFace.find(key(v, u));
        if (it == edgeFace.end()) {
            return UINT32_MAX;
        }
        const uint32_t g = it->second;
        int k = 0;
        while (corner(g, k) != v) {
            ++k;
        }
        third = corner(g, k + 2);
        return g;
    };
    std::vector<uint8_t> removed(faces, 0);
    // Each step either takes out a zero-area face or moves one on; a line of
    // them all on one place could go on for ever.
    size_t budget = 16 * work.size() + 64;
    while (!work.empty() && budget > 0) {
        --budget;
        const uint32_t f = work.back();
        work.pop_back();
        if (removed[f]) {
            continue;
        }
        const FaceShape s = shape(corner(f, 0), corner(f, 1), corner(f, 2));
        if (s.kind == FaceShape::Sliver) {
            // f = (m, p, q) with m on the segment pq; g = (q, p, d) across pq.
            const uint32_t m = corner(f, s.corner), p = corner(f, s.corner + 1), q = corner(f, s.corner + 2);
            uint32_t d = 0;
            const uint32_t g = across(p, q, d);
            if (g == UINT32_MAX || g == f || d == m || edgeFace.count(key(m, d)) != 0 ||
                edgeFace.count(key(d, m)) != 0) {
                continue;
            }
            unlink(f);
            unlink(g);
            corner(f, 0) = m, corner(f, 1) = p, corner(f, 2) = d;
            corner(g, 0) = m, corner(g, 1) = d, corner(g, 2) = q;
            link(f);
            link(g);
            work.push_back(g);
            work.push_back(f);
        } else if (s.kind == FaceShape::Collapsed) {
            // b goes over to a; f = (a, b, c) and h = (b, a, e) disappear.
            const uint32_t a = corner(f, s.corner), b = corner(f, s.corner + 1), c = corner(f, s.corner + 2);
            uint32_t e = 0;
            const uint32_t h = across(a, b, e);
            if (h == UINT32_MAX || h == f || e == c) {
                continue;
            }
            // Only c and e may neighbour both a and b, or the surface would
            // fold onto itself along a doubled edge.
            std::vector<uint32_t> nearA, nearB, ofB;
            for (uint32_t t = 0; t < faces; ++t) {
                if (removed[t]) {
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    if (corner(t, k) == a) {
                        nearA.push_back(corner(t, k + 1));
                        nearA.push_back(corner(t, k + 2));
                    } else if (corner(t, k) == b) {
                        nearB.push_back(corner(t, k + 1));
                        nearB.push_back(corner(t, k + 2));
                        if (t != f && t != h) {
                            ofB.push_back(t);
                        }
                    }
                }
            }
            bool folds = false;
            for (uint32_t v : nearB) {
                if (v != a && v != c && v != e) {
                    for (uint32_t w : nearA) {
                        folds = folds || w == v;
                    }
                }
            }
            if (folds) {
                continue;
            }
            unlink(f);
            unlink(h);
            removed[f] = removed[h] = 1;
            for (uint32_t t : ofB) {
                unlink(t);
                for (int k = 0; k < 3; ++k) {
                    if (corner(t, k) == b) {
                        corner(t, k) = a;
                    }
                }
                link(t);
                work.push_back(t);
            }
        }
    }
    size_t kept = 0;
    bool mended = true;
    for (size_t f = 0; f < faces; ++f) {
        if (removed[f]) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            tris[3 * kept + static_cast<size_t>(k)] = tris[3 * f + static_cast<size_t>(k)];
        }
        mended = mended && shape(tris[3 * kept], tris[3 * kept + 1], tris[3 * kept + 2]).kind == FaceShape::Proper;
        ++kept;
    }
    tris.resize(3 * kept);
    return mended;
}

} // namespace zrmesh
