"""Rocks, fences and signs by the roads.

Rocks, the fence segment and the fork signpost stand on their origin (on the ground). The
police post's sign board and the cow field's fence keep the origins of their scene boxes.
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402


def crag(m, rng, center, size, points=18, snow=0.62):
    """A faceted rock: the hull of points scattered over an ellipsoid, snow on what looks up."""
    cx, cy, cz = center
    sx, sy, sz = size
    pts = []
    for i in range(points):
        # Spread the directions evenly (a spiral over the sphere), jitter the radius.
        z = 1 - 2 * (i + 0.5) / points
        r = math.sqrt(max(0.0, 1 - z * z))
        a = i * 2.399963 + rng.uniform(-0.3, 0.3)
        k = rng.uniform(0.8, 1.1)
        pts.append((cx + sx * r * math.cos(a) * k, cy + sy * r * math.sin(a) * k, cz + sz * z * k))
    part = Mesh()
    lp.hull(part, pts, "rock")
    part.recolour(lambda p, mat, n: "snow" if n.z > snow else ("rock_dark" if n.z < -0.2 else None))
    m.add(part)


def rock_a():
    m = Mesh()
    crag(m, random.Random(11), (0, 0, 0.35), (1.2, 1.0, 0.8), 36)
    return [lp.node("rock", m)]


def rock_b():
    m = Mesh()
    rng = random.Random(12)
    crag(m, rng, (0, 0, 0.3), (1.3, 1.1, 0.9), 32)
    crag(m, rng, (1.3, 0.6, 0.05), (0.6, 0.55, 0.45), 16)
    crag(m, rng, (-0.9, 1.0, 0.0), (0.45, 0.5, 0.35), 14)
    return [lp.node("rock", m)]


def rock_c():
    m = Mesh()
    rng = random.Random(13)
    crag(m, rng, (0, 0, 1.05), (0.9, 0.8, 1.4), 36, 0.45)
    crag(m, rng, (0.8, -0.5, 0.2), (0.6, 0.6, 0.5), 16)
    return [lp.node("rock", m)]


def rail_with_snow(m, p0, p1, w=0.07, h=0.13, mat="wood"):
    lp.beam(m, p0, p1, w, h, mat)
    lift = V(0, 0, h / 2 + 0.02)
    lp.beam(m, V(p0) + lift, V(p1) + lift, w + 0.02, 0.05, "snow")


def fence_line(m, a, b, spacing, g, gap=None):
    """Posts every `spacing` metres from a to b and two rails along, open where |y| < gap."""
    a, b = V(a), V(b)
    n = max(1, int(round((b - a).length / spacing)))
    for i in range(n):
        p = a + (b - a) * (i / n)
        post(m, p.x, p.y, g - 0.3, g + 1.2)
    runs = [(a, b)]
    if gap:
        lo, hi = sorted((a, b), key=lambda p: p.y)
        runs = [(lo, V(lo.x, -gap, 0)), (V(hi.x, gap, 0), hi)]
    for p, q in runs:
        for z in (g + 0.5, g + 1.0):
            rail_with_snow(m, (p.x, p.y, z), (q.x, q.y, z))


def post(m, x, y, z0, z1, w=0.12, mat="wood_dark"):
    lp.box(m, (w, w, z1 - z0), (x, y, (z0 + z1) / 2), mat, skip=("-z",))
    lp.box(m, (w + 0.02, w + 0.02, 0.06), (x, y, z1 + 0.03), "snow", skip=("-z",))


def fence():
    """A straight 4 m segment along X, centred on its origin on the ground."""
    m = Mesh()
    for x in (-2, 0, 2):
        post(m, x, 0, -0.3, 1.15)
    for z in (0.45, 0.95):
        rail_with_snow(m, (-2.05, 0.09, z), (2.05, 0.09, z))
    return [lp.node("fence", m)]


def cow_field():
    """The fence round the 24 x 30 m field, origin at the field box's centre (0.6 m up). The
    gate gap is in the middle of the -X side, the side of the road."""
    m = Mesh()
    hx, hy, g = 12.0, 15.0, -0.6
    gate = 2.5
    corners = [(-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy)]
    for k in range(4):
        fence_line(m, (*corners[k], 0), (*corners[(k + 1) % 4], 0), 3.0, g, gate if k == 3 else None)
    for s in (-1, 1):
        lp.box(m, (0.22, 0.22, 1.7), (-hx, s * gate, g + 0.55), "wood_dark")
    # Round bales of hay for the cows, in the far corner.
    for x, y in ((9.2, 12.6), (10.4, 11.0)):
        lp.cylinder(m, 0.7, 0.7, -0.65, 0.6, 10, "hay", m=lp.T(x, y, g + 0.7) @ lp.R("X", 90), cap_mat="hay")
        lp.snow_slab(m, (0.9, 1.1), (x, y, g + 1.38), 0.0, 0.08)
    return [lp.node("cow_field", m)]


def sign_face(m, y, facing_y):
    """The police post's board face: navy with a white border and a golden star."""
    d = 0.012 * facing_y
    lp.box(m, (2.2, 0.01, 1.2), (0, y + d, 0), "trim_white")
    lp.box(m, (2.0, 0.01, 1.0), (0, y + 2 * d, 0), "paint_navy")
    lp.star(m, 0.4, 0.17, 0.04, "gold", m=lp.T(0, y + 3 * d, 0))


