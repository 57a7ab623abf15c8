#!/usr/bin/env python3
"""Walks a version 1600 project file field by field and prints what it found
as JSON. Written from the file layout alone, apart from the C++ writer, so the
two check each other. Exit status 1 with a message on the first violation:
a wrong header, an inconsistent preview, an out-of-range value or index, a
truncated section, or bytes left over after the last model section."""

import json
import math
import re
import struct
import sys


class Bad(Exception):
    pass


class Walk:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt, what):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise Bad("%s: needs %d bytes at %d, file has %d" % (what, size, self.at, len(self.data)))
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values

    def one(self, fmt, what):
        return self.take("<" + fmt, what)[0]

    def raw(self, size, what):
        if size < 0 or self.at + size > len(self.data):
            raise Bad("%s: %d bytes at %d run past the end (%d)" % (what, size, self.at, len(self.data)))
        chunk = self.data[self.at:self.at + size]
        self.at += size
        return chunk

    def name(self, what):
        length = self.one("I", what + " name length")
        return self.raw(length, what + " name").decode("utf-8", "replace")

    def matrix(self, what):
        m = list(self.take("<16f", what + " matrix"))
        if not all(math.isfinite(v) for v in m):
            raise Bad("%s matrix is not finite: %s" % (what, m))
        return m


def expect(ok, message):
    if not ok:
        raise Bad(message)


HEADER = re.compile(r"#Ostravanelle16 Project File: \d{8} (0[1-9]|1[0-2]):[0-5]\d:[0-5]\d")


def header(w):
    text = w.raw(64, "header text")
    end = text.find(b"\0")
    shown = text[:end if end >= 0 else 64].decode("latin-1")
    expect(len(shown) == 47, "header text is %d characters: %r" % (len(shown), shown))
    expect(HEADER.fullmatch(shown) is not None, "header text %r" % shown)
    expect(text[47:] == b"\0" * 17, "header bytes 47 to 63 are not zero")
    sizes = list(w.take("<2i", "preview sizes"))
    expect(all(s >= 0 for s in sizes), "negative preview size %s" % sizes)
    return shown, sizes


def bmp(w, size, which):
    start = w.at
    expect(size >= 54, "preview %d of %d bytes cannot hold a BMP" % (which, size))
    magic = w.raw(2, "BMP magic")
    expect(magic == b"BM", "preview %d starts %r" % (which, magic))
    file_size, r1, r2, offset = w.take("<IHHI", "BMP file header")
    expect(file_size == size, "preview %d says %d bytes, header says %d" % (which, file_size, size))
    expect((r1, r2, offset) == (0, 0, 54), "preview %d reserved/offset %s" % (which, (r1, r2, offset)))
    info, width, height, planes, bits, compression, pixels, _, _, used, important = w.take(
        "<IiiHHIIiiII", "BMP information header")
    expect(info == 40 and planes == 1 and compression == 0 and used == 0 and important == 0,
           "preview %d information header" % which)
    expect(pixels + 54 == size, "preview %d: %d pixel bytes in %d" % (which, pixels, size))
    expect(width > 0 and height > 0, "preview %d is %dx%d" % (which, width, height))
    # Rows as the image stores them: padded to 4 bytes, at least the pixel bits wide.
    expect(pixels % height == 0, "preview %d rows are uneven" % which)
    stride = pixels // height
    expect(stride % 4 == 0 and stride * 8 >= width * bits, "preview %d row of %d bytes" % (which, stride))
    w.raw(pixels, "preview %d pixels" % which)
    expect(w.at - start == size, "preview %d length" % which)
    return {"size": size, "width": width, "height": height, "bits": bits, "pixels": pixels}


def mesh_body(w, what):
    name = w.name(what)
    vertices, indices, state = w.take("<IIi", what + " counts")
    expect(state in (0, 1, 2), "%s mesh state %d" % (what, state))
    expect(indices % 3 == 0, "%s index count %d" % (what, indices))
    w.raw(12 * vertices, what + " vertices")
    if indices:
        values = struct.unpack_from("<%dI" % indices, w.raw(4 * indices, what + " indices"))
        expect(max(values) < vertices, "%s index %d of %d vertices" % (what, max(values), vertices))
    return {"name": name, "vertices": vertices, "indices": indices, "state": state}


def slc_body(w, what):
    name = w.name(what)
    layers, unit, thickness, first = w.take("<Iiff", what + " head")
    expect(unit == 1, "%s unit flag %d (the writer stores millimetres)" % (what, unit))
    shape = []
    for layer in range(layers):
        contours = w.one("I", "%s layer %d" % (what, layer))
        counts = []
        for _ in range(contours):
            points = w.one("I", "%s layer %d contour" % (what, layer))
            w.raw(8 * points, "%s layer %d points" % (what, layer))
            counts.append(points)
        shape.append(counts)
    return {"name": name, "thickness": thickness, "first": first, "layers": shape}


