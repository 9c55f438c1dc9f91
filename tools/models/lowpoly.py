"""What every model script shares: the palette, a small mesh builder, primitives, snow, export.

Blender frame: +X right, +Y forward (the front of a model), +Z up, 1 unit = 1 m. The glTF
exporter turns this into glTF's +Y up; the game maps glTF (x, y, z) to its own (x, y, -z), so a
model's front ends up on the game's +Z and its right on +X.

Geometry is built in plain Python as a list of polygons (points, material, smooth) and turned
into one Blender mesh per node at the end, which is fast and gives the same file on every run.
Polygons are wound counter-clockwise seen from outside: the game culls back faces.
"""

import math
import os
import random
import sys

import bmesh
import bpy
from mathutils import Matrix, Vector

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(REPO, "data", "models")

# ---------------------------------------------------------------- palette
# name: (sRGB hex, metallic, roughness, emission strength). Bright, slightly warm colours for
# things made by people, muted cool ones for nature, so both read under a cold blue sky.
PALETTE = {
    "snow": ("#f4f8fc", 0.0, 0.75, 0),
    "snow_shade": ("#dce8f4", 0.0, 0.8, 0),
    "ice": ("#cfe6f5", 0.0, 0.3, 0),
    "pine": ("#2e6b3c", 0.0, 0.9, 0),
    "pine_dark": ("#1f4f2d", 0.0, 0.9, 0),
    "pine_light": ("#5f9e4f", 0.0, 0.9, 0),
    "bark": ("#6b4a35", 0.0, 0.95, 0),
    "bark_light": ("#9b7a5c", 0.0, 0.9, 0),
    "wood": ("#a87b50", 0.0, 0.85, 0),
    "wood_dark": ("#6e4c32", 0.0, 0.9, 0),
    "wood_light": ("#d2aa78", 0.0, 0.85, 0),
    "wood_end": ("#e3c592", 0.0, 0.85, 0),
    "rock": ("#7d8691", 0.0, 0.95, 0),
    "rock_dark": ("#5d6570", 0.0, 0.95, 0),
    "stone": ("#a3a8ad", 0.0, 0.9, 0),
    "concrete": ("#b9bcbf", 0.0, 0.9, 0),
    "falu_red": ("#a33b2b", 0.0, 0.8, 0),
    "trim_white": ("#f2efe8", 0.0, 0.7, 0),
    "roof_dark": ("#44464f", 0.0, 0.8, 0),
    "house_blue": ("#5c88b5", 0.0, 0.8, 0),
    "house_yellow": ("#e2b84f", 0.0, 0.8, 0),
    "window_warm": ("#ffd98a", 0.0, 0.4, 1.0),
    "glass": ("#1c2a38", 0.1, 0.15, 0),
    "paint_red": ("#d8312b", 0.15, 0.4, 0),
    "paint_red_dark": ("#a2211d", 0.15, 0.45, 0),
    "paint_white": ("#f5f5f2", 0.1, 0.45, 0),
    "paint_yellow": ("#f7c02e", 0.1, 0.5, 0),
    "paint_orange": ("#f57c20", 0.1, 0.5, 0),
    "paint_blue": ("#2f6fb5", 0.1, 0.45, 0),
    "paint_navy": ("#1f3557", 0.05, 0.6, 0),
    "paint_green": ("#43a047", 0.0, 0.6, 0),
    "paint_magenta": ("#ff1f7a", 0.0, 0.45, 0.6),
    "gold": ("#ffc93c", 0.6, 0.35, 0.4),
    "black": ("#232427", 0.0, 0.7, 0),
    "chassis": ("#34393f", 0.4, 0.55, 0),
    "steel": ("#9aa3ab", 0.8, 0.35, 0),
    "steel_dark": ("#5b6168", 0.7, 0.45, 0),
    "chrome": ("#d9dee3", 1.0, 0.2, 0),
    "rubber": ("#28292b", 0.0, 0.92, 0),
    "headlight": ("#fff6d8", 0.0, 0.1, 1.0),
    "taillight": ("#e0201b", 0.0, 0.2, 0.8),
    "indicator": ("#ff9a1f", 0.0, 0.2, 0.8),
    "beacon_blue": ("#2f7bff", 0.0, 0.2, 1.0),
    "skin": ("#f0c39a", 0.0, 0.8, 0),
    "hair": ("#4a3426", 0.0, 0.9, 0),
    "cow_white": ("#f7f5f0", 0.0, 0.85, 0),
    "cow_black": ("#26221f", 0.0, 0.85, 0),
    "cow_pink": ("#eaa6a0", 0.0, 0.8, 0),
    "horn": ("#e8dcc0", 0.0, 0.6, 0),
    "burlap": ("#c9a66b", 0.0, 0.95, 0),
    "cardboard": ("#c49a6c", 0.0, 0.9, 0),
    "tape": ("#e8d9b0", 0.0, 0.6, 0),
    "brick": ("#c0573a", 0.0, 0.9, 0),
    "strap": ("#e65100", 0.0, 0.6, 0),
    "hay": ("#d9b44a", 0.0, 0.95, 0),
}


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(srgb_to_linear(int(h[i:i + 2], 16) / 255) for i in (0, 2, 4))


