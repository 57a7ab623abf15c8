#!/usr/bin/env python3
"""Writes small project files of every layout into the folder given as the
only argument, byte by byte with struct, for the project reader's tests.
Each file's name says what it shows; the C++ tests hold the expectations."""

import os
import struct
import sys

I = lambda *v: struct.pack('<%di' % len(v), *v)
U = lambda *v: struct.pack('<%dI' % len(v), *v)
F = lambda *v: struct.pack('<%df' % len(v), *v)
B = lambda *v: struct.pack('<%dB' % len(v), *v)

IDENT = F(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)


def translate(x, y, z):
    return F(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1)


def name(text):
    b = text.encode()
    return U(len(b)) + b


def header(word):
    return (word + 'Project File: 20261219 01:02:03').encode().ljust(64, b'\0')


# A closed tetrahedron standing on z = 0.
TETRA_V = [(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 0, 10)]
TETRA_I = [0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]


def body(verts, idx):
    return b''.join(F(*v) for v in verts) + U(*idx)


def mesh_block(mesh_name, verts=TETRA_V, idx=TETRA_I, state=2, vcount=None, icount=None):
    vc = len(verts) if vcount is None else vcount
    ic = len(idx) if icount is None else icount
    return I(0) + name(mesh_name) + U(vc, ic) + I(state) + body(verts, idx)


def square(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]


def slc_layers(layers):
    out = b''
    for layer in layers:
        out += U(len(layer))
        for contour in layer:
            out += U(len(contour)) + b''.join(F(*p) for p in contour)
    return out


SLC_LAYERS = [[square(0, 0, 1, 1)], [square(0, 0, 1, 1)], [square(0, 0, 1, 1)]]


def slc_block(slc_name, layers=SLC_LAYERS, unit=1, thickness=0.1, first=0.05, lcount=None):
    lc = len(layers) if lcount is None else lcount
    return I(1) + name(slc_name) + U(lc) + I(unit) + F(thickness, first) + slc_layers(layers)


def model_record(kind, seq, index, slot, supports, holes, raft, matrix=IDENT):
    return I(kind, seq, index, slot, supports, holes) + B(1 if raft else 0) + matrix


def model_record_140(kind, seq, index, slot, supports, holes, matrix=IDENT):
    return I(kind, seq, index, slot, supports, holes) + matrix


def raft_record(kind=1, height=0.5, offset=1.5, matrix=IDENT):
    verts = [(-1, -1, 0), (11, -1, 0), (11, 11, 0), (-1, 11, 0)]
    return I(kind) + F(height, offset) + matrix + name('raft') + U(4, 6) + I(2) + body(verts, [0, 1, 2, 0, 2, 3])


# Without a bottom piece the post's lower end gets a cap only when it stands
# above the raft: where the supports stand shows in their pieces.
POST = [(2, 2, 5), (2, 2, 4), (2, 2, 0.3)]


def shape6(ball, post=1.0, tip=0.4, angle=30.0, base=3.0, base_height=0.5):
    return F(post, tip, angle, ball, base, base_height)


def support_150(points=POST, links=(), ball=0.5, stype=2, structure=0, flags=(1, 0, 0), matrix=IDENT, npoints=None,
                nlinks=None):
    n = len(points) if npoints is None else npoints
    nl = len(links) if nlinks is None else nlinks
    out = B(*flags) + struct.pack('<H', structure) + I(stype) + shape6(ball) + U(n) + matrix + U(nl)
    out += b''.join(F(*p) for p in points)
    out += b''.join(struct.pack('<Bi', f, i) for f, i in links)
    return out


def hole_108(shape=2, size=2.0, bottom=1.0, depth=3.0, direction=1, pos=(1, 1, 5), normal=(0, 0, 1), matrix=IDENT):
    return I(shape) + F(size, bottom, depth) + I(direction) + F(*pos) + F(*normal) + matrix


def hole_96(size=3.0, depth=2.0, pos=(1, 1, 5), normal=(0, 0, 1), matrix=IDENT):
    return F(size, depth) + F(*pos) + F(*normal) + matrix


def previews(first=b'', second=b''):
    return I(len(first), len(second)) + first + second


# --- versions 1500 and 1600 -------------------------------------------------

