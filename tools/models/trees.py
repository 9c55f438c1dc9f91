"""Pine trees with snow on their branches, a snowy bush and a bare little tree.

Origin on the ground at the foot of the trunk (the scene's pine objects sit on the ground).
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402
from lowpoly import Mesh, V  # noqa: E402


def tier(mesh, rng, zb, h, r, segs, phase, snow_tips, green="pine", under="pine_dark"):
    """One layer of branches: a spiky green rim, snow lying on its upper side, a dark hollow
    below. The rim is a steep band so that from the road it reads green under the snow."""
    rim, lip, inner = [], [], []
    for i in range(segs):
        a = phase + 2 * math.pi * i / segs + rng.uniform(-0.12, 0.12)
        rr = r * rng.uniform(0.92, 1.08)
        droop = rng.uniform(0.0, 0.1) * h
        an = a + math.pi / segs
        tip = V(rr * math.cos(a), rr * math.sin(a), zb - droop)
        notch = V(0.72 * r * math.cos(an), 0.72 * r * math.sin(an), zb + 0.06 * h)
        rim += [tip, notch]
        lip += [V(tip.x * 0.86, tip.y * 0.86, tip.z + 0.16 * h),
                V(notch.x * 0.9, notch.y * 0.9, notch.z + 0.14 * h)]
        inner.append(V(0.42 * r * math.cos(a), 0.42 * r * math.sin(a), zb + 0.5 * h))
    apex = V(rng.uniform(-0.04, 0.04) * r, rng.uniform(-0.04, 0.04) * r, zb + h)
    n = len(rim)
    for i in range(n):
        j = (i + 1) % n
        # The band: outward faces between the rim and the lip.
        out = lp.centroid([rim[i], rim[j], lip[i], lip[j]]) - V(0, 0, zb + 0.1 * h)
        out.z = 0
        mesh.face(lp.facing([rim[i], rim[j], lip[j], lip[i]], out), green)
    up = V(0, 0, 1)
    for i in range(segs):
        tip, notch, nxt = lip[2 * i], lip[2 * i + 1], lip[(2 * i + 2) % n]
        a, b = inner[i], inner[(i + 1) % segs]
        mesh.face(lp.facing([tip, notch, a], up), "snow" if rng.random() < snow_tips + 0.5 else green)
        mesh.face(lp.facing([notch, nxt, b], up), "snow" if rng.random() < snow_tips + 0.5 else green)
        mesh.face(lp.facing([notch, b, a], up), "snow")
        mesh.face(lp.facing([a, b, apex], up), "snow")
    hollow = V(0, 0, zb + 0.2 * h)
    for i in range(n):
        mesh.face(lp.facing([rim[i], rim[(i + 1) % n], hollow], (0, 0, -1)), under)


def tier_layout(height, tiers, base_r, trunk_h):
    """Each layer of a pine's crown, bottom up: (index, base height, height, radius)."""
    crown = height - trunk_h
    top_h = crown * 0.3
    for k in range(tiers):
        t = k / max(tiers - 1, 1)
        if k < tiers - 1:
            yield k, trunk_h + (crown - top_h) * t, crown * (0.36 - 0.06 * t), base_r * (1 - 0.72 * t)
        else:
            yield k, height - top_h, top_h, base_r * 0.3


def pine(seed, height, tiers, base_r, trunk_h, snow_tips=0.35, segs=7, green="pine",
         under="pine_dark"):
    rng = random.Random(seed)
    m = Mesh()
    lp.cylinder(m, 0.22, 0.12, -0.3, trunk_h + 1.0, 6, "bark", caps=(False, True))
    for k, zb, h, r in tier_layout(height, tiers, base_r, trunk_h):
        tier(m, rng, zb, h, r, segs if k < tiers - 1 else 6, rng.uniform(0, math.pi), snow_tips,
             green, under)
    return [lp.node("pine", m)]


