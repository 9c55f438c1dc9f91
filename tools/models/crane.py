"""The loading yard's tower crane: crane.glb with nodes base, mast, jib, hook and cable.

The file's origin is the scene's crane object (on the ground). Each node sits where the scene
puts the object of that name at rest, in the crane's frame (game axes): base (0, 0.5, 0),
mast (0, 8, 0), jib (0, 15, 0), hook (0, 11, 10), and its mesh is centred on that object's box:
base 4 x 1 x 4, mast 1 x 14 x 1, jib 1 x 1 x 18 (the working arm reaches forward, +Z, to the
hook at z = 10; the counter-jib with its weights goes back), hook 2 x 1 x 3 (a block and a
lifting frame). cable hangs from the jib's trolley at (0, 14.2, 10): it is 1 m long, from its
origin down, so that a scale of (1, drop, 1) makes it reach the hook.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

YELLOW = "paint_yellow"
BAR = 0.07


def base():
    m = Mesh()
    lp.box(m, (4.0, 4.0, 0.55), (0, 0, -0.22), "concrete")
    lp.snow_slab(m, (3.2, 3.2), (0, 0, 0.05), 0.0, 0.06, droop=0.0)
    for s in (-1, 1):
        lp.box(m, (4.0, 0.3, 0.3), (0, 0, 0.2), YELLOW)
        lp.box(m, (0.3, 4.0, 0.3), (0, 0, 0.2), YELLOW)
        for t in (-1, 1):
            lp.box(m, (0.9, 0.9, 0.4), (s * 1.4, t * 1.4, 0.26), "stone")
    lp.box(m, (1.1, 1.1, 0.2), (0, 0, 0.4), YELLOW)
    return m


def lattice_face(m, a, b, c, d, panels, mat=YELLOW):
    """Cross bars and zig-zag diagonals on the face a-b (bottom) to d-c (top)."""
    a, b, c, d = V(a), V(b), V(c), V(d)
    for i in range(panels):
        t0, t1 = i / panels, (i + 1) / panels
        p0, q0 = a.lerp(d, t0), b.lerp(c, t0)
        p1, q1 = a.lerp(d, t1), b.lerp(c, t1)
        lp.beam(m, p0, q0, BAR * 0.8, mat=mat)
        if i % 2:
            lp.beam(m, p0, q1, BAR * 0.7, mat=mat)
        else:
            lp.beam(m, q0, p1, BAR * 0.7, mat=mat)


def mast():
    m = Mesh()
    h = 7.0
    e = 0.45
    corners = [(-e, -e), (e, -e), (e, e), (-e, e)]
    for x, y in corners:
        lp.beam(m, (x, y, -h), (x, y, h - 0.3), BAR * 1.6, mat=YELLOW)
    for k in range(4):
        (x0, y0), (x1, y1) = corners[k], corners[(k + 1) % 4]
        lattice_face(m, (x0, y0, -h), (x1, y1, -h), (x1, y1, h - 0.3), (x0, y0, h - 0.3), 10)
    # The slewing ring the jib turns on.
    lp.cylinder(m, 0.62, 0.62, h - 0.3, h, 12, "steel_dark")
    return m


def jib():
    m = Mesh()
    front, back = 10.6, -7.0
    e, low, high = 0.42, -0.45, 0.45
    # The working arm: a triangle of chords with diagonals, forward to the hook.
    for x in (-e, e):
        lp.beam(m, (x, 0.5, low), (x, front, low), BAR * 1.4, mat=YELLOW)
    lp.beam(m, (0, 0.5, high), (0, front - 0.3, high), BAR * 1.4, mat=YELLOW)
    panels = 12
    for i in range(panels):
        y0 = 0.5 + (front - 0.5) * i / panels
        y1 = 0.5 + (front - 0.5) * (i + 1) / panels
        for x in (-e, e):
            lp.beam(m, (x, y0, low), (0, y1, high), BAR * 0.7, mat=YELLOW)
        lp.beam(m, (-e, y1, low), (e, y1, low), BAR * 0.7, mat=YELLOW)
    lp.box(m, (1.0, 0.3, 1.0), (0, front, 0), YELLOW)
    # The counter-jib: a walkway back to the concrete weights.
    lp.box(m, (1.0, -back - 0.5, 0.12), (0, (back - 0.5) / 2, low), "steel_dark")
    for x in (-0.5, 0.5):
        lp.beam(m, (x, -0.5, low + 0.1), (x, back, low + 0.1), BAR, mat=YELLOW)
        lp.beam(m, (x, -0.5, low + 0.6), (x, back + 1.8, low + 0.6), BAR * 0.6, mat=YELLOW)
    for k in range(3):
        lp.box(m, (1.3, 0.45, 1.3), (0, back + 0.3 + k * 0.5, low - 0.6), "concrete")
    # The turntable, the operator's cab at the front right, the tower top with its ties.
    lp.box(m, (1.3, 1.3, 0.4), (0, 0, low + 0.1), YELLOW)
    lp.box(m, (0.9, 1.1, 1.2), (0.95, 0.6, -0.55), YELLOW)
    lp.box(m, (0.92, 0.6, 0.6), (0.95, 0.9, -0.35), "glass")
    lp.box(m, (0.02, 0.8, 0.5), (1.41, 0.5, -0.35), "glass", skip=("-x",))
    apex = V(0, 0, 4.2)
    for x, y in ((-e, -0.5), (e, -0.5), (-e, 0.5), (e, 0.5)):
        lp.beam(m, (x, y, low + 0.3), apex, BAR * 1.2, mat=YELLOW)
    lp.beam(m, apex, (0, 7.5, high), 0.04, mat="steel_dark")
    lp.beam(m, apex, (0, 3.5, high), 0.04, mat="steel_dark")
    lp.beam(m, apex, (0, back + 0.5, low + 0.6), 0.04, mat="steel_dark")
    lp.box(m, (0.2, 0.2, 0.2), apex + V(0, 0, 0.1), "taillight")
    # The trolley the cable runs from.
    lp.box(m, (0.9, 0.8, 0.25), (0, 10.0, low - 0.2), "steel_dark")
    return m


def hook():
    """A hook block on slings to a lifting frame 2 x 3 m that sits on the pallets."""
    m = Mesh()
    lp.box(m, (0.5, 0.3, 0.45), (0, 0, 0.25), YELLOW)
    for z in (0.12, 0.32):
        lp.box(m, (0.52, 0.32, 0.06), (0, 0, z), "black")
    lp.tube(m, (0, 0, 0.02), (0, 0, -0.12), 0.04, 6, "steel_dark")
    lp.tube(m, (0, 0, -0.12), (0.1, 0, -0.2), 0.035, 5, "steel_dark")
    lp.tube(m, (0.1, 0, -0.2), (0.0, 0, -0.28), 0.035, 5, "steel_dark")
    frame_z = -0.42
    for x, y in ((-0.95, -1.45), (0.95, -1.45), (0.95, 1.45), (-0.95, 1.45)):
        lp.beam(m, (0, 0, -0.24), (x, y, frame_z), 0.025, mat="steel_dark")
    for y in (-1.45, 1.45):
        lp.beam(m, (-1.0, y, frame_z - 0.05), (1.0, y, frame_z - 0.05), 0.1, mat=YELLOW)
    for x in (-0.95, 0.95):
        lp.beam(m, (x, -1.5, frame_z - 0.05), (x, 1.5, frame_z - 0.05), 0.1, mat=YELLOW)
    return m


def cable():
    m = Mesh()
    for x in (-0.08, 0.08):
        lp.box(m, (0.03, 0.03, 1.0), (x, 0, -0.5), "black")
    return m


def crane():
    parts = [("base", base(), (0, 0, 0.5)), ("mast", mast(), (0, 0, 8)), ("jib", jib(), (0, 0, 15)),
             ("hook", hook(), (0, 10, 11)), ("cable", cable(), (0, 10, 14.2))]
    return [lp.node(name, mesh, at) for name, mesh, at in parts]


lp.build([("crane", crane)])
