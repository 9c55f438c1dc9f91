"""The police post: the booth, the barrier's arm and its posts.

booth        the scene's 3 x 3 x 3 booth box, origin at its centre (1.5 m above the ground).
barrier_arm  the scene's arm box (ARM long, 0.3 x 0.3), origin at its centre like the arm
             object; the hinge end is at +X (x = ARM/2), where the pivot object is, the tip at -X.
barrier_post nodes "post" (origin at the hinge, 1.2 m above the ground, like the pivot object)
             and "rest" (the fork the tip lies in, origin ARM further along -X at the same
             height). Both stand still while the arm turns.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh  # noqa: E402

ROAD_WIDTH = 10.0
ARM = ROAD_WIDTH + 2.0  # ROAD_WIDTH / 2 + 1 on each side of the road's centre
HINGE_HEIGHT = 1.2      # the pivot object's height above the ground


def booth():
    m = Mesh()
    g = -1.5
    lp.box(m, (3.1, 3.1, 0.5), (0, 0, g - 0.05), "concrete")
    wall_top = 0.95
    # Lower walls, the blue band, corner posts, and windows all round above.
    lp.box(m, (2.9, 2.9, 1.2), (0, 0, g + 0.2 + 0.6), "paint_white")
    lp.box(m, (2.94, 2.94, 0.18), (0, 0, g + 1.35), "paint_blue")
    lp.box(m, (2.8, 2.8, wall_top - (g + 1.44)), (0, 0, (wall_top + g + 1.44) / 2), "glass")
    for sx in (-1, 1):
        for sy in (-1, 1):
            lp.box(m, (0.16, 0.16, wall_top - g - 0.2), (sx * 1.42, sy * 1.42, (wall_top + g + 0.2) / 2), "paint_navy")
    for face in range(4):
        # Mullions down the middle of each window side.
        x, y = ((0, 1.41), (0, -1.41), (1.41, 0), (-1.41, 0))[face]
        size = (0.08, 0.06, 1.4) if face < 2 else (0.06, 0.08, 1.4)
        lp.box(m, size, (x, y, (wall_top + g + 1.44) / 2), "paint_white")
    # The door on the front (+Y), under the window band.
    lp.box(m, (0.9, 0.04, 2.0), (0.7, 1.46, g + 1.2), "paint_navy")
    lp.box(m, (0.6, 0.05, 0.7), (0.7, 1.47, g + 1.7), "glass")
    lp.box(m, (0.12, 0.06, 0.04), (0.38, 1.49, g + 1.15), "chrome")
    lp.box(m, (1.2, 0.6, 0.2), (0.7, 1.8, g + 0.1), "concrete")
    # A flat roof with an overhang, a blue fascia, snow, a blue lamp.
    lp.box(m, (3.3, 3.3, 0.22), (0, 0, wall_top + 0.11), "paint_navy")
    lp.box(m, (3.34, 3.34, 0.08), (0, 0, wall_top + 0.04), "paint_white")
    lp.snow_slab(m, (3.2, 3.2), (0, 0, wall_top + 0.22), 0.0, 0.12)
    lp.cylinder(m, 0.13, 0.11, wall_top + 0.3, wall_top + 0.5, 8, "beacon_blue")
    lp.cylinder(m, 0.15, 0.15, wall_top + 0.25, wall_top + 0.31, 8, "black")
    # A counter under the road-side window (the road is on the booth's -X side).
    lp.box(m, (0.3, 1.6, 0.06), (-1.58, 0, g + 1.45), "paint_white")
    return [lp.node("booth", m)]


def barrier_arm():
    m = Mesh()
    half = ARM / 2
    n = int(ARM)
    h0, h1 = 0.24, 0.16   # height at the hinge, at the tip
    t0, t1 = 0.14, 0.1
    for i in range(n):
        xa, xb = half - i * ARM / n, half - (i + 1) * ARM / n
        fa, fb = i / n, (i + 1) / n
        ha, hb = h0 + (h1 - h0) * fa, h0 + (h1 - h0) * fb
        ta, tb = t0 + (t1 - t0) * fa, t0 + (t1 - t0) * fb
        pts = [(xa, -ta / 2, -ha / 2), (xa, ta / 2, -ha / 2), (xa, ta / 2, ha / 2), (xa, -ta / 2, ha / 2),
               (xb, -tb / 2, -hb / 2), (xb, tb / 2, -hb / 2), (xb, tb / 2, hb / 2), (xb, -tb / 2, hb / 2)]
        mat = "paint_red" if i % 2 == 0 else "paint_white"
        q = [lp.V(p) for p in pts]
        inside = lp.centroid(q)
        for face in ((0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)):
            m.face(lp.outward([q[k] for k in face], inside), mat)
        if i == n - 1:
            m.face(lp.outward([q[4], q[5], q[6], q[7]], inside), "taillight")
    # The hinge plate and the counterweight behind the hinge.
    lp.box(m, (0.5, 0.18, 0.4), (half - 0.1, 0, 0), "steel_dark")
    lp.box(m, (0.7, 0.22, 0.38), (half + 0.45, 0, -0.02), "steel")
    # Reflectors along the arm, on both faces.
    for k in range(3):
        x = half - 2.5 - k * 3.5
        for s in (-1, 1):
            lp.box(m, (0.14, 0.02, 0.08), (x, s * 0.07, 0), "taillight")
    return [lp.node("arm", m)]


def barrier_post():
    post = Mesh()
    g = -HINGE_HEIGHT
    # The housing stands behind the arm (towards -Y), the hinge shaft reaches across to it.
    lp.box(post, (0.45, 0.45, HINGE_HEIGHT + 0.25 + 0.3), (0.0, -0.38, (g - 0.3 + 0.25) / 2), "paint_white")
    lp.box(post, (0.47, 0.47, 0.3), (0.0, -0.38, 0.12), "paint_red")
    lp.snow_slab(post, (0.47, 0.47), (0.0, -0.38, 0.27), 0.0, 0.07)
    lp.box(post, (0.6, 0.6, 0.2), (0.0, -0.38, g + 0.05), "concrete")
    lp.cylinder(post, 0.06, 0.06, -0.05, 0.2, 8, "steel", m=lp.R("X", 90))
    rest = Mesh()
    lp.box(rest, (0.1, 0.1, HINGE_HEIGHT - 0.15 + 0.3), (0, 0, (g - 0.3 - 0.15) / 2), "paint_white", skip=("-z",))
    lp.box(rest, (0.1, 0.34, 0.06), (0, 0, -0.15), "paint_red")
    for s in (-1, 1):
        lp.box(rest, (0.08, 0.05, 0.2), (0, s * 0.15, -0.05), "paint_red")
    lp.box(rest, (0.3, 0.3, 0.08), (0, 0, g + 0.02), "concrete")
    return [lp.node("post", post), lp.node("rest", rest, (-ARM, 0, 0))]


lp.build([("booth", booth), ("barrier_arm", barrier_arm), ("barrier_post", barrier_post)])