def tier_far(mesh, zb, h, r, segs, phase, green, under, hollow, green_band):
    """A layer of branches for a far tree: the same cone of green under snow as `tier`, with
    no notches between the tips (and with no dark hollow below for the farthest)."""
    rim, lip = [], []
    for i in range(segs):
        a = phase + 2 * math.pi * i / segs
        tip = V(0.88 * r * math.cos(a), 0.88 * r * math.sin(a), zb - 0.05 * h)
        rim.append(tip)
        lip.append(V(tip.x * 0.72, tip.y * 0.72, tip.z + green_band * h))
    apex = V(0, 0, zb + h)
    for i in range(segs):
        j = (i + 1) % segs
        out = lp.centroid([rim[i], rim[j]]) - V(0, 0, zb)
        out.z = 0
        mesh.face(lp.facing([rim[i], rim[j], lip[j], lip[i]], out), green)
        mesh.face(lp.facing([lip[i], lip[j], apex], V(0, 0, 1)), "snow")
        if hollow:
            mesh.face(lp.facing([rim[i], rim[j], V(0, 0, zb + 0.2 * h)], (0, 0, -1)), under)


def pine_far(seed, height, tiers, base_r, trunk_h, snow_tips, segs, hollow, green="pine",
             under="pine_dark"):
    """The pine `pine` makes with the same arguments, in a few dozen triangles: what the game
    draws of it far away (its .lod files)."""
    rng = random.Random(seed)
    m = Mesh()
    lp.cylinder(m, 0.22, 0.12, -0.3, trunk_h + 1.0, 4, "bark", caps=(False, False))
    for _, zb, h, r in tier_layout(height, tiers, base_r, trunk_h):
        tier_far(m, zb, h, r, segs, rng.uniform(0, math.pi), green, under, hollow,
                 0.36 - 0.3 * snow_tips)
    return [lp.node("pine", m)]


# Each pine, then the two coarser versions the game draws of it when it is small on screen.
PINES = {
    "pine_a": (1, 8.0, 5, 2.1, 1.4, 0.2),
    "pine_b": (2, 7.0, 5, 2.2, 1.2, 0.3),
    "pine_c": (3, 6.0, 4, 2.0, 1.0, 0.5),
    "pine_d": (4, 7.5, 5, 1.9, 1.5, 0.0, 8, "pine_dark", "pine_dark"),
}


def pine_models():
    out = []
    for name, a in PINES.items():
        colours = a[7:] if len(a) > 7 else ()
        out.append((name, lambda a=a: pine(*a)))
        out.append((name + ".lod1", lambda a=a, c=colours: pine_far(*a[:6], 6, True, *c)))
        out.append((name + ".lod2", lambda a=a, c=colours: pine_far(*a[:6], 4, False, *c)))
    return out


def bush():
    rng = random.Random(21)
    m = Mesh()
    for x, y, r, sz in ((0, 0, 0.75, 0.8), (0.6, 0.25, 0.5, 0.75), (-0.55, 0.3, 0.55, 0.7),
                        (0.1, -0.5, 0.5, 0.75)):
        lp.icosphere(m, r, 2, (x, y, r * sz * 0.6), "pine", scale=(1, 1, sz), jitter=0.07, rng=rng)
    lp.snow_on_top(m, 0.45)
    return [lp.node("bush", m)]


def tree_bare():
    """A small leafless tree, snow along the top of its branches."""
    rng = random.Random(5)
    m = Mesh()
    lp.tube(m, (0, 0, -0.3), (0.06, 0, 2.0), 0.2, 6, "bark_light", r1=0.14)
    lp.tube(m, (0.06, 0, 2.0), (-0.05, 0.05, 4.0), 0.14, 6, "bark_light", r1=0.05)
    for k in range(7):
        a = 2.4 * k + rng.uniform(-0.3, 0.3)
        z0 = 1.6 + 0.33 * k
        length = 1.5 - 0.13 * k
        p0 = V(0.03, 0, z0)
        p1 = p0 + V(math.cos(a) * length, math.sin(a) * length, 0.6 + 0.08 * k)
        lp.tube(m, p0, p1, 0.09 - 0.006 * k, 5, "bark_light", r1=0.045)
        for turn in (0.7, -0.6):
            p2 = p1 + V(math.cos(a + turn) * 0.6, math.sin(a + turn) * 0.6, 0.4)
            lp.tube(m, p1, p2, 0.045, 4, "bark_light", r1=0.02)
    lp.snow_on_top(m, 0.25, only={"bark_light"})
    return [lp.node("tree_bare", m)]


lp.build(pine_models() + [
    ("bush", bush),
    ("tree_bare", tree_bare),
])