def project_160(word, blocks, sections, pre=previews(), counts=None):
    nb, nm = counts if counts else (len(blocks), len(sections))
    return header(word) + pre + I(nb, nm) + b''.join(blocks) + b''.join(sections)


def full_160():
    """Three blocks (a mesh, an unknown kind, an SLC in inches); a mesh model
    with raft, two linked supports and a frustum hole; a second model sharing
    the mesh with one support and no raft; an SLC model."""
    blocks = [mesh_block('tooth'), I(7), slc_block('', unit=0)]
    s0 = support_150(links=[(1, 1), (1, -1), (0, 5)], ball=0.5)
    s1 = support_150(points=[(4, 4, 6), (4, 4, 0)], links=[(0, 0)], ball=-0.3, structure=1)
    sections = [
        model_record(0, 0, 0, 1, 2, 1, True, translate(1, 2, 3)) + raft_record() + s0 + s1 + hole_108(),
        model_record(0, 1, 0, 2, 1, 0, False, translate(20, 0, 0)) + support_150(ball=0.0),
        model_record(1, 0, 2, 0, 0, 0, False),
    ]
    return project_160('#Ostravanelle16 ', blocks, sections, pre=previews(b'BMxxxxxxxx', b'123456'))


def full_150():
    """The same first model as version 1500 writes it: supports before the raft."""
    blocks = [mesh_block('')]
    sections = [model_record(0, 0, 0, 1, 1, 0, True) + support_150() + raft_record()]
    return project_160('#Ostravanelle15 ', blocks, sections)


def minimal_160(block=None, section=None, counts=None, pre=previews()):
    return project_160('#Ostravanelle16 ', [mesh_block('m') if block is None else block],
                       [model_record(0, 0, 0, 0, 1, 1, False) + support_150() + hole_108()
                        if section is None else section], pre=pre, counts=counts)


def hostile():
    """Files the reader must refuse with 1 and a message."""
    rec = lambda **kw: model_record(**{**dict(kind=0, seq=0, index=0, slot=0, supports=0, holes=0, raft=False), **kw})
    return {
        'bad_no_models.wtp': minimal_160(counts=(1, 0)),
        'bad_huge_model_count.wtp': minimal_160(counts=(1, 0x7fffffff)),
        'bad_negative_block_count.wtp': minimal_160(counts=(-1, 1)),
        'bad_negative_preview.wtp': minimal_160(pre=I(-5, 0)),
        'bad_huge_preview.wtp': minimal_160(pre=I(0x7fffffff, 0)),
        'bad_huge_vertex_count.wtp': minimal_160(block=mesh_block('m', vcount=0xffffffff)),
        'bad_huge_index_count.wtp': minimal_160(block=mesh_block('m', icount=0x40000000)),
        'bad_index_past_vertices.wtp': minimal_160(block=mesh_block('m', idx=[0, 1, 4, 0, 1, 3])),
        'bad_huge_name.wtp': minimal_160(block=I(0) + U(0xfffffff0) + b'm'),
        'bad_huge_slc_layers.wtp': minimal_160(block=slc_block('s', lcount=0x7fffffff), section=rec(kind=1)),
        'bad_huge_slc_contours.wtp': minimal_160(block=I(1) + name('s') + U(1) + I(1) + F(0.1, 0.1) + U(0x7ffffff0),
                                                 section=rec(kind=1)),
        'bad_data_index.wtp': minimal_160(section=rec(index=3)),
        'bad_negative_data_index.wtp': minimal_160(section=rec(index=-1)),
        'bad_kind_mismatch.wtp': minimal_160(section=rec(kind=1)),
        'bad_huge_support_count.wtp': minimal_160(section=rec(supports=0x7fffffff)),
        'bad_negative_support_count.wtp': minimal_160(section=rec(supports=-2)),
        'bad_one_point.wtp': minimal_160(section=rec(supports=1) + support_150(points=[(1, 1, 1)])),
        'bad_huge_point_count.wtp': minimal_160(section=rec(supports=1) + support_150(npoints=0x7fffffff)),
        'bad_huge_link_count.wtp': minimal_160(section=rec(supports=1) + support_150(nlinks=0x7fffffff)),
        'bad_huge_hole_count.wtp': minimal_160(section=rec(holes=0x7fffffff)),
        'bad_support_type_1.wtp': minimal_160(section=rec(supports=2) + support_150() + support_150(stype=1)),
        'bad_nan_point.wtp': minimal_160(section=rec(supports=1) + support_150(points=[(1, 1, float('nan')), (1, 1, 0)])),
        'bad_nan_slc_point.wtp': minimal_160(block=slc_block('s', layers=[[[(0, 0), (1, float('nan')), (0, 1)]]]),
                                             section=rec(kind=1)),
        'bad_huge_slc_point.wtp': minimal_160(block=slc_block('s', layers=[[[(0, 0), (2e6, 0), (0, 1)]]]),
                                              section=rec(kind=1)),
        'bad_inch_slc_point.wtp': minimal_160(block=slc_block('s', layers=[[[(0, 0), (5e4, 0), (0, 1)]]], unit=0),
                                              section=rec(kind=1)),
        'bad_nan_slc_height.wtp': minimal_160(block=slc_block('s', first=float('inf')), section=rec(kind=1)),
    }