def add_colour(name, hexcode, metallic=0.0, roughness=0.8, emission=0):
    """A material that is not in the palette (a cargo's own colour, say)."""
    PALETTE[name] = (hexcode, metallic, roughness, emission)
    return name


def material(name):
    m = bpy.data.materials.get(name)
    if m:
        return m
    hexcode, metallic, roughness, emission = PALETTE[name]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    m.use_backface_culling = True  # exported as doubleSided: false
    bsdf = m.node_tree.nodes["Principled BSDF"]
    rgb = hex_rgb(hexcode)
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    if emission:
        bsdf.inputs["Emission"].default_value = (*[c * emission for c in rgb], 1.0)
    m.diffuse_color = (*rgb, 1.0)
    return m


# ---------------------------------------------------------------- mesh builder

def V(*a):
    return Vector(a[0] if len(a) == 1 else a)


class Mesh:
    """Polygons waiting to become one Blender mesh: (points, material, smooth)."""

    def __init__(self):
        self.polys = []

    def face(self, pts, mat, smooth=False, m=None):
        pts = [Vector(p) for p in pts]
        if m is not None:
            pts = [m @ p for p in pts]
        if len(pts) >= 3 and normal(pts).length > 1e-12:
            self.polys.append((pts, mat, smooth))
        return self

    def add(self, other, m=None):
        for pts, mat, smooth in other.polys:
            self.face(pts, mat, smooth, m)
        return self

    def recolour(self, pick):
        """Replaces each polygon's material with pick(points, material, normal) when not None."""
        out = []
        for pts, mat, smooth in self.polys:
            new = pick(pts, mat, normal(pts).normalized())
            out.append((pts, new or mat, smooth))
        self.polys = out
        return self

    def transform(self, m):
        self.polys = [([m @ p for p in pts], mat, s) for pts, mat, s in self.polys]
        return self

    def copy(self):
        c = Mesh()
        c.polys = [(list(p), mat, s) for p, mat, s in self.polys]
        return c

    def triangles(self):
        return sum(len(p) - 2 for p, _, _ in self.polys)


def normal(pts):
    """Newell's normal, length = twice the area."""
    n = Vector((0, 0, 0))
    for i, a in enumerate(pts):
        b = pts[(i + 1) % len(pts)]
        n.x += (a.y - b.y) * (a.z + b.z)
        n.y += (a.z - b.z) * (a.x + b.x)
        n.z += (a.x - b.x) * (a.y + b.y)
    return n


def centroid(pts):
    c = Vector((0, 0, 0))
    for p in pts:
        c += p
    return c / len(pts)


def outward(pts, inside):
    """The points wound so that the face looks away from the point `inside`."""
    pts = [Vector(p) for p in pts]
    if normal(pts).dot(centroid(pts) - Vector(inside)) < 0:
        pts.reverse()
    return pts


