"""The six-wheel truck: truck.glb (nodes chassis, cab, bed) and wheel.glb (one wheel for all six).

The truck's frame is the scene's Truck object: origin between the wheels, front on +Y (the game's
+Z). Each node sits where the scene puts the object of the same name (chassis at (0, 0.4, 0),
cab at (0, 1.8, 3.0), bed at (0, 1.0, -1.2), game frame) and its mesh is centred on the node,
on the box that object has: chassis 2.4 x 0.8 x 8.4, cab 2.5 x 2.2 x 2.2, bed 2.5 x 0.4 x 5.6.
Wheels (radius 0.55 m, 0.5 m wide) sit at x = ±1.1, y = -0.3, z = 2.9 / -1.3 / -2.7.

The wheel is modelled in the frame of the scene's wheel objects, which lay a cylinder on its side
with a turn of 90° about z: its axle is the model's up axis (Blender Z, the game's y). It is the
same on both faces, so one model serves the left and the right side.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402

CHASSIS = V(0, 0, 0.4)
CAB = V(0, 3.0, 1.8)
BED = V(0, -1.2, 1.0)
AXLES = (2.9, -1.3, -2.7)
WHEEL_Z, WHEEL_R, TRACK = -0.3, 0.55, 1.1

BODY = "paint_red"
TRIM = "black"


# ---------------------------------------------------------------- cab

def cab_mesh():
    """In the truck's frame; the node takes it to its own."""
    m = Mesh()
    x0, y0, y1, z0, z1 = 1.25, 1.9, 4.1, 0.7, 2.9
    c = 0.13  # chamfer of the body's edges
    profile = [(y0, z0), (y1 - 0.02, z0), (y1, 1.6), (3.84, 2.62), (3.7, z1 - 0.03),
               (y0 + 0.05, z1), (y0, z1 - 0.1)]
    pts = []
    for y, z in profile:
        for sx in (-1, 1):
            pts.append((sx * (x0 - c), y, z))
            # At the sides the front and back come in and the roof comes down: a chamfer.
            yy = y - c if y > 3.0 else y + c
            zz = z - c if z > 2.0 else z
            pts.append((sx * x0, yy, zz))
    lp.hull(m, pts, BODY)

    # Windscreen on the slanted front plane, lifted a little off it.
    a, b = V(0, y1, 1.6), V(0, 3.84, 2.62)
    along = (b - a).normalized()
    nrm = V(0, along.z, -along.y)  # faces forward and up
    lift = nrm * 0.015
    wx = x0 - c - 0.06
    ws = [V(-wx, 0, 0) + a + along * 0.06, V(wx, 0, 0) + a + along * 0.06,
          V(wx - 0.04, 0, 0) + b - along * 0.06, V(-wx + 0.04, 0, 0) + b - along * 0.06]
    m.face(lp.facing([p + lift for p in ws], nrm), "glass")
    # Wipers at the foot of the windscreen.
    for x in (-0.55, 0.35):
        base = a + along * 0.1 + nrm * 0.03
        lp.beam(m, base + V(x, 0, 0), base + V(x + 0.5, 0, 0) + along * 0.25, 0.03, 0.02, TRIM)

    # Side windows (door glass following the windscreen's slant) and the door seams.
    for s in (-1, 1):
        x = s * (x0 + 0.012)
        win = [V(x, 2.95, 1.72), V(x, 3.72, 1.72), V(x, 3.66, 2.55), V(x, 2.95, 2.55)]
        m.face(lp.facing(win, (s, 0, 0)), "glass")
        small = [V(x, 2.2, 1.9), V(x, 2.8, 1.9), V(x, 2.8, 2.55), V(x, 2.2, 2.55)]
        m.face(lp.facing(small, (s, 0, 0)), "glass")
        for y in (2.9, 3.82):
            lp.box(m, (0.02, 0.025, 1.0 if y > 3.5 else 1.7), (s * (x0 + 0.005), y, 1.45 if y > 3.5 else 1.6), TRIM)
        lp.box(m, (0.03, 0.18, 0.04), (s * (x0 + 0.02), 3.05, 1.58), "chrome")  # handle
        # A white stripe along the side, under the windows.
        lp.box(m, (0.02, 2.05, 0.12), (s * (x0 + 0.008), 2.98, 1.3), "paint_white")
        # Mirror: an arm from the door pillar and a tall housing, glass looking back.
        lp.beam(m, (s * (x0 - 0.05), 3.85, 2.35), (s * (x0 + 0.3), 3.9, 2.35), 0.04, 0.04, TRIM)
        lp.beam(m, (s * (x0 - 0.05), 3.85, 1.85), (s * (x0 + 0.3), 3.9, 1.9), 0.04, 0.04, TRIM)
        lp.box(m, (0.1, 0.12, 0.62), (s * (x0 + 0.33), 3.9, 2.1), TRIM)
        lp.box(m, (0.08, 0.01, 0.56), (s * (x0 + 0.33), 3.835, 2.1), "chrome", skip=("+y",))

    # Front: grille with bars, headlights and indicators on the corners, a badge.
    fy = y1 + 0.005
    lp.box(m, (1.5, 0.03, 0.6), (0, fy, 1.2), TRIM)
    for z in (1.0, 1.14, 1.28, 1.42):
        lp.box(m, (1.44, 0.04, 0.045), (0, fy + 0.02, z), "chrome")
    for s in (-1, 1):
        lp.box(m, (0.34, 0.05, 0.2), (s * 0.98, fy + 0.01, 0.92), "headlight")
        lp.box(m, (0.4, 0.04, 0.26), (s * 0.98, fy - 0.005, 0.92), TRIM)
        lp.box(m, (0.12, 0.05, 0.1), (s * 0.98, fy + 0.01, 1.12), "indicator")
    lp.box(m, (0.3, 0.05, 0.1), (0, fy + 0.03, 1.6), "chrome")
    # Roof: a sun visor over the windscreen with amber marker lights, a beacon.
    lp.beam(m, (-1.12, 3.74, 2.83), (1.12, 3.74, 2.83), 0.28, 0.05, TRIM)
    for x in (-0.7, -0.35, 0.0, 0.35, 0.7):
        lp.box(m, (0.12, 0.06, 0.05), (x, 3.86, 2.79), "indicator")
    lp.cylinder(m, 0.1, 0.08, z1 - 0.01, z1 + 0.14, 8, "indicator", m=lp.T(0, 2.6, 0))
    # Back: a small window.
    lp.box(m, (1.0, 0.02, 0.45), (0, y0 - 0.005, 2.3), "glass", skip=("+y",))
    return m


