"""The checkpoint gate over the road, and the star that flashes on it.

checkpoint_gate  origin at the centre of the scene's arch bar (ROAD_WIDTH + 4 wide, 5 m above
                 the ground, 3 m above its zone): node "gate" (two posts down to the ground at
                 x = ±(ROAD_WIDTH / 2 + 2) and a chequered banner) and node "star" standing on
                 the banner, origin at the star's centre.
star             the same star alone, origin at its centre, facing ±Y (the game's ±Z).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

ROAD_WIDTH = 10.0
SPAN = ROAD_WIDTH + 4
GROUND = -5.0  # the arch bar is 3 m over its zone, which is 2 m over the ground
STAR_AT = V(0, 0, 1.25)


def star_mesh():
    m = Mesh()
    lp.star(m, 0.8, 0.36, 0.34, "gold")
    return m


def gate():
    m = Mesh()
    half = SPAN / 2
    # Posts: concrete feet, yellow posts, a ball on top with a pennant.
    for s in (-1, 1):
        x = s * half
        lp.box(m, (1.0, 1.0, 0.7), (x, 0, GROUND + 0.15), "concrete")
        lp.box(m, (0.45, 0.45, -GROUND + 0.7 - 0.5), (x, 0, (GROUND + 0.5 + 0.7) / 2), "paint_yellow")
        lp.box(m, (0.5, 0.5, 0.1), (x, 0, 0.75), "black")
        lp.tube(m, (x, 0, 0.8), (x, 0, 2.0), 0.03, 4, "steel")
        lp.prism(m, [(x, 1.95), (x + 0.9 * -s, 1.75), (x, 1.55)], -0.01, 0.01, "paint_red", axis="y")
        for z in (GROUND + 1.2, GROUND + 2.4, GROUND + 3.6):
            lp.box(m, (0.47, 0.47, 0.25), (x, 0, z), "black")
    # The banner: a chequered board in a yellow frame, the same on both faces.
    bh, rows, sq = 1.0, 2, 0.5
    inner = SPAN - 0.45
    lp.box(m, (inner, 0.12, bh + 0.2), (0, 0, 0), "paint_yellow")
    cols = int(inner / sq)
    w = inner / cols
    for face in (-1, 1):
        y = face * 0.065
        for r in range(rows):
            for c in range(cols):
                x0 = -inner / 2 + c * w
                z0 = -bh / 2 + r * (bh / rows)
                pts = [V(x0, y, z0), V(x0 + w, y, z0), V(x0 + w, y, z0 + bh / rows), V(x0, y, z0 + bh / rows)]
                m.face(lp.facing(pts, (0, face, 0)), "black" if (r + c) % 2 else "paint_white")
    lp.snow_slab(m, (inner, 0.12), (0, 0, bh / 2 + 0.1), 0.01, 0.08, droop=0.0)
    # A bracket that holds the star up.
    lp.box(m, (0.14, 0.1, STAR_AT.z - 0.6), (0, 0, (STAR_AT.z + 0.6) / 2 - 0.3), "steel_dark")
    return m


def checkpoint_gate():
    return [lp.node("gate", gate()), lp.node("star", star_mesh(), STAR_AT)]


def star():
    return [lp.node("star", star_mesh())]


lp.build([("checkpoint_gate", checkpoint_gate), ("star", star)])