def facing(pts, direction):
    """The points wound so that the face's normal points along `direction`."""
    pts = [Vector(p) for p in pts]
    if normal(pts).dot(Vector(direction)) < 0:
        pts.reverse()
    return pts


def T(x=0.0, y=0.0, z=0.0):
    return Matrix.Translation((x, y, z))


def R(axis, degrees):
    return Matrix.Rotation(math.radians(degrees), 4, axis)


def S(x, y=None, z=None):
    y = x if y is None else y
    z = x if z is None else z
    return Matrix.Diagonal((x, y, z, 1.0))


# ---------------------------------------------------------------- primitives
# Each adds polygons to `mesh` (in the frame given by the matrix m) and returns mesh.

def box(mesh, size, center=(0, 0, 0), mat="paint_white", m=None, sides=None, skip=()):
    """An axis-aligned box. sides: {'+z': material, ...} overrides; skip: sides left open."""
    sx, sy, sz = (s / 2 for s in size)
    cx, cy, cz = center
    c = Vector(center)
    quads = {
        "+x": [(sx, -sy, -sz), (sx, sy, -sz), (sx, sy, sz), (sx, -sy, sz)],
        "-x": [(-sx, -sy, -sz), (-sx, -sy, sz), (-sx, sy, sz), (-sx, sy, -sz)],
        "+y": [(-sx, sy, -sz), (-sx, sy, sz), (sx, sy, sz), (sx, sy, -sz)],
        "-y": [(-sx, -sy, -sz), (sx, -sy, -sz), (sx, -sy, sz), (-sx, -sy, sz)],
        "+z": [(-sx, -sy, sz), (sx, -sy, sz), (sx, sy, sz), (-sx, sy, sz)],
        "-z": [(-sx, -sy, -sz), (-sx, sy, -sz), (sx, sy, -sz), (sx, -sy, -sz)],
    }
    for key, q in quads.items():
        if key in skip:
            continue
        pts = [Vector((x + cx, y + cy, z + cz)) for x, y, z in q]
        mesh.face(outward(pts, c), (sides or {}).get(key, mat), m=m)
    return mesh


def hull(mesh, points, mat="paint_white", m=None, smooth=False):
    """The convex hull of the points, coplanar triangles merged."""
    bm = bmesh.new()
    for p in points:
        bm.verts.new(Vector(p))
    bmesh.ops.convex_hull(bm, input=bm.verts[:])
    bmesh.ops.dissolve_limit(bm, angle_limit=math.radians(0.5), verts=bm.verts[:], edges=bm.edges[:])
    inside = centroid([v.co for v in bm.verts])
    for f in bm.faces:
        mesh.face(outward([v.co.copy() for v in f.verts], inside), mat, smooth, m)
    bm.free()
    return mesh


def ring(r, z, segs, phase=0.0, rx=None):
    """Points of a horizontal circle (an ellipse with rx) at height z."""
    rx = r if rx is None else rx
    return [Vector((rx * math.cos(phase + 2 * math.pi * i / segs),
                    r * math.sin(phase + 2 * math.pi * i / segs), z)) for i in range(segs)]


def cylinder(mesh, r0, r1, z0, z1, segs=8, mat="paint_white", m=None, caps=(True, True),
             cap_mat=None, phase=None, smooth=False):
    """A (truncated) cone along Z from z0 (radius r0) to z1 (radius r1)."""
    phase = math.pi / segs if phase is None else phase
    a, b = ring(r0, z0, segs, phase), ring(r1, z1, segs, phase)
    inside = Vector((0, 0, (z0 + z1) / 2))
    for i in range(segs):
        j = (i + 1) % segs
        if r1 > 1e-9:
            mesh.face(outward([a[i], a[j], b[j], b[i]], inside), mat, smooth, m)
        else:
            mesh.face(outward([a[i], a[j], Vector((0, 0, z1))], inside), mat, smooth, m)
    if caps[0] and r0 > 1e-9:
        mesh.face(facing(a, (0, 0, -1 if z1 > z0 else 1)), cap_mat or mat, False, m)
    if caps[1] and r1 > 1e-9:
        mesh.face(facing(b, (0, 0, 1 if z1 > z0 else -1)), cap_mat or mat, False, m)
    return mesh


