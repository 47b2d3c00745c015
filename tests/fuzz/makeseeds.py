#!/usr/bin/env python3
"""Writes the seed corpora (corpus/<target>/seed-*) from small fixtures:
a box room written as a TN1 world, put through the built bspbuild, lixbake
and mapcook; the example level and menus; packs made by the built stash;
run-length blocks cut out of a compressed pack; tiny images of every kind
the decoder reads. Run it from anywhere after a build:
    tests/fuzz/makeseeds.py build
Inputs kept from faults found are named regress-* and are never rewritten.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SEPARATOR = b"\n=== companion ===\n"
FACE_COLUMNS = ("index vert0 vert1 vert2 nx ny nz texture smoothing_group ambient_r "
                "ambient_g ambient_b emmisive u0 v0 u1 v1 u2 v2")


def seed(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def box_tn1(size, height, with_light):
    """A closed box seen from inside: 8 corners, 12 triangles."""
    s, h = size, height
    verts = [(0, 0, 0), (s, 0, 0), (s, s, 0), (0, s, 0),
             (0, 0, h), (s, 0, h), (s, s, h), (0, s, h)]
    quads = [(0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)]
    faces = []
    for a, b, c, d in quads:
        faces += [(a, b, c), (a, c, d)]
    text = ('{\n    "classname" "maxexport"\n    "version" "3"\n    "numpoly" "1"\n}\n'
            '{\n    "classname" "world"\n    "name" "BOX"\n    "cast_shadows" "1"\n'
            '    "rcv_shadows" "1"\n    "origin" "0 0 0"\n')
    text += "{\ntable vertices %d 4 index x y z \n" % len(verts)
    for i, (x, y, z) in enumerate(verts):
        text += " %d %g %g %g\n" % (i, x, y, z)
    text += "}\n{\ntable faces %d 19 %s \n" % (len(faces), FACE_COLUMNS)
    for i, (a, b, c) in enumerate(faces):
        pa, pb, pc = verts[a], verts[b], verts[c]
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = sum(x * x for x in n) ** 0.5
        n = [x / length for x in n]
        uv = " ".join("%g %g" % (p[0] / 64, p[1] / 64) for p in (pa, pb, pc))
        text += " %d %d %d %d %g %g %g stone 0 0.1 0.1 0.1 0 %s\n" % ((i, a, b, c) + tuple(n) + (uv,))
    text += "}\n}\n"
    if with_light:
        text += ('{\n    "classname" "thing"\n    "thingtype" "OMNILIGHT"\n'
                 '    "origin" "%g %g %g"\n    "color" "1 1 1"\n    "intensity" "0.8"\n'
                 '    "attenuation" "50 300"\n}\n' % (s / 2, s / 2, h / 2))
    return text.replace("\n", "\r\n").encode()


def run(tool, *args, cwd):
    subprocess.run([tool] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def png(width, height, colour_type, depth, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(width, height):
    row = b"".join(bytes((x * 60, 0, 255 - x * 60)) for x in range(width))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    body = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + body


def tga(width, height, rle):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    if rle:
        body = (bytes((0x80 | (width * height - 1),)) + b"\x10\x20\x30\x80")
    else:
        body = b"".join(bytes((i * 20, 40, 60, 255)) for i in range(width * height))
    return header + body


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    bin_dir = os.path.join(build, "bin")
    work = tempfile.mkdtemp(prefix="fuzzseeds-")
    try:
        for name in ("box.tn1", "lit.tn1"):
            with open(os.path.join(work, name), "wb") as f:
                f.write(box_tn1(128, 64, name == "lit.tn1"))
        for stem in ("box", "lit"):
            run(os.path.join(bin_dir, "bspbuild"), stem + ".tn1", stem + ".tn2", cwd=work)
            run(os.path.join(bin_dir, "lixbake"), stem + ".tn2", stem + ".tn3", cwd=work)
            tn1, tn2 = read(os.path.join(work, stem + ".tn1")), read(os.path.join(work, stem + ".tn2"))
            tn3, tb3 = read(os.path.join(work, stem + ".tn3")), read(os.path.join(work, stem + ".tb3"))
            seed("tn1", stem + ".tn1", tn1)
            seed("bspload", stem + ".tn2", tn2)
            seed("table", stem + ".tn3", tn3)
            seed("mapcook", stem + ".tn3", tn3 + SEPARATOR + tb3)
            seed("tb3", stem + ".tn3", tn3 + SEPARATOR + tb3)
        sample = read(os.path.join(ROOT, "examples", "sample.tn2"))
        seed("bspload", "sample.tn2", sample)
        seed("table", "sample.tn2", sample)
        seed("table", "small.tn2",
             b'{\r\n"classname" "a b"\r\n"n" "1.5e3"\r\n{\r\ntable t 2 3 x "y z" w \r\n'
             b' 1 "two words" -3\r\n 4.5 0x10 ""\r\n}\r\n}\r\n')
        seed("menuc", "game.mtx", read(os.path.join(ROOT, "examples", "menus", "game.mtx")))

        # A game folder packed stored and compressed.
        game = os.path.join(work, "GAME")
        # Only sound and texture files (.SFD, .TEX) are compressed.
        os.makedirs(os.path.join(game, "SOUNDS"))
        with open(os.path.join(game, "SOUNDS", "E1.SFD"), "wb") as f:
            f.write(b"\0" * 200 + bytes(range(256)) + b"\xe0" * 40)
        with open(os.path.join(game, "WALL.TEX"), "wb") as f:
            f.write(b"\x10\x20" * 150 + b"\xff" * 100)
        with open(os.path.join(game, "README.TXT"), "wb") as f:
            f.write(b"a small text file\r\n" * 3)
        small = os.path.join(work, "SMALL")
        os.makedirs(os.path.join(small, "DATA"))
        for name, text in (("A.TXT", b"abc"), ("DATA/B.TXT", b"short")):
            with open(os.path.join(small, name), "wb") as f:
                f.write(text)
        run(os.path.join(bin_dir, "stash"), "SMALL", "-a", "-q", cwd=work)
        seed("opk", "stored.opk", read(os.path.join(work, "SMALL.OPK")))
        run(os.path.join(bin_dir, "stash"), "GAME", "-a", "-q", cwd=work)
        packed = read(os.path.join(work, "GAME.OPK"))
        seed("opk", "packed.opk", packed)
        # Every compressed entry's block, cut out through the directory.
        offset, size = struct.unpack_from("<ii", packed, 40)
        for i in range(size // 64):
            entry = packed[offset + i * 64:offset + (i + 1) * 64]
            method = entry[55]
            start, length = struct.unpack_from("<ii", entry, 56)
            if method == 1:
                seed("rle", "entry%d.rle" % i, packed[start:start + length])

        grey = [bytes((x * 80, 255)) for x in range(3)]
        seed("image", "rgb.png", png(3, 2, 2, 8, [bytes(range(9)), bytes(range(9, 18))]))
        seed("image", "greyalpha.png", png(3, 1, 4, 8, [b"".join(grey)]))
        seed("image", "deep.png", png(2, 2, 6, 16, [bytes(range(16)), bytes(range(16, 32))]))
        seed("image", "palette.png", png(2, 1, 0, 1, [b"\x80"]))
        seed("image", "rgb.bmp", bmp(3, 2))
        seed("image", "rgba.tga", tga(2, 2, False))
        seed("image", "rle.tga", tga(2, 2, True))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
