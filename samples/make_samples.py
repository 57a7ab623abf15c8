#!/usr/bin/env python3
"""Writes the models of the program's File > Sample Files menu into
samples/example/, closed and facing outward, small enough to keep:

  full-arch.stl  a lower arch of 14 teeth on its base (about 52 x 42 x 16 mm)
  quadrant.stl   one half of it: incisors to second molar
  die-36.stl     a prepared molar die on its base
  die-46.stl     its mirror, for the other side
  crown-36.stl   a molar crown: cusps on top, a cavity below for its die

Run once; the STL files are kept in the repository:  python3 make_samples.py
The build copies them into the "example" folder beside the program.
"""
import math
import os

from make_arch import arch_frame, tube, write_closed_stl

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "example")

LIMIT = 0.47 * math.pi  # the arch's ends, as make_arch.py draws it
TEETH = 14
STATIONS_PER_TOOTH = 8
SIDE = 7.0  # base flank height
CROWN_STEPS = 10


def tooth_profile(t, side):
    """Cross-section at arch parameter t, counter-clockwise in (outward, up):
    a flat base, flanks, and a crown whose height and width follow the teeth."""
    u = (t + LIMIT) / (2 * LIMIT) * TEETH
    bump = math.sin(math.pi * (u % 1.0)) ** 0.6  # 0 between teeth, 1 on a tooth
    back = abs(t) / LIMIT  # 0 at the incisors, 1 at the molars
    half = 3.5 + 2.5 * back
    crown = 4.0 + 3.5 * bump
    pts = [(-half, 0.0), (half, 0.0)]
    for k in range(CROWN_STEPS + 1):
        a = math.pi * k / CROWN_STEPS
        # Molars carry two cusps across, incisors a single edge.
        cusp = 1.0 + 0.25 * back * bump * math.cos(4 * a - math.pi)
        pts.append((half * math.cos(a), side + crown * math.sin(a) * cusp))
    return pts


def sweep(t0, t1, stations):
    """A closed solid swept along the arch from t0 to t1, capped at both
    ends; every cross-section has the same number of points."""
    rings = []
    for s in range(stations):
        t = t0 + (t1 - t0) * s / (stations - 1)
        (cx, cy), (nx, ny) = arch_frame(t)
        rings.append([(cx + w * nx, cy + w * ny, z) for w, z in tooth_profile(t, SIDE)])
    verts, tris = tube(rings)
    return centred(verts), tris


def centred(verts):
    xs = [v[0] for v in verts]
    ys = [v[1] for v in verts]
    ox, oy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    return [(x - ox, y - oy, z) for x, y, z in verts]


def revolve(profile, segments, shape=lambda r, z, a: (r, z)):
    """A closed solid of revolution about the z axis: profile runs from a
    point on the axis to another one on it, in (r, z); shape bends each
    point by its angle (an oval, cusps). The axis points become poles."""
    assert profile[0][0] == 0 and profile[-1][0] == 0
    verts = [(0.0, 0.0, profile[0][1])]
    rings = []
    for r, z in profile[1:-1]:
        ring = []
        for j in range(segments):
            a = 2 * math.pi * j / segments
            rr, zz = shape(r, z, a)
            ring.append(len(verts))
            verts.append((rr * math.cos(a), rr * math.sin(a), zz))
        rings.append(ring)
    top = len(verts)
    verts.append((0.0, 0.0, profile[-1][1]))
    tris = []
    for j in range(segments):
        k = (j + 1) % segments
        tris.append((0, rings[0][k], rings[0][j]))
        tris.append((top, rings[-1][j], rings[-1][k]))
    for lower, upper in zip(rings, rings[1:]):
        for j in range(segments):
            k = (j + 1) % segments
            tris += [(lower[j], lower[k], upper[k]), (lower[j], upper[k], upper[j])]
    return verts, tris


def die(mirror):
    """A die: a round base, the margin shoulder, a tapered stump with a
    rounded top; oval like a molar."""
    profile = [(0, 0.0), (3.4, 0.0), (3.4, 4.5), (3.7, 5.0), (3.6, 5.6), (3.2, 6.0)]
    for k in range(1, 6):
        profile.append((3.2 - 0.9 * k / 5, 6.0 + 3.2 * k / 5))
    for k in range(1, 5):
        a = math.pi / 2 * k / 5
        profile.append((2.3 * math.cos(a), 9.2 + 0.9 * math.sin(a)))
    profile.append((0, 10.1))

    def oval(r, z, a):
        return r * (1.0 + 0.12 * math.cos(2 * a + (0.4 if mirror else -0.4))), z

    verts, tris = revolve(profile, 36, oval)
    if mirror:
        verts = [(-x, y, z) for x, y, z in verts]
    return verts, tris


def crown():
    """A molar crown: the outer surface from the top down to the margin,
    the margin's rim, the cavity up to its top."""
    outer = [(0, 7.6)]
    for k in range(1, 7):
        a = math.pi / 2 * k / 7
        outer.append((3.9 * math.sin(a), 5.0 + 2.6 * math.cos(a)))
    outer += [(4.0, 4.0), (3.9, 2.0), (3.6, 0.4), (3.4, 0.0)]
    inner = [(3.05, 0.0), (2.8, 1.5), (2.4, 3.4)]
    for k in range(1, 4):
        a = math.pi / 2 * k / 4
        inner.append((2.4 * math.cos(a), 3.4 + 1.0 * math.sin(a)))
    inner.append((0, 4.4))
    profile = outer + inner

    def cusps(r, z, a):
        # Four cusps on the occlusal table of the outer surface only.
        if z > 5.0 and r > 0:
            z += 0.7 * math.cos(4 * a) * math.sin(math.pi * min(r / 3.9, 1.0))
        return r * (1.0 + 0.12 * math.cos(2 * a - 0.4)), z

    return revolve(profile, 48, cusps)


def main():
    os.makedirs(OUT, exist_ok=True)
    stations = TEETH * STATIONS_PER_TOOTH
    models = {
        "full-arch.stl": ("Sorrelvaunt sample: full arch", sweep(-LIMIT, LIMIT, stations)),
        "quadrant.stl": ("Sorrelvaunt sample: quadrant", sweep(0.0, LIMIT, stations // 2)),
        "die-36.stl": ("Sorrelvaunt sample: die 36", die(False)),
        "die-46.stl": ("Sorrelvaunt sample: die 46", die(True)),
        "crown-36.stl": ("Sorrelvaunt sample: crown 36", crown()),
    }
    for name, (title, (verts, tris)) in models.items():
        write_closed_stl(os.path.join(OUT, name), title, verts, tris)


if __name__ == "__main__":
    main()
