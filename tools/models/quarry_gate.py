"""The quarry gate: quarry_gate.glb with nodes door_post_l, door_post_r, door_lintel, door_panel.

The file's origin is the scene's door object (on the ground, in the middle of the road). Each
node sits where the scene puts the object of that name, and its mesh is centred on that
object's box: posts 1 x 8 x 1 at x = ∓(ROAD_WIDTH / 2 + 2), y = 4; the lintel
(ROAD_WIDTH + 5) x 0.6 x 1 at y = 8.3; the panel (ROAD_WIDTH + 2) x 5 x 0.4 at y = 2.5, which
the scene slides up between the posts' rails.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

ROAD_WIDTH = 10.0
RUST = lp.add_colour("rust", "#6d4c41", 0.3, 0.7)
RIB = lp.add_colour("rust_light", "#86604f", 0.3, 0.65)


def hazard(m, x0, x1, z0, z1, y, face, width=0.45):
    """Yellow and black slanted stripes on a face looking along ±Y."""
    n = int((x1 - x0) / width)
    w = (x1 - x0) / n
    slant = (z1 - z0) * 0.6
    for i in range(n):
        a, b = x0 + i * w, x0 + (i + 1) * w
        # Parallelograms, clipped at the ends to stay inside [x0, x1].
        pts = [(max(a, x0), z0), (min(b, x1), z0), (min(b + slant, x1), z1), (max(a + slant, x0), z1)]
        if i == n - 1:
            pts = [(a, z0), (b, z0), (b, z1), (min(a + slant, b), z1)]
        quad = [V(x, y, z) for x, z in pts]
        m.face(lp.facing(quad, (0, face, 0)), "paint_yellow" if i % 2 else "black")
    if slant > 0:
        m.face(lp.facing([V(x0, y, z0), V(x0 + slant, y, z1), V(x0, y, z1)], (0, face, 0)), "black")


def post(side):
    """side -1 is the left post: its rail faces the road on +X."""
    m = Mesh()
    h = 4.0
    lp.box(m, (1.3, 1.3, 1.0), (0, 0, -h + 0.3), "stone")
    lp.box(m, (1.0, 1.0, 2 * h - 1.1), (0, 0, (0.8 - h + h - 0.3) / 2), "stone")
    for z in (-1.5, 1.0):
        lp.box(m, (1.04, 1.04, 0.12), (0, 0, z), "rock_dark")
    lp.box(m, (1.2, 1.2, 0.3), (0, 0, h - 0.15), "rock_dark")
    lp.snow_slab(m, (1.2, 1.2), (0, 0, h), 0.0, 0.12)
    # The steel channel the panel slides in.
    x = -side * 0.55
    for y in (-0.28, 0.28):
        lp.box(m, (0.1, 0.08, 2 * h - 0.6), (x, y, -0.1), "steel_dark")
    lp.box(m, (0.06, 0.6, 2 * h - 0.6), (x + side * 0.03, 0, -0.1), "steel_dark")
    return m


def lintel():
    m = Mesh()
    length = ROAD_WIDTH + 5
    lp.box(m, (length, 1.0, 0.6), (0, 0, 0), "steel_dark")
    for face in (-1, 1):
        hazard(m, -length / 2 + 0.3, length / 2 - 0.3, -0.22, 0.22, face * 0.505, face)
    lp.snow_slab(m, (length - 0.1, 0.9), (0, 0, 0.3), 0.03, 0.12)
    return m


def panel():
    m = Mesh()
    w, h, t = ROAD_WIDTH + 2, 5.0, 0.4
    lp.box(m, (w - 0.2, t * 0.6, h - 0.2), (0, 0, 0), RUST)
    # Corrugation: ribs on both faces, a frame, a cross brace, the hazard band at the foot.
    ribs = 24
    for face in (-1, 1):
        for i in range(ribs):
            x = -w / 2 + 0.35 + i * (w - 0.7) / (ribs - 1)
            lp.box(m, (0.18, 0.06, h - 0.9), (x, face * (t * 0.3 + 0.03), 0.2), RIB,
                   skip=("-y" if face > 0 else "+y",))
        hazard(m, -w / 2 + 0.2, w / 2 - 0.2, -h / 2 + 0.1, -h / 2 + 0.5, face * (t * 0.3 + 0.005), face)
    for z in (-h / 2 + 0.05, h / 2 - 0.05):
        lp.box(m, (w, t, 0.15), (0, 0, z), "steel_dark")
    for x in (-w / 2 + 0.08, w / 2 - 0.08):
        lp.box(m, (0.2, t, h), (x, 0, 0), "steel_dark")
    lp.box(m, (w - 0.3, t * 0.8, 0.14), (0, 0, 0.55), "steel_dark")
    return m


def quarry_gate():
    left = lp.node("door_post_l", post(-1), (-(ROAD_WIDTH / 2 + 2), 0, 4))
    right = lp.node("door_post_r", post(1), (ROAD_WIDTH / 2 + 2, 0, 4))
    return [left, right, lp.node("door_lintel", lintel(), (0, 0, 8.3)),
            lp.node("door_panel", panel(), (0, 0, 2.5))]


lp.build([("quarry_gate", quarry_gate)])