# ---------------------------------------------------------------- chassis

def arch_outline(yc, zc, r, y_from, y_to, z_low, z_high, segs=8):
    """A side panel's outline (y, z) from y_from to y_to between z_low and z_high, with a round
    cut-out for the wheel at (yc, zc)."""
    out = [(y_from, z_low)]
    a0 = math.acos(max(-1.0, min(1.0, (z_low - zc) / r)))
    # Walk from the back of the arch (y < yc) over the top to its front.
    for i in range(segs + 1):
        a = -a0 + 2 * a0 * i / segs
        out.append((yc + r * math.sin(a), zc + r * math.cos(a)))
    out += [(y_to, z_low), (y_to, z_high), (y_from, z_high)]
    return out


def mudguard(m, yc, zc, r, x_in, x_out, a_from, a_to, segs=6, mat=TRIM, w=0.05):
    """A curved guard over a wheel: the angles are from straight up, towards +Y."""
    for i in range(segs):
        t0 = math.radians(a_from + (a_to - a_from) * i / segs)
        t1 = math.radians(a_from + (a_to - a_from) * (i + 1) / segs)
        p0 = V(0, yc + r * math.sin(t0), zc + r * math.cos(t0))
        p1 = V(0, yc + r * math.sin(t1), zc + r * math.cos(t1))
        lp.beam(m, p0 + V((x_in + x_out) / 2, 0, 0), p1 + V((x_in + x_out) / 2, 0, 0), x_out - x_in, w, mat,
                up=(0, (p0.y + p1.y) / 2 - yc, (p0.z + p1.z) / 2 - zc))


