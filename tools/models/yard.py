"""The places a driver looks for: the loading yard's signs and its bay marking, and the traffic
light at the police posts.

yard_sign     on the ground: a 3.6 x 2.2 m yellow board 2.2 to 4.4 m up on two posts, a crane's
              hook lifting a crate drawn in black on both faces. It stands at the yard's
              entrances, facing the road in.
loading_bay   the yard's marking where the truck stops to load, its centre 0.05 m above the
              ground: a yellow frame 11.2 m across the road and 18 m along it, black teeth
              inside its long sides, one flat layer 2 cm over the ground; the road shows
              through inside.
signal_light  on the ground: a pole with a lamp housing 2.6 to 3.7 m up facing +z (the game's
              front), nodes `signal` (pole, housing, dark lenses), `red` and `green` (the lit
              lenses, shown by the scene while the post holds the truck or lets it go).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

LAMP_RED = lp.add_colour("lamp_red", "#ff2a1a", 0.0, 0.3, 1.6)
LAMP_GREEN = lp.add_colour("lamp_green", "#2ee06a", 0.0, 0.3, 1.6)
LENS_DARK = lp.add_colour("lens_dark", "#3a2a2a", 0.0, 0.3, 0)


def sign_face(m, y):
    """The pictogram on the face at y (its sign the side it faces): a hook on its rope over a
    crate, in black on the yellow."""
    d = 0.01 if y > 0 else -0.01
    lp.box(m, (3.4, 0.01, 2.0), (0, y + d, 3.3), "black")
    lp.box(m, (3.1, 0.01, 1.7), (0, y + 2 * d, 3.3), "paint_yellow")
    f = y + 3 * d
    lp.box(m, (1.9, 0.01, 0.12), (0, f, 4.0), "black")      # the jib
    lp.box(m, (0.08, 0.01, 0.5), (0.55, f, 3.72), "black")   # the rope
    lp.box(m, (0.3, 0.01, 0.14), (0.55, f, 3.45), "black")   # the hook's block
    lp.box(m, (0.08, 0.01, 0.2), (0.55, f, 3.3), "black")
    lp.box(m, (0.9, 0.01, 0.7), (0.55, f, 2.8), "black")     # the crate
    lp.box(m, (0.7, 0.01, 0.5), (0.55, f + d, 2.8), "wood_light")
    lp.box(m, (0.7, 0.01, 0.08), (0.55, f + 2 * d, 2.8), "black")
    lp.box(m, (0.12, 0.01, 1.3), (-0.85, f, 3.3), "black")   # the mast


def yard_sign():
    m = Mesh()
    lp.box(m, (3.6, 0.12, 2.2), (0, 0, 3.3), "paint_yellow")
    sign_face(m, 0.06)
    sign_face(m, -0.06)
    for x in (-1.4, 1.4):
        lp.box(m, (0.16, 0.16, 2.6), (x, -0.16, 0.9), "steel_dark")
    lp.snow_slab(m, (3.6, 0.12), (0, 0, 4.4), 0.02, 0.08, droop=0.0)
    return [lp.node("yard_sign", m)]


def loading_bay():
    m = Mesh()
    hx, hy, t, z = 5.6, 9.0, 0.5, -0.05 + 0.02
    rects = [(-hx, -hy, hx, -hy + t), (-hx, hy - t, hx, hy),
             (-hx, -hy + t, -hx + t, hy - t), (hx - t, -hy + t, hx, hy - t)]
    # Black teeth against the inside of the long sides, 1 m squares with a square between:
    # the hazard stripes of a loading bay.
    teeth = []
    for sx in (-1, 1):
        for k in range(-3, 4):
            y0 = k * 2.0 - 0.5
            x0, x1 = sorted((sx * (hx - t), sx * (hx - t - 1.0)))
            teeth.append((x0, y0, x1, y0 + 1.0))
    # One grid through every edge, as the parking bay's: the yellow cells meet without
    # T-junctions and share their corners.
    xs = sorted({round(v, 4) for r in rects + teeth for v in (r[0], r[2])})
    ys = sorted({round(v, 4) for r in rects + teeth for v in (r[1], r[3])})
    for i in range(len(xs) - 1):
        for j in range(len(ys) - 1):
            cx, cy = (xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2
            inside = [mat for mat, rs in (("paint_yellow", rects), ("black", teeth))
                      if any(r[0] <= cx <= r[2] and r[1] <= cy <= r[3] for r in rs)]
            if not inside:
                continue
            quad = [V(xs[i], ys[j], z), V(xs[i + 1], ys[j], z), V(xs[i + 1], ys[j + 1], z),
                    V(xs[i], ys[j + 1], z)]
            m.face(lp.facing(quad, (0, 0, 1)), inside[0])
    return [lp.node("loading_bay", m)]


def signal_light():
    body, red, green = Mesh(), Mesh(), Mesh()
    lp.cylinder(body, 0.09, 0.09, -0.4, 2.7, 8, "black")
    lp.box(body, (0.5, 0.36, 1.1), (0, 0, 3.15), "black")
    lp.box(body, (0.6, 0.5, 0.06), (0, 0, 3.73), "black")  # the hood over the lamps
    for zc in (3.4, 2.9):
        lp.cylinder(body, 0.17, 0.17, 0.18, 0.2, 10, LENS_DARK, m=lp.T(0, 0, zc) @ lp.R("X", -90))
    lp.cylinder(red, 0.16, 0.16, 0.2, 0.23, 10, LAMP_RED, m=lp.T(0, 0, 3.4) @ lp.R("X", -90))
    lp.cylinder(green, 0.16, 0.16, 0.2, 0.23, 10, LAMP_GREEN, m=lp.T(0, 0, 2.9) @ lp.R("X", -90))
    return [lp.node("signal", body), lp.node("red", red), lp.node("green", green)]


lp.build([("yard_sign", yard_sign), ("loading_bay", loading_bay), ("signal_light", signal_light)])
