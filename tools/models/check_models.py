#!/usr/bin/env python3
"""Prints each model in data/models/: triangles, nodes and bounds (game frame: x right, y up,
z forward, as the loader maps glTF), and fails on what the game's renderer does not take.

    tools/models/check_models.py [FILE.glb ...]

Reads the GLB's JSON chunk with plain Python (no Blender needed). Bounds come from the
accessors' min/max under each node's transform, so they are exact for axis-aligned nodes. For a
file of several nodes each line shows the node's place in the file ("at") and its mesh's bounds
in the node's own frame ("own"): what a scene object showing that node gets.
"""

import json
import math
import struct
import sys
from pathlib import Path

MODELS = Path(__file__).resolve().parent.parent.parent / "data" / "models"
TRIANGLES = 4


def read_glb(path):
    data = path.read_bytes()
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != 0x46546C67 or version != 2 or length != len(data):
        raise ValueError("not a glTF 2 binary")
    size, kind = struct.unpack_from("<II", data, 12)
    if kind != 0x4E4F534A:
        raise ValueError("first chunk is not JSON")
    return json.loads(data[20:20 + size])


def quat_matrix(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def node_matrix(n):
    """3x4 affine matrix of a node (matrix or TRS)."""
    if "matrix" in n:
        m = n["matrix"]
        return [[m[0], m[4], m[8], m[12]], [m[1], m[5], m[9], m[13]], [m[2], m[6], m[10], m[14]]]
    r = quat_matrix(n.get("rotation", [0, 0, 0, 1]))
    s = n.get("scale", [1, 1, 1])
    t = n.get("translation", [0, 0, 0])
    return [[r[i][0] * s[0], r[i][1] * s[1], r[i][2] * s[2], t[i]] for i in range(3)]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) + (a[i][3] if j == 3 else 0)
             for j in range(4)] for i in range(3)]


def apply(m, p):
    return [m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3] for i in range(3)]


def check(path):
    g = read_glb(path)
    problems = []
    for key in ("animations", "cameras", "skins"):
        if g.get(key):
            problems.append(f"has {key}")
    for ext in g.get("extensionsRequired", []):
        problems.append(f"requires {ext}")
    for img in g.get("images", []):
        problems.append("has an image" if "bufferView" in img else "links an outside image")
    nodes = g.get("nodes", [])
    meshes = g.get("meshes", [])
    acc = g.get("accessors", [])
    lo, hi = [math.inf] * 3, [-math.inf] * 3
    rows = []
    total = 0

    def visit(i, parent):
        nonlocal total
        n = nodes[i]
        m = mul(parent, node_matrix(n))
        tris = 0
        if "mesh" in n:
            nlo, nhi = [math.inf] * 3, [-math.inf] * 3  # the mesh in the node's own frame
            for prim in meshes[n["mesh"]]["primitives"]:
                if prim.get("mode", TRIANGLES) != TRIANGLES:
                    problems.append(f"node {n.get('name')}: primitive mode {prim.get('mode')}")
                if "POSITION" not in prim["attributes"] or "NORMAL" not in prim["attributes"]:
                    problems.append(f"node {n.get('name')}: no positions or normals")
                count = acc[prim["indices"]]["count"] if "indices" in prim else \
                    acc[prim["attributes"]["POSITION"]]["count"]
                tris += count // 3
                pa = acc[prim["attributes"]["POSITION"]]
                for k in range(3):
                    nlo[k], nhi[k] = min(nlo[k], pa["min"][k]), max(nhi[k], pa["max"][k])
                for corner in range(8):
                    p = [pa["max"][k] if corner >> k & 1 else pa["min"][k] for k in range(3)]
                    w = apply(m, p)
                    for k in range(3):
                        lo[k], hi[k] = min(lo[k], w[k]), max(hi[k], w[k])
            # glTF is right-handed; the game takes z the other way round.
            t = n.get("translation", [0, 0, 0])
            rows.append((n.get("name", f"#{i}"), tris, (t[0], t[1], -t[2]),
                         (nlo[0], nlo[1], -nhi[2]), (nhi[0], nhi[1], -nlo[2])))
        total += tris
        for c in n.get("children", []):
            visit(c, m)

    ident = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0]]
    for scene in g.get("scenes", []):
        for i in scene.get("nodes", []):
            visit(i, ident)
    for mat in g.get("materials", []):
        pbr = mat.get("pbrMetallicRoughness", {})
        if "baseColorTexture" in pbr or "normalTexture" in mat:
            problems.append(f"material {mat.get('name')} uses a texture")
    return total, rows, (lo, hi), len(g.get("materials", [])), problems


def fmt(v):
    return "(" + ", ".join(f"{c:6.2f}" for c in v) + ")"


def main():
    files = [Path(a) for a in sys.argv[1:]] or sorted(MODELS.glob("*.glb"))
    failed = 0
    grand = 0
    size = 0
    for path in files:
        try:
            total, rows, (lo, hi), mats, problems = check(path)
        except (ValueError, KeyError, json.JSONDecodeError) as e:
            print(f"{path.name}: broken: {e}")
            failed += 1
            continue
        grand += total
        size += path.stat().st_size
        # Bounds in the game's frame: z flips.
        glo, ghi = (lo[0], lo[1], -hi[2]), (hi[0], hi[1], -lo[2])
        ext = [ghi[k] - glo[k] for k in range(3)]
        print(f"{path.name}: {total} triangles, {mats} materials, {path.stat().st_size // 1024} KiB, "
              f"size {ext[0]:.2f} x {ext[1]:.2f} x {ext[2]:.2f}, bounds {fmt(glo)} .. {fmt(ghi)}")
        if len(rows) > 1:
            for name, tris, t, nlo, nhi in rows:
                print(f"    {name:14s} {tris:6d} tris  at {fmt(t)}  own {fmt(nlo)} .. {fmt(nhi)}")
        else:
            print(f"    node: {rows[0][0] if rows else '(none)'}")
        for p in problems:
            print(f"    PROBLEM: {p}")
        failed += bool(problems) or total == 0
    print(f"{len(files)} files, {grand} triangles, {size / 1024:.0f} KiB")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
