"""Renders the models into one contact sheet PNG, to look at them after a change.

    blender -b --factory-startup -P tools/models/preview.py -- OUT.png [FILE.glb ...] [--size N]
        [--view front|back|side|top] [--workbench] [--cargo cargo_N|none]

Each model is imported from its .glb (so the sheet shows what the game gets), framed from
the front right and above on a snowy ground under a pale sky, and labelled with its name and
triangle count. truck.glb is shown with its six wheels and a load (--cargo) where the scene
puts them. The sheet is not part of the repository.
"""

import math
import os
import sys

import bpy
import numpy as np
from mathutils import Vector

# Blender 3.4's glTF importer still says np.bool, which Debian's newer numpy no longer has.
if "bool" not in np.__dict__:
    np.bool = bool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lowpoly as lp  # noqa: E402


def args():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    out, files, size, view, engine = "preview.png", [], 360, "front", "BLENDER_EEVEE"
    cargo = "cargo_0"
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--size":
            size = int(argv[i + 1])
            i += 1
        elif a == "--view":
            view = argv[i + 1]
            i += 1
        elif a == "--cargo":
            cargo = argv[i + 1] if argv[i + 1] != "none" else None
            i += 1
        elif a == "--workbench":
            engine = "BLENDER_WORKBENCH"
        elif a.endswith(".png"):
            out = a
        else:
            files.append(a)
        i += 1
    if not files:
        files = sorted(os.path.join(lp.OUT, f) for f in os.listdir(lp.OUT) if f.endswith(".glb"))
    return out, files, size, view, engine, cargo


