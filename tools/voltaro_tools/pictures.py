"""Pixel-for-pixel comparison of two folders of panel pictures, for
tools/compare-panel-pictures. Plain Python: reads the 8-bit, non-interlaced PNG
files that QImage writes, without an imaging library."""
import os
import struct
import sys
import zlib


def decode(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat = 8, b""
    width = height = channels = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
            if depth != 8 or channels is None or interlace:
                raise ValueError(f"{path}: only 8-bit, non-interlaced, non-palette PNG files are read")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(before, after):
    with open(before, "rb") as f, open(after, "rb") as g:
        if f.read() == g.read():
            return "identical bytes"
    wb, hb, cb, rows_b = decode(before)
    wa, ha, ca, rows_a = decode(after)
    if (wb, hb, cb) != (wa, ha, ca):
        return f"DIFFERENT size or format: {wb}x{hb}x{cb} against {wa}x{ha}x{ca}"
    differing = 0
    first = None
    for y, (rb, ra) in enumerate(zip(rows_b, rows_a)):
        if rb == ra:
            continue
        for x in range(wb):
            if rb[x * cb:(x + 1) * cb] != ra[x * cb:(x + 1) * cb]:
                differing += 1
                if first is None:
                    first = (x, y)
    if differing:
        return f"DIFFERENT in {differing} pixels, the first at {first[0]},{first[1]}"
    return "identical pixels"


def main(argv, usage):
    if len(argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    before, after = argv
    names = sorted(n for n in os.listdir(before) if n.endswith(".png"))
    if not names:
        print(f"no pictures in {before}", file=sys.stderr)
        return 2
    failed = False
    for name in names:
        other = os.path.join(after, name)
        verdict = compare(os.path.join(before, name), other) if os.path.exists(other) else "MISSING"
        failed |= verdict.startswith(("DIFFERENT", "MISSING"))
        print(f"{name}: {verdict}")
    return 1 if failed else 0