def chassis_mesh():
    m = Mesh()
    # Frame rails and cross members.
    for s in (-1, 1):
        lp.box(m, (0.16, 8.0, 0.3), (s * 0.45, -0.15, 0.45), "chassis")
    for y in (3.7, 2.2, 0.4, -2.0, -3.9):
        lp.box(m, (0.8, 0.14, 0.18), (0, y, 0.5), "chassis")
    # Bed bearers that carry the deck.
    for y in (1.3, -0.2, -1.7, -3.2):
        lp.box(m, (2.3, 0.14, 0.2), (0, y, 0.7), "chassis")
    # Front bumper under the cab, with fog lights and a tow hook.
    lp.hull(m, [(sx * 1.25, y, z) for sx in (-1, 1) for y, z in
                ((3.95, 0.72), (4.2, 0.72), (4.25, 0.3), (4.18, 0.12), (3.95, 0.12))], "chassis")
    for s in (-1, 1):
        lp.box(m, (0.22, 0.04, 0.12), (s * 0.85, 4.24, 0.42), "headlight")
        lp.box(m, (0.4, 0.03, 0.07), (s * 0.85, 4.215, 0.62), "steel_dark")
    lp.box(m, (0.52, 0.03, 0.12), (0, 4.235, 0.5), "paint_white")  # number plate
    lp.box(m, (0.1, 0.2, 0.1), (0, 4.3, 0.2), "steel_dark")
    # Front wheel arches: the panel under each cab side, and the guard inside it.
    for s in (-1, 1):
        outline = arch_outline(AXLES[0], WHEEL_Z, 0.68, 1.95, 3.98, 0.12, 0.72)
        lp.prism(m, outline, s * 1.2 - 0.05, s * 1.2 + 0.05, TRIM, axis="x")
        mudguard(m, AXLES[0], WHEEL_Z, 0.66, s * 0.8 if s > 0 else -1.2, s * 1.2 if s > 0 else -0.8,
                 -70, 70)
        # Steps up to the door, behind the front wheel.
        lp.box(m, (0.2, 0.36, 0.04), (s * 1.26, 2.15, 0.32), "steel")
    # Rear guards: one over both rear axles, with flaps behind.
    for s in (-1, 1):
        xi, xo = (0.82, 1.4) if s > 0 else (-1.4, -0.82)
        r = 0.66
        mudguard(m, AXLES[1], WHEEL_Z, r, xi, xo, 0, 75, 4)
        mudguard(m, AXLES[2], WHEEL_Z, r, xi, xo, -75, 0, 4)
        lp.box(m, (xo - xi, AXLES[1] - AXLES[2], 0.05), ((xi + xo) / 2, (AXLES[1] + AXLES[2]) / 2, WHEEL_Z + r + 0.0),
               TRIM)
        lp.box(m, (xo - xi, 0.03, 0.75), ((xi + xo) / 2, AXLES[2] - 0.78, -0.05), "rubber")
        # Brackets from the frame to the guards.
        lp.box(m, (abs(xi) - 0.5, 0.1, 0.1), (s * (abs(xi) + 0.5) / 2, -2.0, 0.38), "chassis")
    # Fuel tank on the left, a battery box on the right, air tanks.
    lp.cylinder(m, 0.28, 0.28, 0.0, 1.2, 10, "steel", m=lp.T(-0.95, 0.2, 0.34) @ lp.R("X", 90) @ lp.T(0, 0, -0.6),
                cap_mat="steel_dark")
    for y in (0.0, 1.0):
        lp.box(m, (0.6, 0.05, 0.6), (-0.95, 0.2 - 0.6 + 0.1 + y, 0.34), "steel_dark")
    lp.box(m, (0.55, 0.9, 0.5), (0.95, 0.55, 0.35), TRIM)
    lp.box(m, (0.57, 0.92, 0.05), (0.95, 0.55, 0.6), "steel_dark")
    lp.cylinder(m, 0.13, 0.13, 0, 1.0, 8, "steel_dark", m=lp.T(0.0, -0.5, 0.25) @ lp.R("X", 90) @ lp.T(0, 0, -0.5))
    # Exhaust stack behind the cab on the right.
    lp.cylinder(m, 0.07, 0.07, 0.6, 3.15, 8, "chrome", m=lp.T(1.08, 1.75, 0), caps=(False, True))
    lp.cylinder(m, 0.1, 0.1, 1.5, 2.2, 8, "steel", m=lp.T(1.08, 1.75, 0))
    # Rear: light bar with tail lights and indicators, and the under-run bar.
    lp.box(m, (2.4, 0.08, 0.3), (0, -4.1, 0.5), TRIM)
    for s in (-1, 1):
        lp.box(m, (0.3, 0.04, 0.16), (s * 0.95, -4.15, 0.5), "taillight")
        lp.box(m, (0.14, 0.04, 0.16), (s * 0.69, -4.15, 0.5), "indicator")
        lp.box(m, (0.1, 0.04, 0.1), (s * 0.5, -4.15, 0.5), "headlight")
    lp.box(m, (0.5, 0.03, 0.13), (0, -4.155, 0.5), "paint_white")
    lp.box(m, (2.1, 0.12, 0.12), (0, -4.05, 0.1), "steel_dark")
    for s in (-1, 1):
        lp.box(m, (0.08, 0.08, 0.35), (s * 0.7, -4.05, 0.3), "steel_dark")
    return m