def setup_world(engine, size):
    sc = bpy.context.scene
    sc.render.engine = engine
    sc.render.resolution_x = sc.render.resolution_y = size
    sc.render.film_transparent = False
    sc.view_settings.view_transform = "Standard"
    if engine == "BLENDER_EEVEE":
        sc.eevee.taa_render_samples = 16
        sc.eevee.use_soft_shadows = True
        sc.eevee.shadow_cascade_size = "2048"
        sc.eevee.use_gtao = True
    else:
        sc.display.shading.light = "STUDIO"
        sc.display.shading.color_type = "MATERIAL"
        sc.display.shading.show_shadows = True
    world = bpy.data.worlds.new("sky")
    world.use_nodes = True
    bg = world.node_tree.nodes["Background"]
    bg.inputs["Color"].default_value = (0.55, 0.68, 0.85, 1)
    bg.inputs["Strength"].default_value = 0.9
    sc.world = world
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.data.energy = 3.2
    sun.data.angle = math.radians(3)
    sun.rotation_euler = (math.radians(50), math.radians(10), math.radians(35))
    sc.collection.objects.link(sun)
    cam = bpy.data.objects.new("cam", bpy.data.cameras.new("cam"))
    cam.data.lens = 50
    sc.collection.objects.link(cam)
    sc.camera = cam
    sc.render.use_stamp = True
    sc.render.use_stamp_note = True
    for f in ("date", "time", "render_time", "frame", "scene", "camera", "lens", "filename",
              "marker", "sequencer_strip", "memory", "hostname", "frame_range"):
        setattr(sc.render, "use_stamp_" + f, False)
    sc.render.stamp_font_size = max(10, size // 26)
    return cam


def frame(cam, lo, hi, view):
    c = (lo + hi) / 2
    radius = max((hi - lo).length / 2, 0.3)
    d = {"front": Vector((0.75, 1.0, 0.4)), "back": Vector((-0.75, -1.0, 0.4)),
         "side": Vector((1.0, 0.15, 0.25)), "top": Vector((0.05, 0.3, 1.0))}[view].normalized()
    dist = radius / math.sin(cam.data.angle / 2) * 1.05
    cam.location = c + d * dist
    cam.rotation_euler = (-d).to_track_quat("-Z", "Y").to_euler()
    cam.data.clip_start = dist * 0.02
    cam.data.clip_end = dist * 10


def load(path):
    sc = bpy.context.scene
    before = set(sc.objects)
    bpy.ops.import_scene.gltf(filepath=path)
    return [o for o in sc.objects if o not in before]


def mount_truck(cargo):
    """The truck as the scene puts it together: six wheels (turned like the scene's wheel
    objects) and a load on the bed."""
    new = []
    for y in (2.9, -1.3, -2.7):
        for x in (-1.1, 1.1):
            for o in load(os.path.join(lp.OUT, "wheel.glb")):
                o.location = (x, y, -0.3)
                o.rotation_mode = "XYZ"
                o.rotation_euler = (0, math.radians(90), 0)
                new.append(o)
    if cargo:
        objs = load(os.path.join(lp.OUT, cargo + ".glb"))
        bpy.context.view_layer.update()
        low = min((o.matrix_world @ Vector(c)).z for o in objs if o.type == "MESH" for c in o.bound_box)
        for o in objs:
            o.location = (0, -1.2, 1.2 - low)
        new += objs
    return new


def tile(path, cam, size, view, tmp, cargo=None):
    sc = bpy.context.scene
    new = load(path)
    if os.path.basename(path) == "truck.glb":
        new += mount_truck(cargo)
    bpy.context.view_layer.update()
    lo = Vector((math.inf,) * 3)
    hi = Vector((-math.inf,) * 3)
    tris = 0
    for o in new:
        if o.type != "MESH":
            continue
        tris += sum(len(p.vertices) - 2 for p in o.data.polygons)
        for corner in o.bound_box:
            w = o.matrix_world @ Vector(corner)
            lo = Vector(map(min, lo, w))
            hi = Vector(map(max, hi, w))
    g = lp.Mesh()
    big = max((hi - lo).length * 4, 10)
    # Things that stand on their origin bury their feet: the ground goes there.
    ground = 0.0 if -0.45 < lo.z < 0.0 else lo.z
    if hi.z - lo.z < 0.1:  # a marking: the ground is just under it
        ground = lo.z - 0.02
    lp.box(g, (big, big, 0.02), (0, 0, ground - 0.011), "preview_ground")
    me = lp.node("ground", g)
    frame(cam, lo, hi, view)
    name = os.path.splitext(os.path.basename(path))[0]
    sc.render.stamp_note_text = f"{name}  {tris} tris  {hi.x - lo.x:.1f}x{hi.z - lo.z:.1f}x{hi.y - lo.y:.1f} m"
    out = os.path.join(tmp, name + ".png")
    sc.render.filepath = out
    bpy.ops.render.render(write_still=True)
    for o in new + [me]:
        bpy.data.objects.remove(o)
    return out


def sheet(tiles, out, size):
    cols = min(len(tiles), 5)
    rows = (len(tiles) + cols - 1) // cols
    canvas = np.ones((rows * size, cols * size, 4), dtype=np.float32)
    for i, path in enumerate(tiles):
        img = bpy.data.images.load(path)
        px = np.array(img.pixels[:], dtype=np.float32).reshape(size, size, 4)
        r, c = divmod(i, cols)
        # Image rows run bottom-up in Blender.
        canvas[(rows - 1 - r) * size:(rows - r) * size, c * size:(c + 1) * size] = px
        bpy.data.images.remove(img)
    img = bpy.data.images.new("sheet", cols * size, rows * size, alpha=True)
    img.pixels = canvas.ravel()
    img.filepath_raw = out
    img.file_format = "PNG"
    img.save()


def main():
    lp.add_colour("preview_ground", "#b8c8d8", 0, 0.9)
    out, files, size, view, engine, cargo = args()
    lp.reset()
    cam = setup_world(engine, size)
    tmp = os.path.splitext(os.path.abspath(out))[0] + "_tiles"
    os.makedirs(tmp, exist_ok=True)
    tiles = [tile(f, cam, size, view, tmp, cargo) for f in files]
    sheet(tiles, os.path.abspath(out), size)
    print(f"[models] preview of {len(tiles)} models: {out}")


main()