def revolve(mesh, profile, segs, mats, m=None, phase=0.0, smooth=False):
    """Turns a profile [(r, z), ...] about Z. Walking the profile, the outside is on the right
    (up the outer wall means +r is outside). mats: one material, or one per profile segment."""
    if isinstance(mats, str):
        mats = [mats] * (len(profile) - 1)
    for k in range(len(profile) - 1):
        (ra, za), (rb, zb) = profile[k], profile[k + 1]
        n2 = (zb - za, -(rb - ra))  # (r, z) of the outside
        for i in range(segs):
            t0 = phase + 2 * math.pi * i / segs
            t1 = phase + 2 * math.pi * (i + 1) / segs
            tm = (t0 + t1) / 2
            pts = [Vector((ra * math.cos(t0), ra * math.sin(t0), za)),
                   Vector((ra * math.cos(t1), ra * math.sin(t1), za)),
                   Vector((rb * math.cos(t1), rb * math.sin(t1), zb)),
                   Vector((rb * math.cos(t0), rb * math.sin(t0), zb))]
            if ra < 1e-9:
                pts = pts[1:]
            elif rb < 1e-9:
                pts = pts[:3]
            out = Vector((n2[0] * math.cos(tm), n2[0] * math.sin(tm), n2[1]))
            mesh.face(facing(pts, out), mats[k], smooth, m)
    return mesh


def prism(mesh, outline, t0, t1, mat="paint_white", m=None, axis="x", side_mat=None,
          cap_mats=None):
    """An outline [(u, v), ...] extruded along an axis from t0 to t1. For axis x the outline is
    in (y, z); for y in (x, z); for z in (x, y). Concave outlines are fine."""
    def p3(u, v, t):
        return {"x": Vector((t, u, v)), "y": Vector((u, t, v)), "z": Vector((u, v, t))}[axis]
    ax = {"x": Vector((1, 0, 0)), "y": Vector((0, 1, 0)), "z": Vector((0, 0, 1))}[axis]
    a = [p3(u, v, t0) for u, v in outline]
    b = [p3(u, v, t1) for u, v in outline]
    caps = cap_mats or (mat, mat)
    mesh.face(facing(a, -ax), caps[0], False, m)
    mesh.face(facing(b, ax), caps[1], False, m)
    # The side walls face away from the outline's inside: wind them from the outline's order.
    area = sum(u0 * v1 - u1 * v0 for (u0, v0), (u1, v1) in zip(outline, outline[1:] + outline[:1]))
    n = len(outline)
    for i in range(n):
        j = (i + 1) % n
        q = [a[i], a[j], b[j], b[i]]
        (u0, v0), (u1, v1) = outline[i], outline[j]
        side = Vector((v1 - v0, -(u1 - u0))) * (1 if area > 0 else -1)  # outward in (u, v)
        d = p3(side.x, side.y, 0) - p3(0, 0, 0)
        mesh.face(facing(q, d), side_mat or mat, False, m)
    return mesh


def tube(mesh, p0, p1, r, segs=6, mat="steel", caps=True, m=None, r1=None, smooth=False):
    """A cylinder from point p0 to p1."""
    p0, p1 = Vector(p0), Vector(p1)
    d = p1 - p0
    length = d.length
    if length < 1e-9:
        return mesh
    rot = d.normalized().to_track_quat("Z", "Y").to_matrix().to_4x4()
    mm = T(*p0) @ rot
    if m is not None:
        mm = m @ mm
    return cylinder(mesh, r, r if r1 is None else r1, 0, length, segs, mat, mm,
                    caps=(caps, caps), smooth=smooth)