# --- versions 200 to 1400 ---------------------------------------------------

def name16(text):
    b = text.encode()
    return b[:16].ljust(16, b'\0')


def header_350(version, mesh_name='jaw', material=1, supports=0, state=2, matrix=IDENT, verts=TETRA_V, idx=TETRA_I):
    out = name16(mesh_name) + U(len(verts), len(idx)) + matrix
    if version >= 300:
        out += I(material, supports)
    if version >= 330:
        out += I(state)
    return out


def params_310(a, b, c, d):
    return F(a, b, c, d)


def params_320(t, a, b, c, d, e):
    return I(t) + F(a, b, c, d, e)


PARAMS_24 = params_320(2, 9.0, 0.5, 0.2, 1.5, 7.0)


def sup_300(r, top, up, v, tip, bottom, down, bottom_len, base):
    return F(r, *top, *up, v, tip, *bottom, *down, bottom_len, base)


def sup_310(points, flags=(1, 1)):
    return B(*flags) + I(0) + U(len(points)) + b''.join(F(*p) for p in points)


def sup_340(points, flags=(1, 1), matrix=IDENT, npoints=None):
    n = len(points) if npoints is None else npoints
    return B(*flags) + I(0) + U(n) + matrix + b''.join(F(*p) for p in points)


def sup_380(points, stype=2, post=1.2, tip=0.4, base=3.0, ball=0.5, flags=(1, 1), matrix=IDENT, npoints=None):
    n = len(points) if npoints is None else npoints
    return (B(*flags) + I(stype) + F(post, tip, base, ball) + I(0) + U(n) + matrix +
            b''.join(F(*p) for p in points))


def sup_110(points, stype=2, ball=-0.6, flags=(1, 1), matrix=IDENT):
    return B(*flags) + I(stype) + shape6(ball) + I(0) + U(len(points)) + matrix + b''.join(F(*p) for p in points)


def sup_140(points, links=(), stype=2, ball=0.7, structure=0, flags=(1, 1), matrix=IDENT):
    return (B(*flags) + struct.pack('<H', structure) + I(stype) + shape6(ball) + U(len(points)) + matrix +
            U(len(links)) + b''.join(F(*p) for p in points) + b''.join(struct.pack('<Bi', f, i) for f, i in links))


LEG_POINTS = [(2, 2, 5), (2, 2, 4), (2, 2, 0)]


def header_360(version, mesh_name='m', kind=0, slot=1, supports=0, holes=0, matrix=IDENT, verts=TETRA_V, idx=TETRA_I,
               state=1, slc=None):
    out = name16(mesh_name) + I(kind, slot, supports)
    if version >= 1100:
        out += I(holes)
    out += matrix
    if kind == 0:
        out += U(len(verts), len(idx)) + I(state) + I(0)
    else:
        unit, first, thickness, layers = slc
        out += I(unit) + F(first, thickness) + U(layers)
    return out


def scaffold(first, second, models):
    out = I(0, first, second, models)
    if first > 0:
        out += bytes(range(16))
    if second > 0:
        out += bytes(96 * second)
    return out