def support(w, count, what):
    has_top, has_bottom, on_model, structure, kind = w.take("<BBBHi", what)
    sizes = list(w.take("<6f", what + " sizes"))
    points = w.one("I", what + " point count")
    matrix = w.matrix(what)
    links = w.one("I", what + " link count")
    expect(all(f in (0, 1) for f in (has_top, has_bottom, on_model)), what + " flags")
    expect(structure in (0, 1), "%s structure type %d" % (what, structure))
    expect(kind == 2, "%s support type %d" % (what, kind))
    expect(points >= 2, "%s has %d points" % (what, points))
    path = [list(w.take("<3f", what + " point")) for _ in range(points)]
    joined = []
    for _ in range(links):
        flag, index = w.take("<Bi", what + " link")
        expect(flag in (0, 1), "%s link flag %d" % (what, flag))
        expect(0 <= index < count, "%s link to %d of %d supports" % (what, index, count))
        joined.append([flag, index])
    return {"flags": [has_top, has_bottom, on_model], "structure": structure, "type": kind,
            "post": sizes[0], "tip": sizes[1], "angle": sizes[2], "ball": sizes[3], "base": sizes[4],
            "baseHeight": sizes[5], "points": path, "matrix": matrix, "links": joined}


def hole(w, what):
    shape, size, bottom, depth, direction = w.take("<ifffi", what)
    position = list(w.take("<3f", what + " position"))
    normal = list(w.take("<3f", what + " normal"))
    matrix = w.matrix(what)
    expect(shape in (0, 1, 2), "%s shape %d" % (what, shape))
    expect(0 <= direction <= 4, "%s direction %d" % (what, direction))
    return {"shape": shape, "size": size, "bottom": bottom, "depth": depth, "direction": direction,
            "position": position, "normal": normal, "matrix": matrix}


def model(w, i, blocks):
    what = "model %d" % i
    start = w.at
    kind, sequence, data, extruder, supports, holes, raft = w.take("<iiiiiiB", what)
    matrix = w.matrix(what)
    expect(w.at - start == 89, what + " record size")
    expect(kind in (0, 1), "%s kind %d" % (what, kind))
    expect(0 <= data < len(blocks), "%s names block %d of %d" % (what, data, len(blocks)))
    expect(blocks[data]["kind"] == kind, "%s of kind %d names a block of kind %d" % (what, kind, blocks[data]["kind"]))
    expect(extruder in (0, 1, 2), "%s material slot %d" % (what, extruder))
    expect(supports >= 0 and holes >= 0, "%s counts %d, %d" % (what, supports, holes))
    expect(raft in (0, 1), "%s raft flag %d" % (what, raft))
    found = {"kind": kind, "sequence": sequence, "data": data, "extruder": extruder, "matrix": matrix,
             "raft": None, "supports": [], "holes": []}
    # Version 1600: the raft record comes before the supports.
    if raft:
        rtype, height, offset = w.take("<iff", what + " raft")
        rmatrix = w.matrix(what + " raft")
        expect(rtype in (0, 1, 2), "%s raft type %d" % (what, rtype))
        body = mesh_body(w, what + " raft mesh")
        expect(body["state"] == 2, "%s raft mesh state %d" % (what, body["state"]))
        found["raft"] = {"type": rtype, "height": height, "offset": offset, "matrix": rmatrix, "mesh": body}
    for s in range(supports):
        found["supports"].append(support(w, supports, "%s support %d" % (what, s)))
    for h in range(holes):
        found["holes"].append(hole(w, "%s hole %d" % (what, h)))
    return found


def walk(data):
    w = Walk(data)
    text, sizes = header(w)
    previews = [bmp(w, size, n + 1) for n, size in enumerate(sizes) if size > 0]
    block_count, model_count = w.take("<ii", "counts")
    expect(block_count >= 0 and model_count >= 0, "counts %d, %d" % (block_count, model_count))
    blocks = []
    for b in range(block_count):
        kind = w.one("i", "block %d kind" % b)
        if kind == 0:
            body = mesh_body(w, "block %d" % b)
        elif kind == 1:
            body = slc_body(w, "block %d" % b)
        else:
            raise Bad("block %d of kind %d" % (b, kind))
        body["kind"] = kind
        blocks.append(body)
    models = [model(w, i, blocks) for i in range(model_count)]
    expect(w.at == len(data), "walk ends at %d, file has %d bytes" % (w.at, len(data)))
    return {"header": text, "previewSizes": sizes, "previews": previews, "blocks": blocks, "models": models,
            "size": len(data)}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: project_walk.py FILE\n")
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        found = walk(data)
    except Bad as bad:
        sys.stderr.write("project_walk: %s\n" % bad)
        return 1
    json.dump(found, sys.stdout)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
