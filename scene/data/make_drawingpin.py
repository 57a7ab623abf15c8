#!/usr/bin/env python3
"""Writes drawingpin.stl: a closed pin with its point at the origin and its
shaft along +Z (a surface of revolution, binary STL, millimetres)."""
import math
import struct
import sys

# (radius, z) from the point up to the centre of the head's top.
PROFILE = [(0.0, 0.0), (0.3, 1.5), (0.3, 7.0), (1.5, 7.0), (1.5, 9.0), (0.0, 9.0)]
SEGMENTS = 24


def ring(r, z):
    return [(r * math.cos(2 * math.pi * k / SEGMENTS), r * math.sin(2 * math.pi * k / SEGMENTS), z)
            for k in range(SEGMENTS)]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def normal(a, b, c):
    u, v = sub(b, a), sub(c, a)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n))
    return tuple(x / length for x in n)


def triangles():
    rings = [ring(r, z) for r, z in PROFILE]
    for i in range(len(PROFILE) - 1):
        lo, hi = rings[i], rings[i + 1]
        for k in range(SEGMENTS):
            k1 = (k + 1) % SEGMENTS
            # Counter-clockwise seen from outside; the poles give single triangles.
            if PROFILE[i][0] > 0.0:
                yield (lo[k], lo[k1], hi[k1] if PROFILE[i + 1][0] > 0.0 else hi[0])
            if PROFILE[i + 1][0] > 0.0:
                yield (lo[k] if PROFILE[i][0] > 0.0 else lo[0], hi[k1], hi[k])


def main(path):
    tris = list(triangles())
    with open(path, "wb") as out:
        out.write(b"drawingpin".ljust(80, b"\0"))
        out.write(struct.pack("<I", len(tris)))
        for a, b, c in tris:
            out.write(struct.pack("<3f", *normal(a, b, c)))
            for p in (a, b, c):
                out.write(struct.pack("<3f", *p))
            out.write(struct.pack("<H", 0))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "drawingpin.stl")
