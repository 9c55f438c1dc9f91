"""The loads on the truck's bed (cargo_0 .. cargo_9, one per level) and the yard's stock.

Each cargo model fills the scene's cargo box of that level (CARGO in tools/gen_gameplay.py),
centred on the box like the scene's cargo objects, its bottom on the bed, and takes the level's
colour for its main part. The yard stock (pallet_sacks 2 x 1.2 x 2, crate_big 2.4 x 2 x 2.4)
is centred on its box too.
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh  # noqa: E402

# (width, height, length) in the game's order, and the level's colour: as in the scene.
CARGO = [
    ((2.2, 1.2, 4.5), "#8d6e63"), ((2.2, 1.4, 4.0), "#c9a227"), ((2.0, 1.0, 4.8), "#78909c"),
    ((2.2, 1.6, 3.6), "#a1887f"), ((2.1, 1.2, 4.2), "#7cb342"), ((2.2, 1.0, 4.8), "#6d4c41"),
    ((2.0, 1.5, 4.0), "#546e7a"), ((2.2, 1.3, 4.4), "#1e88e5"), ((2.1, 1.4, 4.6), "#d84315"),
    ((2.2, 1.6, 4.8), "#5e35b1"),
]


def pallet(m, x, y, z, w, l, h=0.15):
    """A wooden pallet with its bottom at z: three runners under a deck of boards."""
    for k in (-1, 0, 1):
        lp.box(m, (0.12, l, h - 0.04), (x + k * (w / 2 - 0.06), y, z + (h - 0.04) / 2), "wood_dark", skip=("-z",))
    n = 5
    for i in range(n):
        bw = l / n - 0.04
        lp.box(m, (w, bw, 0.04), (x, y - l / 2 + (i + 0.5) * l / n, z + h - 0.02), "wood_light")
    return z + h


def crate(m, x, y, z, w, l, h, body, frame="wood_dark"):
    """A crate with its bottom at z: planked sides, a frame on its edges, a brace across."""
    lp.box(m, (w - 0.04, l - 0.04, h - 0.04), (x, y, z + h / 2), body)
    t = 0.08
    for sx in (-1, 1):
        for sy in (-1, 1):
            lp.box(m, (t, t, h), (x + sx * (w / 2 - t / 2), y + sy * (l / 2 - t / 2), z + h / 2), frame)
        for sz in (0, 1):
            zz = z + t / 2 + sz * (h - t)
            lp.box(m, (t, l - 2 * t, t), (x + sx * (w / 2 - t / 2), y, zz), frame)
            lp.box(m, (w - 2 * t, t, t), (x, y + sx * (l / 2 - t / 2), zz), frame)
        # A diagonal brace on each long side.
        lp.beam(m, (x + sx * (w / 2 - 0.01), y - l / 2 + t, z + t), (x + sx * (w / 2 - 0.01), y + l / 2 - t, z + h - t),
                0.1, 0.03, frame, up=(sx, 0, 0))


def sack(m, x, y, z, w, l, h, mat):
    """A filled sack lying flat, bottom at z: a box pillowed in the middle."""
    pts = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            pts += [(x + sx * w / 2 * 0.92, y + sy * l / 2 * 0.92, z), (x + sx * w / 2, y + sy * l / 2, z + h * 0.35),
                    (x + sx * w / 2 * 0.85, y + sy * l / 2 * 0.88, z + h * 0.85)]
    pts += [(x, y + l * 0.3, z + h), (x, y - l * 0.3, z + h)]
    lp.hull(m, pts, mat)


def strap(m, x0, x1, y, z0, z1, w=0.06, mat="strap"):
    """A strap over a load: up one side, across the top, down the other."""
    d = 0.015
    lp.box(m, (d, w, z1 - z0), (x0 - d / 2, y, (z0 + z1) / 2), mat)
    lp.box(m, (d, w, z1 - z0), (x1 + d / 2, y, (z0 + z1) / 2), mat)
    lp.box(m, (x1 - x0 + 2 * d, w, d), ((x0 + x1) / 2, y, z1 + d / 2), mat)


# ---------------------------------------------------------------- the ten loads

def crates(w, h, l, col):
    m = Mesh()
    n = 3
    gap = 0.08
    cl = (l - gap * (n - 1)) / n
    for i in range(n):
        ch = h if i != 1 else h * 0.92
        crate(m, 0, -l / 2 + cl / 2 + i * (cl + gap), -h / 2, w, cl, ch, col)
    return m


def sacks_on_pallets(w, h, l, col):
    m = Mesh()
    rng = random.Random(7)
    pl = l / 2 - 0.05
    for py in (-l / 4, l / 4):
        z = pallet(m, 0, py, -h / 2, w, pl)
        layers = 3
        sh = (h - 0.15) / layers
        for k in range(layers):
            # Sacks lie across on one layer, along on the next, like a real stack.
            across = k % 2 == 0
            count = 3 if across else 2
            for i in range(count):
                if across:
                    sw, sl = w - 0.1, pl / count - 0.04
                    sx, sy = rng.uniform(-0.03, 0.03), py - pl / 2 + (i + 0.5) * pl / count
                else:
                    sw, sl = w / count - 0.05, pl - 0.1
                    sx, sy = -w / 2 + (i + 0.5) * w / count, py + rng.uniform(-0.03, 0.03)
                sack(m, sx, sy, z + k * sh, sw, sl, sh * 1.02, col)
    return m


def pipes(w, h, l, col):
    m = Mesh()
    r = 0.18
    z0 = -h / 2 + 0.1
    for y in (-l / 2 + 0.5, l / 2 - 0.5):
        lp.box(m, (w, 0.15, 0.1), (0, y, -h / 2 + 0.05), "wood_dark")
    rows = [5, 4, 5]
    dz = r * math.sqrt(3)
    top = z0
    for k, count in enumerate(rows):
        z = z0 + r + k * dz * 0.98
        for i in range(count):
            x = (i - (count - 1) / 2) * 2 * r
            pm = lp.T(x, 0, z) @ lp.R("X", -90)
            lp.cylinder(m, r, r, -l / 2, l / 2, 8, col, m=pm, caps=(False, False))
            for end in (-1, 1):
                ring_o = lp.ring(r, end * l / 2, 8, math.pi / 8)
                ring_i = lp.ring(r * 0.72, end * l / 2, 8, math.pi / 8)
                for j in range(8):
                    q = [ring_o[j], ring_o[(j + 1) % 8], ring_i[(j + 1) % 8], ring_i[j]]
                    m.face(lp.facing(q, (0, 0, end)), col, m=pm)
                m.face(lp.facing(lp.ring(r * 0.72, end * (l / 2 - 0.05), 8, math.pi / 8), (0, 0, end)), "black", m=pm)
        top = z + r
    for y in (-l / 3, 0, l / 3):
        strap(m, -w / 2 + 0.02, w / 2 - 0.02, y, -h / 2 + 0.1, top)
    return m


def cartons(w, h, l, col):
    m = Mesh()
    rng = random.Random(3)
    pl = l / 2 - 0.05
    for py in (-l / 4, l / 4):
        z = pallet(m, 0, py, -h / 2, w, pl)
        layers = 2
        bh = (h - 0.15) / layers
        for k in range(layers):
            nx = 2 if k == 0 else 3
            ny = 2
            for i in range(nx):
                for j in range(ny):
                    bw, bl = w / nx - 0.03, pl / ny - 0.03
                    hh = bh * (0.98 if k == 0 else rng.uniform(0.8, 0.98))
                    cx = -w / 2 + (i + 0.5) * w / nx
                    cy = py - pl / 2 + (j + 0.5) * pl / ny
                    lp.box(m, (bw, bl, hh), (cx, cy, z + k * bh + hh / 2), col)
                    lp.box(m, (0.1, bl + 0.01, 0.01), (cx, cy, z + k * bh + hh + 0.004), "tape")
    return m


def bales(w, h, l, col):
    """Round bales wrapped in plastic, lying on their sides, two across and three along."""
    m = Mesh()
    r = h / 2 - 0.01
    n = 3
    for i in range(n):
        y = -l / 2 + (i + 0.5) * l / n
        for sx in (-1, 1):
            pm = lp.T(sx * w / 4, y, 0) @ lp.R("Y", 90)
            part = Mesh()
            lp.cylinder(part, r, r, -w / 4 + 0.03, w / 4 - 0.03, 12, col, cap_mat=col)
            part.transform(pm)
            part.recolour(lambda p, mat, nrm: "snow" if nrm.z > 0.9 else None)
            m.add(part)
    return m


def logs(w, h, l, col):
    m = Mesh()
    rng = random.Random(4)
    r = 0.205
    rows = [5, 4, 2]
    dz = r * math.sqrt(3)
    for k, count in enumerate(rows):
        z = -h / 2 + r + k * dz * 0.97
        for i in range(count):
            x = (i - (count - 1) / 2) * 2 * r
            rr = r * rng.uniform(0.88, 1.0)
            y = rng.uniform(-0.08, 0.08)
            pm = lp.T(x, y, z) @ lp.R("X", -90) @ lp.R("Z", rng.uniform(0, 45))
            lp.cylinder(m, rr, rr, -l / 2 + 0.05, l / 2 - 0.05, 7, col, m=pm, cap_mat="wood_end")
    for y in (-l / 4, l / 4):
        strap(m, -w / 2 + 0.02, w / 2 - 0.02, y, -h / 2 + 0.05, h / 2 - 0.02, 0.05, "steel_dark")
    return m


def stone_blocks(w, h, l, col):
    m = Mesh()
    rng = random.Random(6)
    for y in (-l / 2 + 0.4, 0, l / 2 - 0.4):
        lp.box(m, (w, 0.16, 0.12), (0, y, -h / 2 + 0.06), "wood_dark")
    n = 3
    bl = l / n - 0.1
    for i in range(n):
        y = -l / 2 + (i + 0.5) * l / n
        bh = (h - 0.12) * (1.0 if i != 1 else 0.85)
        pts = []
        for sx in (-1, 1):
            for sy in (-1, 1):
                for sz, k in ((0, 0.96), (0.12, 1.0), (0.88, 1.0), (1, 0.93)):
                    pts.append((sx * (w / 2 - 0.04) * k * rng.uniform(0.95, 1.0),
                                y + sy * bl / 2 * k * rng.uniform(0.95, 1.0),
                                -h / 2 + 0.12 + bh * sz * rng.uniform(0.97, 1.0) if sz else -h / 2 + 0.12))
        lp.hull(m, pts, col)
        lp.snow_slab(m, (w * 0.7, bl * 0.6), (0, y, -h / 2 + 0.12 + bh * 0.97), 0.0, 0.07)
    return m


def drums(w, h, l, col):
    m = Mesh()
    pl = l / 2 - 0.05
    for py in (-l / 4, l / 4):
        z = pallet(m, 0, py, -h / 2, w, pl)
        dh = h - 0.15
        r = min(w / 3, pl / 3) / 2 - 0.01
        for i in range(3):
            for j in range(3):
                x = (i - 1) * (w / 3)
                y = py + (j - 1) * (pl / 3)
                pm = lp.T(x, y, z)
                lp.cylinder(m, r, r, 0, dh, 8, col, m=pm, cap_mat="steel")
                lp.box(m, (0.06, 0.06, 0.02), (x + r * 0.5, y, z + dh + 0.01), "steel_dark", skip=("-z",))
    return m


def bricks(w, h, l, col):
    m = Mesh()
    n = 3
    pl = l / n - 0.06
    for i in range(n):
        py = -l / 2 + (i + 0.5) * l / n
        z = pallet(m, 0, py, -h / 2, w, pl)
        courses = 6
        ch = (h - 0.15) / courses
        for k in range(courses):
            inset = 0.02 if k % 2 else 0.0
            lp.box(m, (w - 0.06 - inset, pl - 0.06 - inset, ch - 0.01), (0, py, z + (k + 0.5) * ch), col)
        strap(m, -w / 2 + 0.03, w / 2 - 0.03, py, z, h / 2 - 0.01, 0.04, "steel_dark")
    return m


def container(w, h, l, col):
    m = Mesh()
    t = 0.1
    lp.box(m, (w - 0.08, l - 0.08, h - 0.1), (0, 0, 0.0), col)
    # Ribs on the long sides, corner posts, rails, and doors at the back.
    ribs = 14
    for sx in (-1, 1):
        for i in range(ribs):
            y = -l / 2 + 0.25 + i * (l - 0.5) / (ribs - 1)
            lp.box(m, (0.04, 0.12, h - 0.3), (sx * (w / 2 - 0.04), y, 0), col, skip=("-x" if sx > 0 else "+x",))
        for sy in (-1, 1):
            lp.box(m, (t, t, h), (sx * (w / 2 - t / 2), sy * (l / 2 - t / 2), 0), "steel_dark")
        for sz in (-1, 1):
            lp.box(m, (t, l - 2 * t, t), (sx * (w / 2 - t / 2), 0, sz * (h / 2 - t / 2)), "steel_dark")
    for sy in (-1, 1):
        for sz in (-1, 1):
            lp.box(m, (w - 2 * t, t, t), (0, sy * (l / 2 - t / 2), sz * (h / 2 - t / 2)), "steel_dark")
    back = -l / 2 + 0.035
    lp.box(m, (0.03, 0.02, h - 0.25), (0, back - 0.005, 0), "steel_dark")
    for x in (-0.75, -0.35, 0.35, 0.75):
        lp.box(m, (0.035, 0.04, h - 0.3), (x, back - 0.02, 0), "steel")
    lp.snow_slab(m, (w - 0.3, l - 0.3), (0, 0, h / 2 - 0.05), 0.0, 0.06)
    return m


LOADS = [crates, sacks_on_pallets, pipes, cartons, bales, logs, stone_blocks, drums, bricks, container]


def cargo(i):
    (w, h, l), colour = CARGO[i]
    col = lp.add_colour(f"cargo_{i}", colour, 0.3 if LOADS[i] in (pipes, drums) else 0.0,
                        0.4 if LOADS[i] in (pipes, drums, container, bales) else 0.85)
    return [lp.node(f"cargo_{i}", LOADS[i](w, h, l, col))]


def pallet_sacks():
    m = Mesh()
    z = pallet(m, 0, 0, -0.6, 2.0, 2.0)
    for k in range(3):
        for i in range(2):
            across = k % 2 == 0
            sx, sy = (0, -0.5 + i) if across else (-0.5 + i, 0)
            sw, sl = (1.9, 0.95) if across else (0.95, 1.9)
            sack(m, sx, sy, z + k * 0.34, sw, sl, 0.35, "burlap")
    lp.snow_slab(m, (1.4, 1.4), (0, 0, z + 3 * 0.34 - 0.02), 0.0, 0.06)
    return [lp.node("pallet_sacks", m)]


def crate_big():
    m = Mesh()
    crate(m, 0, 0, -1.0, 2.4, 2.4, 2.0, "wood")
    lp.snow_slab(m, (2.2, 2.2), (0, 0, 1.0), 0.0, 0.1)
    return [lp.node("crate_big", m)]


lp.build([(f"cargo_{i}", (lambda i=i: cargo(i))) for i in range(10)]
         + [("pallet_sacks", pallet_sacks), ("crate_big", crate_big)])