# ---------------------------------------------------------------- bed

def bed_mesh():
    m = Mesh()
    y0, y1, top = -4.0, 1.6, 1.2
    # Deck planks in two tints, over a steel edge frame.
    n = 8
    w = 2.3 / n
    for i in range(n):
        lp.box(m, (w, y1 - y0 - 0.1, 0.06), (-1.15 + w * (i + 0.5), (y0 + y1) / 2, top - 0.03),
               "wood" if i % 2 else "wood_light", skip=("-z",))
    for s in (-1, 1):
        lp.box(m, (0.1, y1 - y0, 0.4), (s * 1.2, (y0 + y1) / 2, 1.0), "steel_dark")
        # Low side boards, and the stakes that hold them.
        lp.box(m, (0.06, y1 - y0 - 0.2, 0.26), (s * 1.2, (y0 + y1) / 2 - 0.05, top + 0.13), "paint_red_dark")
        for k in range(6):
            y = y0 + 0.2 + k * (y1 - y0 - 0.5) / 5
            lp.box(m, (0.09, 0.1, 0.36), (s * 1.22, y, top + 0.14), "steel_dark")
        lp.box(m, (0.06, 0.08, 0.12), (s * 1.2, y0 + 0.05, 0.95), "taillight")  # reflectors
    lp.box(m, (2.5, 0.1, 0.4), (0, y0 + 0.05, 1.0), "steel_dark")
    lp.box(m, (2.3, 0.06, 0.26), (0, y0 + 0.05, top + 0.13), "paint_red_dark")
    lp.box(m, (2.5, 0.1, 0.4), (0, y1 - 0.05, 1.0), "steel_dark")
    # Headboard: a ladder frame that keeps the load off the cab.
    yh = y1 - 0.08
    for s in (-1, 1):
        lp.box(m, (0.1, 0.1, 1.2), (s * 1.17, yh, top + 0.6), "steel_dark")
    lp.box(m, (2.44, 0.1, 0.1), (0, yh, top + 1.2), "steel_dark")
    lp.box(m, (2.3, 0.08, 0.35), (0, yh, top + 0.17), "steel_dark")
    for x in (-0.75, -0.25, 0.25, 0.75):
        lp.box(m, (0.06, 0.06, 0.8), (x, yh, top + 0.75), "steel")
    return m


