#!/usr/bin/env python3
"""Writes arch.stl: a closed horseshoe ridge the size of a dental arch
(about 50 mm wide, 40 mm deep, 14 mm high), centred on the platform.

Run once; the STL is kept in the repository:  python3 make_arch.py
make_samples.py builds the models of the Sample Files menu with its helpers.
"""
import math
import struct
from collections import Counter

STATIONS = 49          # cross-sections along the arch
WIDTH, DEPTH = 50.0, 40.0
RIDGE = 10.0           # ridge width
SIDE, CROWN = 8.0, 6.0  # straight flank height, rounded crown height
CROWN_STEPS = 16


def profile():
    """Cross-section, counter-clockwise in (outward, up)."""
    half = RIDGE / 2
    pts = [(-half, 0.0), (half, 0.0)]
    for k in range(CROWN_STEPS + 1):
        a = math.pi * k / CROWN_STEPS
        pts.append((half * math.cos(a), SIDE + CROWN * math.sin(a)))
    return pts


def arch_frame(t):
    """Point on the arch centre line and its outward in-plane normal."""
    x, y = WIDTH / 2 * math.sin(t), DEPTH * math.cos(t)
    tx, ty = WIDTH / 2 * math.cos(t), -DEPTH * math.sin(t)
    n = math.hypot(tx, ty)
    return (x, y), (ty / n, -tx / n)


def build():
    limit = 0.47 * math.pi
    prof = profile()
    rings = []
    for s in range(STATIONS):
        t = -limit + 2 * limit * s / (STATIONS - 1)
        (cx, cy), (nx, ny) = arch_frame(t)
        rings.append([(cx + u * nx, cy + u * ny, z) for u, z in prof])
    # Centre the box on the platform.
    xs = [p[0] for r in rings for p in r]
    ys = [p[1] for r in rings for p in r]
    ox, oy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    rings = [[(x - ox, y - oy, z) for (x, y, z) in r] for r in rings]
    return tube(rings)


def tube(rings):
    """A closed solid of cross-sections of the same number of points, joined
    in order, its two end sections closed by fans."""
    verts = [p for r in rings for p in r]
    p = len(rings[0])
    tris = []
    for s in range(len(rings) - 1):
        for k in range(p):
            a, b = s * p + k, s * p + (k + 1) % p
            c, d = a + p, b + p
            tris += [(a, b, d), (a, d, c)]
    last = (len(rings) - 1) * p
    for k in range(1, p - 1):
        tris.append((0, k + 1, k))
        tris.append((last, last + k, last + k + 1))
    return verts, tris


def signed_volume(verts, tris):
    v = 0.0
    for a, b, c in tris:
        (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = verts[a], verts[b], verts[c]
        v += (x1 * (y2 * z3 - y3 * z2) - x2 * (y1 * z3 - y3 * z1) + x3 * (y1 * z2 - y2 * z1)) / 6
    return v


def write_closed_stl(path, title, verts, tris):
    """Writes a binary STL after checking that every edge is shared by
    exactly two faces running opposite ways; turns the faces outward first."""
    if signed_volume(verts, tris) < 0:
        tris = [(a, c, b) for a, b, c in tris]
    edges = Counter((t[i], t[(i + 1) % 3]) for t in tris for i in range(3))
    assert all(n == 1 and edges[(b, a)] == 1 for (a, b), n in edges.items()), f"{path}: not closed"
    with open(path, "wb") as f:
        f.write(title.encode().ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for a, b, c in tris:
            p1, p2, p3 = verts[a], verts[b], verts[c]
            u = [p2[i] - p1[i] for i in range(3)]
            w = [p3[i] - p1[i] for i in range(3)]
            n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
            length = math.sqrt(sum(x * x for x in n)) or 1.0
            f.write(struct.pack("<3f", *(x / length for x in n)))
            for q in (p1, p2, p3):
                f.write(struct.pack("<3f", *q))
            f.write(b"\0\0")
    print(f"{path}: {len(tris)} triangles, {abs(signed_volume(verts, tris)) / 1000:.2f} cm3")


def main():
    verts, tris = build()
    write_closed_stl("arch.stl", "Sorrelvaunt sample dental arch", verts, tris)


if __name__ == "__main__":
    main()