def sign():
    """The police post's sign: a 2.4 x 1.4 board centred on the origin (2 m above the ground),
    the same face on both sides, on two posts."""
    m = Mesh()
    lp.box(m, (2.4, 0.15, 1.4), (0, 0, 0), "paint_blue")
    sign_face(m, 0.075, 1)
    sign_face(m, -0.075, -1)
    for x in (-0.85, 0.85):
        lp.box(m, (0.1, 0.1, 1.6), (x, -0.13, -1.5), "steel_dark")
    lp.snow_slab(m, (2.4, 0.15), (0, 0, 0.7), 0.02, 0.08, droop=0.0)
    return [lp.node("sign", m)]


def arrow_board(m, z, direction, length=1.5, h=0.38):
    """An arrow-shaped board pointing along ±X, white arrow on blue, snow on its top edge."""
    s = direction
    outline = [(0.1 * s, -h / 2), ((length - 0.3) * s, -h / 2), (length * s, 0), ((length - 0.3) * s, h / 2),
               (0.1 * s, h / 2)]
    xz = [(u, v + z) for u, v in outline]
    lp.prism(m, xz, -0.03, 0.03, "paint_blue", axis="y")
    inner = [(0.3 * s, -0.05), ((length - 0.45) * s, -0.05), ((length - 0.45) * s, -0.12),
             ((length - 0.15) * s, 0), ((length - 0.45) * s, 0.12), ((length - 0.45) * s, 0.05),
             (0.3 * s, 0.05)]
    for face in (-1, 1):
        pts = [V(u, face * 0.034, v + z) for u, v in inner]
        m.face(lp.facing(pts, (0, face, 0)), "trim_white")
    lp.beam(m, (0.1 * s, 0, z + h / 2 + 0.025), ((length - 0.32) * s, 0, z + h / 2 + 0.025), 0.07, 0.05, "snow")


def signpost():
    """A fork sign: a post with arrows to the left and right, standing on its origin."""
    m = Mesh()
    lp.cylinder(m, 0.07, 0.06, -0.3, 3.0, 6, "steel")
    lp.cylinder(m, 0.075, 0.0, 3.0, 3.12, 6, "snow")
    arrow_board(m, 2.55, 1)
    arrow_board(m, 2.05, -1)
    return [lp.node("signpost", m)]


lp.build([("rock_a", rock_a), ("rock_b", rock_b), ("rock_c", rock_c), ("fence", fence),
          ("cow_field", cow_field), ("sign", sign), ("signpost", signpost)])
