#!/usr/bin/python3
"""Draws the raster images of the resource tree into src/Resources/.

The output is committed, so the build never runs this. Everything is drawn
at four times the size and scaled down, which gives smooth edges and the same
bytes on every run. The silhouettes and the bolt are read from their SVG
files, so raster and vector forms cannot drift apart.

Usage: tools/make-images.py [resources folder]  (needs python3-pil)
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from voltaro_tools.shapes import place, svg_shape  # noqa: E402

SUPERSAMPLE = 4

NAVY = (0x04, 0x19, 0x28, 255)
STEEL = (0x43, 0x7F, 0x9D, 255)
CLEAR = (0, 0, 0, 0)


def canvas(width, height):
    image = Image.new("RGBA", (width * SUPERSAMPLE, height * SUPERSAMPLE), CLEAR)
    return image, ImageDraw.Draw(image)


def finish(image, width, height, path):
    # Averaging has to happen on premultiplied colour, or the see-through
    # pixels bleed black into the edges.
    small = image.convert("RGBa").resize((width, height), Image.BOX).convert("RGBA")
    small.save(path, format="PNG", optimize=False)


def box(x0, y0, x1, y1):
    s = SUPERSAMPLE
    return [x0 * s, y0 * s, x1 * s - 1, y1 * s - 1]


def rounded(draw, x0, y0, x1, y1, radius, fill):
    draw.rounded_rectangle(box(x0, y0, x1, y1), radius=radius * SUPERSAMPLE, fill=fill)


def alert_battery(path):
    """The battery lying on its side that frames the alert bar.

    The see-through window (x 91 to 865, y 90 to 446) holds the bar's area
    (x 150 to 793, y 150 to 387) with room to spare on every side.
    """
    width, height = 1043, 537
    image, draw = canvas(width, height)
    ring = 16
    # Terminal nub first, so the body's outline runs in front of its left end.
    rounded(draw, 934, 143, 1043, 392, 40, STEEL)
    rounded(draw, 934 + ring, 143 + ring, 1043 - ring, 392 - ring, 40 - ring, NAVY)
    rounded(draw, 0, 0, 950, 537, 80, STEEL)
    rounded(draw, ring, ring, 950 - ring, 537 - ring, 80 - ring, NAVY)
    rounded(draw, 91 - ring, 90 - ring, 865 + ring, 446 + ring, 40 + ring, STEEL)
    rounded(draw, 91, 90, 865, 446, 40, CLEAR)
    finish(image, width, height, path)


def alert_battery_fill(path):
    width, height = 646, 237
    image, draw = canvas(width, height)
    rounded(draw, 0, 0, width, height, 20, (0xC5, 0xC5, 0xC5, 255))
    finish(image, width, height, path)


def battery_critical(path):
    width, height = 200, 100
    image, draw = canvas(width, height)
    s = SUPERSAMPLE
    rounded(draw, 176, 34, 196, 66, 4, (0, 0, 0, 255))
    rounded(draw, 4, 12, 182, 88, 12, (0, 0, 0, 255))
    rounded(draw, 10, 18, 176, 82, 7, (255, 255, 255, 255))
    red = (0xED, 0x1C, 0x24, 255)
    draw.line([(34 * s, 10 * s), (152 * s, 90 * s)], fill=red, width=12 * s)
    draw.line([(152 * s, 10 * s), (34 * s, 90 * s)], fill=red, width=12 * s)
    finish(image, width, height, path)


def raster_of_svg(svg_path, png_path, width, height, margin=0.0):
    """Draws an SVG's one shape filling the image, less `margin` on each side."""
    view_width, view_height, outline, colour = svg_shape(svg_path)
    placed = place(view_width, view_height, outline, width, height, margin)
    image, draw = canvas(width, height)
    s = SUPERSAMPLE
    draw.polygon([(x * s, y * s) for x, y in placed], fill=colour)
    finish(image, width, height, png_path)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src" / "Resources"
    alert_battery(folder / "AlertBattery.png")
    alert_battery_fill(folder / "AlertBatteryFill.png")
    battery_critical(folder / "battery_critical.png")
    raster_of_svg(folder / "InternalBatteryIconBackground.svg", folder / "InternalBatteryIconBackground.png", 638, 866)
    raster_of_svg(folder / "ExternalBatteryIconBackground.svg", folder / "ExternalBatteryIconBackground.png", 413, 460)
    raster_of_svg(folder / "LightningBolt.svg", folder / "LightningBolt.png", 300, 300, margin=12.0)


if __name__ == "__main__":
    main()
