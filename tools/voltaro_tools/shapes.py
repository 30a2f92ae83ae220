"""The geometry of tools/make-images.py: SVG outlines flattened to polygons and
placed on a raster. Kept apart from the drawing, which needs an imaging library."""

import re
import xml.etree.ElementTree as ET


def cubic(p0, p1, p2, p3, steps=48):
    """Points along a cubic Bezier segment, without its start, which the
    outline already holds."""
    points = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        points.append((
            u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
            u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1],
        ))
    return points


def path_outline(d):
    """Flattens a path of absolute M, L, C and Z commands into one polygon.

    Any other command, relative ones included, is refused rather than skipped:
    its numbers would otherwise be read as points of the command before it.
    """
    tokens = re.findall(r"[A-Za-z]|-?[0-9]*\.?[0-9]+", d)
    points = []
    command = None
    i = 0
    while i < len(tokens):
        if tokens[i].isalpha():
            command = tokens[i]
            i += 1
            if command not in ("M", "L", "C", "Z"):
                raise ValueError("unsupported path command " + command)
            if command == "Z":
                continue
        numbers = [float(t) for t in tokens[i:i + (6 if command == "C" else 2)]]
        if command in ("M", "L"):
            points.append((numbers[0], numbers[1]))
            i += 2
        elif command == "C":
            points += cubic(points[-1], numbers[0:2], numbers[2:4], numbers[4:6])
            i += 6
        else:
            raise ValueError("unsupported path command " + str(command))
    return points


def svg_shape(svg_path):
    """The view box's size, outline and fill colour of an SVG's one shape."""
    root = ET.parse(svg_path).getroot()
    view_box = [float(v) for v in root.get("viewBox").split()]
    namespace = "{http://www.w3.org/2000/svg}"
    element = root.find(namespace + "path")
    if element is not None:
        outline = path_outline(element.get("d"))
    else:
        element = root.find(namespace + "polygon")
        numbers = [float(v) for v in re.split(r"[ ,]+", element.get("points").strip())]
        outline = list(zip(numbers[0::2], numbers[1::2]))
    fill = element.get("fill").lstrip("#")
    colour = tuple(int(fill[k:k + 2], 16) for k in (0, 2, 4)) + (255,)
    return view_box[2], view_box[3], outline, colour


def place(view_width, view_height, outline, width, height, margin=0.0):
    """The outline in image pixels: stretched to fill the image without a
    margin, scaled evenly and centred with one."""
    scale = min((width - 2 * margin) / view_width, (height - 2 * margin) / view_height)
    if margin == 0.0:
        scale_x, scale_y = width / view_width, height / view_height
    else:
        scale_x = scale_y = scale
    offset_x = (width - view_width * scale_x) / 2
    offset_y = (height - view_height * scale_y) / 2
    return [(offset_x + x * scale_x, offset_y + y * scale_y) for x, y in outline]
