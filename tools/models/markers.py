"""Markings and markers the missions show: the parking bay and the waypoint arrow.

parking_bay  the scene's 6 x 12 m bay box (0.1 m thick, its centre 0.05 m above the ground):
             one flat layer 2 cm above the ground, green with white lines and a P, the lines
             cut into the green so nothing overlaps (no depth fighting). The truck drives in
             from -Y (the game's -Z) and reads the P the right way up.
parking_bay_lit  the same, lit (its colours glow), 3 cm higher: shown over the bay while
             the truck is near.
waypoint     the scene's arrow box (0.8 x 4 x 0.8, its centre 6 m above the ground): a
             shaft with a head pointing down at the road.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

GREEN = lp.add_colour("bay_green", "#43a047", 0.0, 0.8)
LINE = lp.add_colour("bay_line", "#f5f7f2", 0.0, 0.7)
# The bay lit up, as it shows when the truck is near.
GREEN_LIT = lp.add_colour("bay_green_lit", "#4fd65a", 0.0, 0.6, 0.7)
LINE_LIT = lp.add_colour("bay_line_lit", "#ffffff", 0.0, 0.5, 1.0)


def bay_lines(w, l):
    """White rectangles (x0, y0, x1, y1): the border, the entry bar and a block letter P."""
    t = 0.18
    rects = [(-w / 2, -l / 2, -w / 2 + t, l / 2), (w / 2 - t, -l / 2, w / 2, l / 2),
             (-w / 2, l / 2 - t, w / 2, l / 2), (-w / 2, -l / 2, w / 2, -l / 2 + t),
             (-w / 2, -l / 2 + 0.8, w / 2, -l / 2 + 0.8 + t)]
    # The P, 2.0 wide and 3.2 tall, seen from the entry (-Y).
    s = 0.4
    px, py = -1.0, -1.4
    rects += [(px, py, px + s, py + 3.2),               # stem
              (px, py + 3.2 - s, px + 1.6, py + 3.2),   # top
              (px, py + 1.4, px + 1.6, py + 1.4 + s),   # middle
              (px + 1.6, py + 1.4, px + 2.0, py + 3.2)]  # bowl
    return rects


def parking_bay(lit=False):
    m = Mesh()
    w, l, z = 6.0, 12.0, -0.05 + (0.05 if lit else 0.02)
    rects = bay_lines(w, l)
    # One grid through every rectangle edge; each cell is white or green, so no face overlaps
    # another and the cells meet without T-junctions.
    xs = sorted({round(v, 4) for r in rects for v in (r[0], r[2])} | {-w / 2, w / 2})
    ys = sorted({round(v, 4) for r in rects for v in (r[1], r[3])} | {-l / 2, l / 2})
    for i in range(len(xs) - 1):
        for j in range(len(ys) - 1):
            cx, cy = (xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2
            white = any(r[0] <= cx <= r[2] and r[1] <= cy <= r[3] for r in rects)
            quad = [V(xs[i], ys[j], z), V(xs[i + 1], ys[j], z), V(xs[i + 1], ys[j + 1], z), V(xs[i], ys[j + 1], z)]
            if lit:
                m.face(lp.facing(quad, (0, 0, 1)), LINE_LIT if white else GREEN_LIT)
            else:
                m.face(lp.facing(quad, (0, 0, 1)), LINE if white else GREEN)
    return [lp.node("parking_bay", m)]


def waypoint():
    m = Mesh()
    pink = "paint_magenta"
    lp.cylinder(m, 0.4, 0.4, -1.9, 2.0, 8, pink)
    lp.cylinder(m, 0.42, 0.42, 1.2, 1.5, 8, "paint_white", caps=(False, False))
    lp.cylinder(m, 0.42, 0.42, 0.2, 0.5, 8, "paint_white", caps=(False, False))
    lp.cylinder(m, 0.95, 0.0, -1.9, -3.7, 8, pink)
    return [lp.node("waypoint", m)]


lp.build([("parking_bay", parking_bay), ("parking_bay_lit", lambda: parking_bay(lit=True)),
          ("waypoint", waypoint)])