def legacy():
    f = {}
    f['v200.wtp'] = header('#Brantwicke ') + I(1) + header_350(200, matrix=translate(5, 0, 0)) + body(TETRA_V, TETRA_I)

    f['v300.qhp'] = (header('#Brantwicke3 ') + I(1) + header_350(300, supports=2) + body(TETRA_V, TETRA_I) +
                     sup_300(1.0, (2, 2, 1.5), (0, 0, 1), 1.0, 0.3, (2, 2, 0), (0, 0, -1), 1.5, 2.0) +
                     sup_300(0.5, (3, 3, 8), (0, 0, 2), 1.0, 0.3, (3, 3, 0), (0, 0, -1), 1.5, 2.0))

    f['v310.qhp'] = (header('#Brantwicke31 ') + I(1) + header_350(310, material=0, supports=2) +
                     params_310(9.0, 0.5, 0.2, 1.5) + body(TETRA_V, TETRA_I) +
                     sup_310([]) + sup_310([(2, 2, 5), (2, 2, 4), (2, 2, 0.5)]))

    for v in (320, 330):
        f['v%d.qhp' % v] = (header('#Brantwicke%d ' % (v // 10)) + I(1) + header_350(v, supports=1) + PARAMS_24 +
                            body(TETRA_V, TETRA_I) + sup_310(LEG_POINTS))

    f['v340_type1.qhp'] = (header('#Brantwicke34 ') + I(1) + header_350(340, supports=1) +
                           params_320(1, 9.0, 0.5, 0.2, 1.5, 7.0) + body(TETRA_V, TETRA_I) +
                           sup_340(LEG_POINTS, matrix=translate(0, 0, 1)))

    f['v350_kind0.qhp'] = (header('#Brantwicke35 ') + I(0, 1) + header_350(350, supports=1) + PARAMS_24 +
                           body(TETRA_V, TETRA_I) + sup_340(LEG_POINTS, matrix=translate(0, 0, 1)))
    f['v350_kind1.qhp'] = (header('#Brantwicke35 ') + I(1, 7) + b'sixteen unused!!' + I(0) + F(0.05, 0.1) + U(2) +
                           I(0) + F(4, 5, 6) + PARAMS_24 + slc_layers(SLC_LAYERS[:2]))
    f['v350_kind2.qhp'] = header('#Brantwicke35 ') + I(2, 1) + bytes(200)

    f['v360.qhp'] = (header('#Brantwicke36 ') + I(2) + PARAMS_24 +
                     header_360(360, 'a', supports=1, matrix=translate(1, 0, 0)) + body(TETRA_V, TETRA_I) +
                     sup_340(LEG_POINTS) +
                     header_360(360, 's', kind=1, slot=2, slc=(1, 0.05, 0.1, 1)) + slc_layers(SLC_LAYERS[:1]))
    f['v370.qhp'] = (header('#Brantwicke37 ') + I(1) + previews(b'abc', b'de') + PARAMS_24 +
                     header_360(370, supports=1) + body(TETRA_V, TETRA_I) + sup_340(LEG_POINTS))
    f['v380.qhp'] = (header('#Brantwicke38 ') + I(1) + previews(b'abc') +
                     header_360(380, supports=1) + body(TETRA_V, TETRA_I) + sup_380(LEG_POINTS))

    def scaffolds_390(word, version):
        return (header(word) + I(2) + previews(b'p') +
                scaffold(5, 5, 1) + header_360(version, 'first') + body(TETRA_V, TETRA_I) +
                scaffold(0, 0, 1) + header_360(version, 'second') + body(TETRA_V, TETRA_I))
    f['v390.qhp'] = scaffolds_390('#Brantwicke39 ', 390)
    f['v1000.wtp'] = scaffolds_390('#Ostravanelle10 ', 1000)

    f['v1100.wtp'] = (header('#Ostravanelle11 ') + I(1) + previews() + scaffold(0, 0, 1) +
                      header_360(1100, supports=1, holes=1) + body(TETRA_V, TETRA_I) + sup_110(LEG_POINTS) +
                      hole_96(3.0, 2.0))

    f['v1200.wtp'] = (header('#Ostravanelle12 ') + I(1, 1) + previews(b'xy') + mesh_block('shared') +
                      scaffold(0, 0, 2) + model_record_140(0, 0, 0, 2, 1, 1) + sup_110(LEG_POINTS) + hole_96() +
                      model_record_140(0, 1, 0, 1, 0, 0))
    f['v1300.wtp'] = (header('#Ostravanelle13 ') + previews(b'xy') + I(1, 1) + mesh_block('shared') +
                      scaffold(0, 0, 1) + model_record_140(0, 3, 0, 1, 1, 1) + sup_110(LEG_POINTS) + hole_108())
    f['v1400.wtp'] = (header('#Ostravanelle14 ') + previews() + I(1, 1) + mesh_block('shared') +
                      scaffold(0, 0, 1) + model_record_140(0, 0, 0, 1, 2, 0) +
                      sup_140(LEG_POINTS, links=[(1, 1), (0, 9)]) + sup_140(LEG_POINTS, links=[(0, 0)], structure=1))

    for word, v, name_ in (('#Brantwicke39 ', 390, 'v390_no_scaffold.qhp'), ('#Ostravanelle11 ', 1100, 'v1100_no_scaffold.wtp')):
        f[name_] = header(word) + I(0) + previews()
    f['v1200_no_scaffold.wtp'] = header('#Ostravanelle12 ') + I(1, 0) + previews() + mesh_block('m')
    f['v1400_no_scaffold.wtp'] = header('#Ostravanelle14 ') + previews() + I(1, 0) + mesh_block('m')

    # A name that fills its 16 bytes has no zero byte.
    f['v380_name16.qhp'] = (header('#Brantwicke38 ') + I(1) + previews() + header_360(380, 'ABCDEFGHIJKLMNOPQ') +
                            body(TETRA_V, TETRA_I))
    f['bad_v1100_extra_negative.wtp'] = (header('#Ostravanelle11 ') + I(1) + previews() + scaffold(0, -1, 1) +
                                         header_360(1100) + body(TETRA_V, TETRA_I))
    f['bad_v1100_extra_huge.wtp'] = (header('#Ostravanelle11 ') + I(1) + previews() + I(0, 0, 0x7fffffff, 1) +
                                     header_360(1100) + body(TETRA_V, TETRA_I))
    f['bad_v360_model_count.qhp'] = header('#Brantwicke36 ') + I(0x7fffffff) + PARAMS_24 + bytes(200)
    f['bad_v360_nan_slc.qhp'] = (header('#Brantwicke36 ') + I(1) + PARAMS_24 +
                                 header_360(360, 's', kind=1, slot=2, slc=(1, 0.05, 0.1, 1)) +
                                 slc_layers([[[(0, 0), (float('nan'), 0), (0, 1)]]]))
    f['bad_v370_huge_slc.qhp'] = (header('#Brantwicke37 ') + I(1) + previews() + PARAMS_24 +
                                  header_360(370, 's', kind=1, slot=2, slc=(1, 0.05, 0.1, 1)) +
                                  slc_layers([[[(0, 0), (-3e38, 0), (0, 1)]]]))
    f['bad_v380_points.qhp'] = (header('#Brantwicke38 ') + I(1) + previews() + header_360(380, supports=1) +
                                body(TETRA_V, TETRA_I) + sup_380([(1, 1, 1)], npoints=0x7fffffff))
    f['bad_v200_vertices.qhp'] = (header('#Brantwicke ') + I(1) + name16('x') + U(0x7fffffff, 12) + IDENT +
                                  body(TETRA_V, TETRA_I))
    f['bad_v1200_scaffold_models.wtp'] = (header('#Ostravanelle12 ') + I(1, 1) + previews() + mesh_block('m') +
                                          scaffold(0, 0, -3))
    return f


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        'full_1600.wtp': full_160(),
        'full_1500.wtp': full_150(),
        'small_1600.wtp': minimal_160(),
        'header_1700.wtp': header('#Ostravanelle17 ') + bytes(100),
        'header_400.wtp': header('#Brantwicke40 ') + bytes(100),
    }
    files.update(hostile())
    files.update(legacy())
    for file_name, data in files.items():
        with open(os.path.join(out, file_name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