# ---------------------------------------------------------------- wheel

def wheel_mesh(segs=16, lugs=16, rim_segs=12, nuts=True):
    """Axle along Z, centred, the same on both faces. Fewer segments, lugs and no nuts make
    the coarser versions the game draws far away and into the shadow map."""
    m = Mesh()
    hw = 0.25
    rim = 0.35
    base = 0.515
    base = 0.52
    profile = [(rim, -0.2), (0.47, -hw + 0.01), (0.5, -hw), (base, -0.2), (base, 0.2), (0.5, hw),
               (0.47, hw - 0.01), (rim, 0.2)]
    lp.revolve(m, profile, segs, "rubber")
    # Tread: two staggered rows of lugs standing on the tyre.
    for i in range(lugs):
        for row, (z0, z1) in enumerate(((0.025, 0.235), (-0.235, -0.025))):
            a0 = 2 * math.pi * (i + 0.5 * row) / lugs
            a1 = a0 + 2 * math.pi / lugs * 0.62
            inner, outer = base - 0.01, WHEEL_R - 0.005
            c0 = V(math.cos(a0), math.sin(a0), 0)
            c1 = V(math.cos(a1), math.sin(a1), 0)
            pts = [c0 * inner + V(0, 0, z0), c1 * inner + V(0, 0, z0), c1 * inner + V(0, 0, z1),
                   c0 * inner + V(0, 0, z1), c0 * outer + V(0, 0, z0), c1 * outer + V(0, 0, z0),
                   c1 * outer + V(0, 0, z1), c0 * outer + V(0, 0, z1)]
            ctr = lp.centroid(pts)
            for q in ((4, 5, 6, 7), (0, 1, 5, 4), (3, 2, 6, 7), (0, 3, 7, 4), (1, 2, 6, 5)):
                m.face(lp.outward([pts[k] for k in q], ctr), "rubber")
    # The rim on each face: a dished steel disc, a red hub, nuts round it.
    for side in (-1, 1):
        prof = [(rim + 0.005, 0.2), (0.33, 0.215), (0.29, 0.16), (0.14, 0.12), (0.12, 0.17), (0.0, 0.18)]
        mats = ["steel", "steel", "steel", "paint_red", "paint_red"]
        flip = lp.S(1, 1, side)
        part = Mesh()
        # Walking inwards over a face that looks +Z, the outside is on the right.
        lp.revolve(part, prof, rim_segs, mats)
        if side < 0:
            part.polys = [(list(reversed([flip @ p for p in pts])), mat, s) for pts, mat, s in part.polys]
        m.add(part)
        for k in range(5 if nuts else 0):
            a = 2 * math.pi * k / 5
            lp.box(m, (0.04, 0.04, 0.03), (0.2 * math.cos(a), 0.2 * math.sin(a), side * 0.14), "chrome",
                   skip=("-z" if side > 0 else "+z",))
    return m


def truck():
    cab = lp.node("cab", cab_mesh().transform(lp.T(*-CAB)), CAB)
    chassis = lp.node("chassis", chassis_mesh().transform(lp.T(*-CHASSIS)), CHASSIS)
    bed = lp.node("bed", bed_mesh().transform(lp.T(*-BED)), BED)
    return [chassis, cab, bed]


def wheel():
    return [lp.node("wheel", wheel_mesh())]


lp.build([("truck", truck), ("wheel", wheel),
          ("wheel.lod1", lambda: [lp.node("wheel", wheel_mesh(12, 10, 8, False))]),
          ("wheel.lod2", lambda: [lp.node("wheel", wheel_mesh(8, 0, 6, False))])])
