"""Sheds and houses with snow on their roofs.

Each fits the scene's shed box (6 m wide, 8 m deep, 4 m high) and has the box's origin: its
centre, 2 m above the ground, so any of them can stand in for a shed. The ridge runs along the
8 m side; the front (+Y, the game's +Z) is a gable end with the door. The foundation reaches
0.4 m below the ground for slopes; roofs and chimneys rise above the box.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh  # noqa: E402

W, L, GROUND = 6.0, 8.0, -2.0


def window(m, x, y, z, face, w=0.9, h=1.0, glass="glass", frame="trim_white", cross=True):
    """A framed window on a wall whose outside looks along `face` ('+x', '-x', '+y', '-y')."""
    axis, sign = face[1], 1 if face[0] == "+" else -1
    d = 0.05
    if axis == "x":
        lp.box(m, (d, w + 0.16, h + 0.16), (x + sign * d / 2, y, z), frame)
        lp.box(m, (0.02, w, h), (x + sign * (d + 0.01), y, z), glass, skip=("-x" if sign > 0 else "+x",))
        if cross:
            lp.box(m, (0.03, 0.07, h), (x + sign * (d + 0.025), y, z), frame)
            lp.box(m, (0.03, w, 0.07), (x + sign * (d + 0.025), y, z), frame)
    else:
        lp.box(m, (w + 0.16, d, h + 0.16), (x, y + sign * d / 2, z), frame)
        lp.box(m, (w, 0.02, h), (x, y + sign * (d + 0.01), z), glass, skip=("-y" if sign > 0 else "+y",))
        if cross:
            lp.box(m, (0.07, 0.03, h), (x, y + sign * (d + 0.025), z), frame)
            lp.box(m, (w, 0.03, 0.07), (x, y + sign * (d + 0.025), z), frame)


def gable_house(wall, trim, roof, eave_z, ridge_z, door, windows, chimney=None, overhang=0.35,
                corner_logs=False, porch=False, foundation="stone"):
    """A gable-roofed house on the shed's footprint. Heights are from the object's origin."""
    m = Mesh()
    wb = GROUND + 0.25
    lp.box(m, (W + 0.1, L + 0.1, 0.65), (0, 0, GROUND - 0.15), foundation)
    outline = [(-W / 2, wb), (W / 2, wb), (W / 2, eave_z), (0, ridge_z), (-W / 2, eave_z)]
    lp.prism(m, outline, -L / 2, L / 2, wall, axis="y")
    # Corner boards (or crossed log ends for a cabin).
    for sx in (-1, 1):
        for sy in (-1, 1):
            if corner_logs:
                z = wb + 0.15
                while z < eave_z - 0.1:
                    lp.box(m, (0.5, 0.22, 0.22), (sx * (W / 2 + 0.1), sy * (L / 2 - 0.05), z), "wood_dark")
                    lp.box(m, (0.22, 0.5, 0.22), (sx * (W / 2 - 0.05), sy * (L / 2 + 0.1), z + 0.22), "wood_dark")
                    z += 0.44
            else:
                lp.box(m, (0.18, 0.18, eave_z - wb), (sx * (W / 2 - 0.06), sy * (L / 2 - 0.06), (wb + eave_z) / 2), trim)
    # The roof: two slabs meeting at the ridge, snow on top, trim boards on the gables.
    slope = (ridge_z - eave_z) / (W / 2)
    t = 0.16
    ex = W / 2 + overhang
    ez = eave_z - overhang * slope
    for s in (-1, 1):
        slab = [(s * ex, ez - 0.02), (0, ridge_z + 0.02), (0, ridge_z + 0.02 + t * 1.1),
                (s * ex, ez - 0.02 + t)]
        lp.prism(m, slab if s < 0 else list(reversed(slab)), -L / 2 - overhang, L / 2 + overhang, roof,
                 axis="y")
        z_top0, z_top1 = ez - 0.02 + t, ridge_z + 0.02 + t * 1.1

        def top(x):  # the roof's upper surface, x from the ridge
            return z_top1 + (z_top0 - z_top1) * abs(x) / ex

        inset = 0.14
        snow = [(s * (ex - inset), top(ex - inset) - 0.02), (0, top(0) - 0.02), (0, top(0) + 0.2),
                (s * (ex - inset - 0.1), top(ex - inset - 0.1) + 0.16)]
        lp.prism(m, snow, -L / 2 - overhang + 0.1, L / 2 + overhang - 0.1, "snow", axis="y")
        for y in (-L / 2 - overhang + 0.02, L / 2 + overhang - 0.02):
            lp.beam(m, (s * (ex + 0.02), y, ez - 0.06), (0, y, ridge_z + 0.06), 0.08, 0.22, trim)
    dx, dw, dh = door
    lp.box(m, (dw + 0.2, 0.06, dh + 0.1), (dx, L / 2 + 0.03, wb + dh / 2 + 0.05), trim)
    lp.box(m, (dw, 0.06, dh), (dx, L / 2 + 0.07, wb + dh / 2), "wood_dark")
    lp.box(m, (0.1, 0.06, 0.06), (dx + dw * 0.35, L / 2 + 0.12, wb + dh * 0.5), "steel")
    lp.box(m, (dw + 0.5, 0.4, 0.18), (dx, L / 2 + 0.2, wb - 0.02), "stone")  # the step
    if porch:
        lp.box(m, (dw + 1.2, 1.0, 0.12), (dx, L / 2 + 0.5, wb + dh + 0.3), roof)
        lp.snow_slab(m, (dw + 1.1, 0.9), (dx, L / 2 + 0.52, wb + dh + 0.36), 0.0, 0.1)
        for sx in (-1, 1):
            lp.box(m, (0.1, 0.1, dh + 0.3), (dx + sx * (dw / 2 + 0.5), L / 2 + 0.9, wb + (dh + 0.3) / 2), trim)
    for x, y, z, face, w, h in windows:
        window(m, x, y, z, face, w, h, "window_warm" if face[1] == "y" or x > 0 else "glass", trim)
    if chimney:
        cx, cy = chimney
        top = ridge_z + 0.9
        lp.box(m, (0.6, 0.6, top - eave_z), (cx, cy, (top + eave_z) / 2), "stone")
        lp.box(m, (0.72, 0.72, 0.12), (cx, cy, top), "rock_dark")
        lp.snow_slab(m, (0.7, 0.7), (cx, cy, top + 0.06), 0.0, 0.1)
    return m


def shed():
    m = gable_house("falu_red", "trim_white", "roof_dark", 0.7, 2.5,
                    door=(0, 2.4, 2.3), windows=[(W / 2, 1.5, -0.2, "+x", 0.8, 0.7),
                                                 (-W / 2, -1.5, -0.2, "-x", 0.8, 0.7)])
    # Barn doors: white braces across the planks.
    wb = GROUND + 0.25
    for s in (-1, 1):
        lp.beam(m, (s * 1.1, L / 2 + 0.11, wb + 0.15), (s * 0.1, L / 2 + 0.11, wb + 2.15), 0.12, 0.04, "trim_white")
    lp.box(m, (0.05, 0.04, 2.3), (0, L / 2 + 0.12, wb + 1.15), "trim_white")
    return [lp.node("shed", m)]


def house_cabin():
    m = gable_house("wood", "wood_dark", "roof_dark", 1.0, 3.1, door=(-1.2, 1.0, 2.0),
                    windows=[(1.2, L / 2, -0.4, "+y", 1.1, 1.0), (W / 2, 2.0, -0.5, "+x", 1.0, 0.9),
                             (W / 2, -1.8, -0.5, "+x", 1.0, 0.9), (-W / 2, 0.0, -0.5, "-x", 1.0, 0.9),
                             (0, L / 2, 1.9, "+y", 0.7, 0.6), (0, -L / 2, -0.4, "-y", 1.0, 0.9)],
                    chimney=(1.4, -1.8), corner_logs=True)
    return [lp.node("house_cabin", m)]


def house_blue():
    m = gable_house("house_blue", "trim_white", "falu_red", 1.2, 3.4, door=(0, 1.0, 2.1),
                    windows=[(-1.7, L / 2, -0.3, "+y", 0.9, 1.1), (1.7, L / 2, -0.3, "+y", 0.9, 1.1),
                             (0, L / 2, 2.0, "+y", 0.8, 0.8), (W / 2, 2.2, -0.3, "+x", 0.9, 1.1),
                             (W / 2, -1.0, -0.3, "+x", 0.9, 1.1), (-W / 2, 2.2, -0.3, "-x", 0.9, 1.1),
                             (-W / 2, -1.0, -0.3, "-x", 0.9, 1.1), (-1.2, -L / 2, -0.3, "-y", 0.9, 1.1),
                             (0, -L / 2, 2.0, "-y", 0.8, 0.8)],
                    chimney=(-1.3, 1.5), porch=True)
    return [lp.node("house_blue", m)]


def house_yellow():
    m = gable_house("house_yellow", "trim_white", "roof_dark", 1.0, 3.0, door=(1.4, 1.0, 2.1),
                    windows=[(-1.2, L / 2, -0.3, "+y", 1.2, 1.1), (W / 2, 0.0, -0.3, "+x", 1.0, 1.1),
                             (-W / 2, 1.8, -0.3, "-x", 1.0, 1.1), (-W / 2, -1.8, -0.3, "-x", 1.0, 1.1),
                             (0, L / 2, 1.8, "+y", 0.7, 0.7), (1.2, -L / 2, -0.3, "-y", 1.0, 1.1)],
                    chimney=(1.3, -2.2), porch=True)
    return [lp.node("house_yellow", m)]


lp.build([("shed", shed), ("house_cabin", house_cabin), ("house_blue", house_blue),
          ("house_yellow", house_yellow)])