def beam(mesh, p0, p1, w, h=None, mat="steel", m=None, up=(0, 0, 1)):
    """A square-section bar from p0 to p1 (w wide, h high)."""
    p0, p1 = Vector(p0), Vector(p1)
    h = w if h is None else h
    d = (p1 - p0)
    if d.length < 1e-9:
        return mesh
    fwd = d.normalized()
    upv = Vector(up)
    if abs(fwd.dot(upv)) > 0.99:
        upv = Vector((1, 0, 0))
    side = fwd.cross(upv).normalized()
    upv = side.cross(fwd).normalized()
    basis = Matrix((side, fwd, upv)).transposed().to_4x4()
    mm = T(*((p0 + p1) / 2)) @ basis
    if m is not None:
        mm = m @ mm
    return box(mesh, (w, d.length, h), (0, 0, 0), mat, mm)


def icosphere(mesh, radius, subdiv=1, center=(0, 0, 0), mat="rock", m=None, scale=(1, 1, 1),
              jitter=0.0, rng=None):
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=subdiv, radius=radius)
    rng = rng or random.Random(0)
    for v in sorted(bm.verts, key=lambda v: (round(v.co.x, 5), round(v.co.y, 5), round(v.co.z, 5))):
        j = 1.0 + (rng.uniform(-jitter, jitter) if jitter else 0.0)
        v.co = Vector((v.co.x * scale[0] * j, v.co.y * scale[1] * j, v.co.z * scale[2] * j))
    c = Vector(center)
    for f in bm.faces:
        pts = [v.co + c for v in f.verts]
        mesh.face(outward(pts, c), mat, False, m)
    bm.free()
    return mesh


def star_outline(r_out, r_in, points=5, phase=math.pi / 2):
    out = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = phase + math.pi * i / points
        out.append((r * math.cos(a), r * math.sin(a)))
    return out


def star(mesh, r_out, r_in, depth, mat="gold", m=None, points=5):
    """A puffy star in the XZ plane (facing ±Y): each arm is two slanted faces per side."""
    outline = star_outline(r_out, r_in, points)
    front, back = Vector((0, depth / 2, 0)), Vector((0, -depth / 2, 0))
    pts = [Vector((u, 0, v)) for u, v in outline]
    n = len(pts)
    for i in range(n):
        a, b = pts[i], pts[(i + 1) % n]
        mesh.face(facing([a, b, front], (0, 1, 0)), mat, False, m)
        mesh.face(facing([a, b, back], (0, -1, 0)), mat, False, m)
    return mesh


# ---------------------------------------------------------------- snow

def snow_on_top(mesh, threshold=0.55, snow="snow", only=None):
    """Turns the faces that look up (normal z above threshold) to snow; `only`: a set of
    materials that may get snow (default: all)."""
    def pick(pts, mat, n):
        if n.z > threshold and (only is None or mat in only):
            return snow
        return None
    return mesh.recolour(pick)


def snow_slab(mesh, size, center, overhang=0.08, thickness=0.12, mat="snow", m=None,
              droop=0.04):
    """A soft-edged layer of snow on top of a flat box-top: wider at the bottom, rounded by a
    chamfer, so it reads as snow and not as a white board."""
    sx, sy = size[0] / 2 + overhang, size[1] / 2 + overhang
    cx, cy, cz = center
    i = thickness * 0.6
    pts = []
    for x, y in ((-sx, -sy), (sx, -sy), (sx, sy), (-sx, sy)):
        pts.append((cx + x, cy + y, cz - droop))
        pts.append((cx + x * (1 - i / max(sx, 1e-6)), cy + y * (1 - i / max(sy, 1e-6)), cz + thickness))
        pts.append((cx + x * 1.0, cy + y * (1 - i * 0.5 / max(sy, 1e-6)), cz + thickness * 0.6))
        pts.append((cx + x * (1 - i * 0.5 / max(sx, 1e-6)), cy + y * 1.0, cz + thickness * 0.6))
    return hull(mesh, pts, mat, m)


