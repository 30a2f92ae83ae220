"""The PNG reading and comparison of tools/compare-panel-pictures."""

import contextlib
import io
import struct
import tempfile
import unittest
import zlib
from pathlib import Path

from voltaro_tools import pictures


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def png(rows, channels=4, filters=(0,), depth=8, colour=None):
    """A PNG of `rows` (lists of pixel tuples), row y filtered with filters[y % len]."""
    colour = {1: 0, 2: 4, 3: 2, 4: 6}[channels] if colour is None else colour
    height, width = len(rows), len(rows[0])
    raw, previous = b"", bytes(width * channels)
    for y, row in enumerate(rows):
        line = bytes(v for pixel in row for v in pixel)
        kind = filters[y % len(filters)]
        out = bytearray()
        for i, x in enumerate(line):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            out.append((x - predictor) & 0xFF)
        raw += bytes([kind]) + bytes(out)
        previous = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


# Values that wrap around 255 under every predictor; the alpha of the second
# row's second pixel ties Paeth's distances to above and upper left (a 0,
# b 30, c 10), where above must win.
ROWS = [
    [(250, 3, 128, 10), (7, 251, 129, 30), (255, 255, 0, 17)],
    [(1, 2, 3, 0), (200, 100, 50, 25), (0, 0, 0, 0)],
    [(255, 0, 255, 0), (128, 128, 128, 128), (9, 240, 33, 200)],
]


class Decode(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)

    def write(self, name, data):
        path = self.folder / name
        path.write_bytes(data)
        return str(path)

    def test_every_row_filter_gives_back_the_pixels(self):
        for channels in (4, 3):
            rows = [[pixel[:channels] for pixel in row] for row in ROWS]
            expected = [bytes(v for pixel in row for v in pixel) for row in rows]
            for kind in range(5):
                with self.subTest(channels=channels, filter=kind):
                    path = self.write(f"f{kind}.png", png(rows, channels, filters=(kind,)))
                    self.assertEqual(pictures.decode(path), (3, 3, channels, expected))

    def test_refuses_what_it_cannot_read(self):
        cases = {
            "palette": png([[(0,)]], channels=1, colour=3),
            "16 bit": png([[(0, 0, 0, 0)]], depth=16),
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    pictures.decode(self.write("bad.png", data))
        with self.assertRaises(ValueError):
            pictures.decode(self.write("text.png", b"not a picture"))


class Compare(unittest.TestCase):
    def setUp(self):
        folders = [tempfile.TemporaryDirectory() for _ in range(2)]
        for folder in folders:
            self.addCleanup(folder.cleanup)
        self.before, self.after = (Path(folder.name) for folder in folders)

    def verdict(self, before, after):
        (self.before / "a.png").write_bytes(before)
        (self.after / "a.png").write_bytes(after)
        return pictures.compare(str(self.before / "a.png"), str(self.after / "a.png"))

    def test_verdicts(self):
        changed = [row[:] for row in ROWS]
        changed[1][2] = (0, 0, 0, 1)
        changed[2][0] = (254, 0, 255, 0)
        cases = [
            ("same file", png(ROWS), png(ROWS), "identical bytes"),
            ("other filters, same pixels", png(ROWS, filters=(0,)), png(ROWS, filters=(4, 1, 3)), "identical pixels"),
            ("two pixels", png(ROWS), png(changed), "DIFFERENT in 2 pixels, the first at 2,1"),
            ("size", png(ROWS), png(ROWS[:2]), "DIFFERENT size or format: 3x3x4 against 3x2x4"),
            ("format", png(ROWS), png([[p[:3] for p in row] for row in ROWS], 3), "DIFFERENT size or format: "
             "3x3x4 against 3x3x3"),
        ]
        for name, before, after, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.verdict(before, after), expected)

    def run_main(self):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = pictures.main([str(self.before), str(self.after)], "usage")
        return code, out.getvalue(), err.getvalue()

    def test_folders(self):
        self.assertEqual(self.run_main()[0], 2, "an empty folder compares nothing")
        (self.before / "a.png").write_bytes(png(ROWS))
        (self.after / "a.png").write_bytes(png(ROWS))
        (self.before / "b.png").write_bytes(png(ROWS))
        (self.before / "notes.txt").write_text("not a picture")
        self.assertEqual(self.run_main()[:2], (1, "a.png: identical bytes\nb.png: MISSING\n"))
        (self.after / "b.png").write_bytes(png(ROWS, filters=(2,)))
        self.assertEqual(self.run_main()[:2], (0, "a.png: identical bytes\nb.png: identical pixels\n"))


if __name__ == "__main__":
    unittest.main()
