"""People by the road: a police officer and a road worker, about 1.8 m tall.

Origin on the ground between the feet, facing +Y (the game's +Z), like the scene's figures.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh  # noqa: E402


def limb(m, top, bottom, w_top, w_bottom, d_top, d_bottom, mat):
    """A tapered four-sided limb between two points (x, y, z)."""
    pts = []
    for (x, y, z), w, d in ((top, w_top, d_top), (bottom, w_bottom, d_bottom)):
        for sx in (-1, 1):
            for sy in (-1, 1):
                pts.append((x + sx * w / 2, y + sy * d / 2, z))
    lp.hull(m, pts, mat)


def person(jacket, trousers, vest=None, stripe="paint_white", hat="cap", hat_mat="paint_navy",
           paddle=False):
    m = Mesh()
    # Boots and legs.
    for s in (-1, 1):
        lp.box(m, (0.14, 0.26, 0.1), (s * 0.11, 0.03, 0.05), "black")
        limb(m, (s * 0.1, 0, 0.9), (s * 0.11, 0, 0.1), 0.17, 0.13, 0.2, 0.15, trousers)
    # Body: hips to shoulders, the vest over it.
    limb(m, (0, 0, 1.47), (0, 0, 0.86), 0.46, 0.38, 0.25, 0.22, jacket)
    if vest:
        limb(m, (0, 0.0, 1.4), (0, 0.0, 0.95), 0.475, 0.4, 0.265, 0.235, vest)
        for z in (1.05, 1.2):
            w = 0.4 + (0.475 - 0.4) * (z - 0.95) / 0.45
            d = 0.235 + (0.265 - 0.235) * (z - 0.95) / 0.45
            lp.box(m, (w + 0.012, d + 0.012, 0.04), (0, 0, z), stripe)
    # Arms hang a little away from the body; the right one holds the paddle forward.
    for s in (-1, 1):
        hand = (s * 0.3, 0.02, 0.86) if not (paddle and s > 0) else (0.36, 0.2, 1.0)
        limb(m, (s * 0.27, 0, 1.44), hand, 0.13, 0.1, 0.13, 0.1, jacket)
        lp.box(m, (0.09, 0.09, 0.1), (hand[0], hand[1], hand[2] - 0.05), "skin")
    if paddle:
        lp.tube(m, (0.36, 0.2, 0.95), (0.4, 0.22, 1.32), 0.015, 4, "black")
        disc = lp.T(0.41, 0.23, 1.45) @ lp.R("X", 90)
        lp.cylinder(m, 0.15, 0.15, -0.01, 0.01, 10, "paint_red", m=disc)
        lp.cylinder(m, 0.095, 0.095, -0.015, 0.015, 10, "paint_white", m=disc)
    # Neck, head, face.
    lp.cylinder(m, 0.05, 0.05, 1.45, 1.53, 6, "skin")
    lp.hull(m, [(x, y, z) for z, r in ((1.52, 0.075), (1.58, 0.105), (1.7, 0.11), (1.78, 0.085))
                for x, y in [(r * c, r * s) for c, s in ((1, 0), (0.7, 0.7), (0, 1), (-0.7, 0.7), (-1, 0),
                                                          (-0.7, -0.7), (0, -1), (0.7, -0.7))]], "skin")
    for s in (-1, 1):
        lp.box(m, (0.025, 0.02, 0.03), (s * 0.04, 0.103, 1.67), "black")
    if hat == "cap":
        lp.cylinder(m, 0.118, 0.125, 1.71, 1.76, 8, "paint_white")
        lp.cylinder(m, 0.125, 0.14, 1.76, 1.84, 8, hat_mat)
        lp.box(m, (0.2, 0.1, 0.02), (0, 0.14, 1.715), "black")
        lp.box(m, (0.04, 0.01, 0.04), (0, 0.127, 1.79), "gold")
    else:  # a hard hat
        lp.cylinder(m, 0.135, 0.1, 1.72, 1.86, 8, hat_mat)
        lp.cylinder(m, 0.16, 0.16, 1.71, 1.73, 8, hat_mat)
    return m


def police():
    return [lp.node("police", person("paint_navy", "paint_navy", "paint_yellow", paddle=True))]


def worker():
    return [lp.node("worker", person("paint_orange", "black", "paint_orange", hat="hard", hat_mat="paint_yellow"))]


lp.build([("police", police), ("worker", worker)])