def snow_roof(mesh, width, length, pitch_h, eave_z, ridge_z, overhang, thickness=0.14, m=None,
              mat="snow"):
    """Snow lying on a gable roof (ridge along Y): two slabs following the roof planes."""
    half = width / 2 + overhang
    ly = length / 2 + overhang - 0.05
    for side in (-1, 1):
        # A quad on the roof plane, lifted by the thickness along the roof normal.
        a = Vector((side * (half - 0.05), 0, eave_z + 0.02))
        b = Vector((0, 0, ridge_z + 0.02))
        along = (b - a)
        nrm = Vector((side * along.z, 0, -side * along.x)).normalized()
        if nrm.z < 0:
            nrm = -nrm
        lo0, lo1 = a + Vector((0, -ly, 0)), a + Vector((0, ly, 0))
        hi0, hi1 = b + Vector((0, -ly, 0)), b + Vector((0, ly, 0))
        t = nrm * thickness
        pts = [lo0, lo1, hi0, hi1, lo0 + t * 0.7, lo1 + t * 0.7, hi0 + t, hi1 + t]
        hull(mesh, pts, mat, m)
    return mesh


# ---------------------------------------------------------------- objects and export

def reset():
    """An empty scene: no default cube, camera or light, nothing left from the last model."""
    for coll in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.cameras,
                 bpy.data.lights, bpy.data.images, bpy.data.curves):
        for item in list(coll):
            coll.remove(item)


def node(name, mesh, location=(0, 0, 0), parent=None, data_name=None):
    """A Blender object (a glTF node) showing `mesh`, its materials in first-use order."""
    me = bpy.data.meshes.new(data_name or name)
    mats = []
    for _, mat, _ in mesh.polys:
        if mat not in mats:
            mats.append(mat)
    for mat in mats:
        me.materials.append(material(mat))
    index = {m: i for i, m in enumerate(mats)}
    bm = bmesh.new()
    verts = {}

    def vert(p):
        key = (round(p.x, 5), round(p.y, 5), round(p.z, 5))
        v = verts.get(key)
        if v is None:
            v = verts[key] = bm.verts.new(p)
        return v

    for pts, mat, smooth in mesh.polys:
        vs = [vert(p) for p in pts]
        if len(set(vs)) < 3:
            continue
        # Drop repeated neighbours left by welding.
        clean = [v for i, v in enumerate(vs) if v is not vs[i - 1]]
        if len(clean) < 3:
            continue
        try:
            f = bm.faces.new(clean)
        except ValueError:  # the same face twice (back to back): give it its own vertices
            f = bm.faces.new([bm.verts.new(v.co) for v in clean])
        f.material_index = index[mat]
        f.smooth = smooth
    bm.to_mesh(me)
    bm.free()
    obj = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = location
    if parent is not None:
        obj.parent = parent
    return obj


def instance(name, of, location=(0, 0, 0)):
    """Another node showing the same mesh as `of` (the file keeps the mesh once)."""
    obj = bpy.data.objects.new(name, of.data)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = location
    return obj


def export(name, objects=None):
    """Writes data/models/<name>.glb with the given objects (default: all in the scene)."""
    os.makedirs(OUT, exist_ok=True)
    bpy.ops.object.select_all(action="DESELECT")
    for o in objects or bpy.context.scene.objects:
        o.select_set(True)
    path = os.path.join(OUT, name + ".glb")
    bpy.ops.export_scene.gltf(
        filepath=path, export_format="GLB", use_selection=True, export_apply=True,
        export_yup=True, export_texcoords=False, export_normals=True, export_tangents=False,
        export_colors=False, export_materials="EXPORT", export_cameras=False,
        export_lights=False, export_animations=False, export_skins=False, export_morph=False,
        export_extras=False)
    tris = sum(len(p.vertices) - 2 for o in (objects or bpy.context.scene.objects)
               if o.type == "MESH" for p in o.data.polygons)
    print(f"[models] {name}.glb: {tris} triangles")
    return path


def models_to_build():
    """Names after `--` on Blender's command line limit a script to those models."""
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    return set(argv)


def build(models):
    """Runs each (name, function) whose name was asked for (all by default): reset, build,
    export. A function returns the objects to export (or None for everything)."""
    wanted = models_to_build()
    for name, fn in models:
        if wanted and name not in wanted:
            continue
        reset()
        objs = fn()
        export(name, objs)
