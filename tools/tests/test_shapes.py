"""The geometry of tools/make-images.py."""

import tempfile
import unittest
from pathlib import Path

from voltaro_tools import shapes


class Outline(unittest.TestCase):
    def test_cubic_ends_on_its_end_point_and_passes_the_midpoint(self):
        points = shapes.cubic((0, 0), (0, 10), (10, 10), (10, 0), steps=4)
        self.assertEqual(len(points), 4)
        self.assertEqual(points[-1], (10, 0))
        # B(1/2) = (p0 + 3 p1 + 3 p2 + p3) / 8
        self.assertEqual(points[1], (5.0, 7.5))

    def test_path_commands(self):
        cases = [
            ("M 0 0 L 10 0 L 10 5 Z", [(0, 0), (10, 0), (10, 5)]),
            ("M0,0L-2.5,.5Z", [(0, 0), (-2.5, 0.5)]),
            # A straight cubic: its points fall evenly on the line.
            ("M0 0 C 1 1 2 2 3 3", [(0, 0)] + [(3 * i / 48, 3 * i / 48) for i in range(1, 49)]),
        ]
        for d, expected in cases:
            with self.subTest(d):
                points = shapes.path_outline(d)
                self.assertEqual(len(points), len(expected))
                for point, wanted in zip(points, expected):
                    self.assertAlmostEqual(point[0], wanted[0])
                    self.assertAlmostEqual(point[1], wanted[1])

    def test_other_commands_are_refused_not_read_as_points(self):
        for d in ("M 0 0 Q 1 1 2 2", "M 0 0 l 1 1", "0 0 L 1 1", "M 0 0 L 1e-3 1"):
            with self.subTest(d):
                with self.assertRaises(ValueError):
                    shapes.path_outline(d)


class Svg(unittest.TestCase):
    def shape(self, element):
        with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
            f.write(f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 20">{element}</svg>')
        self.addCleanup(Path(f.name).unlink)
        return shapes.svg_shape(f.name)

    def test_reads_a_path_or_a_polygon_and_its_fill(self):
        self.assertEqual(self.shape('<path d="M0 0L40 0L40 20Z" fill="#437F9D"/>'),
                         (40.0, 20.0, [(0, 0), (40, 0), (40, 20)], (0x43, 0x7F, 0x9D, 255)))
        self.assertEqual(self.shape('<polygon points="1,2 3,4  5 6" fill="#ED1C24"/>'),
                         (40.0, 20.0, [(1, 2), (3, 4), (5, 6)], (0xED, 0x1C, 0x24, 255)))


class Place(unittest.TestCase):
    def test_without_margin_stretches_to_fill(self):
        self.assertEqual(shapes.place(40, 20, [(0, 0), (40, 20), (20, 10)], 100, 100),
                         [(0, 0), (100, 100), (50, 50)])

    def test_with_margin_keeps_proportions_and_centres(self):
        # 40 x 20 into 100 x 100 less 10 each side: scale 2, so 80 x 40, centred.
        self.assertEqual(shapes.place(40, 20, [(0, 0), (40, 20)], 100, 100, margin=10.0),
                         [(10, 30), (90, 70)])


if __name__ == "__main__":
    unittest.main()
