"""A black and white cow.

Origin at the centre of the scene's cow box (0.9 x 1.0 x 2.0, 0.8 m above the ground): the body
fills the box, the legs reach the ground 0.8 m below, the head sticks out in front (+Y, the
game's +Z) where the scene's head box is.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

GROUND = -0.8


def rounded_box(m, size, center, mat, c=0.1):
    sx, sy, sz = (s / 2 for s in size)
    cx, cy, cz = center
    pts = []
    for x in (-1, 1):
        for y in (-1, 1):
            for z in (-1, 1):
                pts += [(cx + x * sx, cy + y * (sy - c), cz + z * (sz - c)),
                        (cx + x * (sx - c), cy + y * sy, cz + z * (sz - c)),
                        (cx + x * (sx - c), cy + y * (sy - c), cz + z * sz)]
    lp.hull(m, pts, mat)


def patch(m, x, pts, face):
    """A black patch painted on the flat side of the body at x."""
    poly = [V(x + face * 0.012, y, z) for y, z in pts]
    m.face(lp.facing(poly, (face, 0, 0)), "cow_black")


def cow():
    m = Mesh()
    bw, bh, bl = 0.86, 0.78, 1.8
    bz = 0.06
    rounded_box(m, (bw, bl, bh), (0, -0.05, bz), "cow_white", 0.12)
    # Patches on both flanks and one over the back.
    patch(m, bw / 2, [(-0.6, -0.1), (-0.2, -0.2), (0.0, 0.1), (-0.15, 0.35), (-0.55, 0.3)], 1)
    patch(m, bw / 2, [(0.3, 0.0), (0.6, -0.05), (0.7, 0.25), (0.4, 0.35)], 1)
    patch(m, -bw / 2, [(-0.3, -0.15), (0.2, -0.1), (0.35, 0.3), (-0.2, 0.36)], -1)
    patch(m, -bw / 2, [(-0.85, 0.0), (-0.6, 0.05), (-0.62, 0.3), (-0.85, 0.3)], -1)
    top = bz + bh / 2 + 0.012
    back = [V(-0.2, -0.5, top), V(0.22, -0.4, top), V(0.18, 0.05, top), V(-0.25, -0.05, top)]
    m.face(lp.facing(back, (0, 0, 1)), "cow_black")
    # Legs with dark hooves, an udder, a tail.
    for x in (-0.25, 0.25):
        for y in (-0.72, 0.58):
            lp.box(m, (0.15, 0.16, 0.5), (x, y, GROUND + 0.33), "cow_white")
            lp.box(m, (0.16, 0.17, 0.09), (x, y, GROUND + 0.045), "cow_black")
    lp.box(m, (0.28, 0.3, 0.14), (0, -0.5, bz - bh / 2 - 0.05), "cow_pink")
    lp.beam(m, (0, -0.94, bz + 0.3), (0, -1.02, bz - 0.3), 0.05, mat="cow_white")
    lp.box(m, (0.09, 0.09, 0.16), (0, -1.03, bz - 0.38), "cow_black")
    # Neck and head, a pink muzzle, ears, horns, eyes.
    rounded_box(m, (0.4, 0.35, 0.45), (0, 0.85, 0.28), "cow_white", 0.06)
    rounded_box(m, (0.4, 0.5, 0.42), (0, 1.1, 0.4), "cow_black", 0.08)
    rounded_box(m, (0.36, 0.16, 0.24), (0, 1.38, 0.3), "cow_pink", 0.05)
    for s in (-1, 1):
        lp.box(m, (0.18, 0.05, 0.09), (s * 0.28, 1.0, 0.52), "cow_black")
        lp.tube(m, (s * 0.14, 1.02, 0.6), (s * 0.24, 1.02, 0.72), 0.03, 4, "horn", r1=0.01)
        lp.box(m, (0.02, 0.05, 0.05), (s * 0.205, 1.2, 0.48), "paint_white")
        lp.box(m, (0.025, 0.03, 0.03), (s * 0.21, 1.21, 0.48), "black")
    return [lp.node("cow", m)]


lp.build([("cow", cow)])
