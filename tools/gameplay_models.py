"""What each object of the gameplay scene shows from data/models, and the scenery only the
models show (forests, rocks, fences, signposts); for tools/gen_gameplay.py.
"""

import math
import random

from gameplay_map import EAST, NORTH, ROAD_WIDTH, SOUTH, WEST, YARD, beside, heading, r, road_heading

# What each object shows from data/models (tools/models/README.md has the files, their nodes
# and origins). The shapes stay: they are what shows when a model cannot be read, and the
# colliders keep their boxes.

FIELD_COW_Y = 0.2  # on the cow field model's grass (its box was 1.2 m high)
PINES = ["pine_a", "pine_b", "pine_c", "pine_d"]
HOUSES = ["shed", "house_cabin", "house_blue", "house_yellow"]
ROCKS = ["rock_a", "rock_b", "rock_c"]


def model(name, node=None, covers=False):
    m = {"type": "Model", "model": name}
    if node:
        m["node"] = node
    if covers:
        m["covers_children"] = True
    return m


def end_camera(s, truck):
    """The camera the level's end shows: on the truck, ahead and to its right, looking back at
    it where it stands parked."""
    at, look = (7.5, 4.5, 11.0), (0.0, 1.3, 0.0)
    d = [b - a for a, b in zip(at, look)]
    yaw = math.degrees(math.atan2(d[0], d[2])) % 360.0
    pitch = -math.degrees(math.asin(d[1] / math.sqrt(sum(c * c for c in d))))
    return s.add("end camera", truck, id="endcam", active=False, position=list(at),
                 rotation=[r(pitch), r(yaw), 0],
                 components=[{"type": "Camera", "depth": 10, "field_of_view": 50, "focus": "Truck"}])


def add_models(s, cargo_count):
    """Puts the models on the objects the rest of the generator made (with the levels' cargo
    boxes, `cargo_count` of them)."""
    by_id = {o["name"]: o for o in s.objects}

    def show(oid, name, node=None, covers=False):
        by_id[oid].setdefault("components", []).append(model(name, node, covers))

    for part in ("chassis", "cab", "bed"):
        show(f"truck_{part}", "truck", part)
    for a in range(3):
        for side in "lr":
            show(f"wheel_{a}_{side}", "wheel")
    for li in range(cargo_count):
        show(f"cargo_{li}", f"cargo_{li}")
    for oid, o in by_id.items():
        if oid.startswith("pine_") and oid.count("_") == 1:
            show(oid, PINES[int(oid[5:]) % len(PINES)], covers=True)
        elif oid.startswith("shed_"):
            show(oid, HOUSES[int(oid[5:]) % len(HOUSES)])
        elif oid.startswith("grenparking_"):
            show(oid, "parking_bay")
        elif oid.startswith("zone_") and oid.endswith("_arch"):
            show(oid, "checkpoint_gate")
        elif oid.startswith("field_cow_"):
            show(oid, "cow")
    for boom, sign, officer, officer_done in (("park", "image", "policman", "policman1"),
                                              ("parkrot", "image1", "policmanl5", "man"),
                                              ("parkrot1", "imageproces", "policmanl8", "man1")):
        show(boom + "_arm", "barrier_arm")
        show(boom + "_booth", "booth")
        show(sign, "sign")
        show(officer, "police", covers=True)
        show(officer_done, "worker", covers=True)
    for oid in ("park2", "park3", "park8"):
        show(oid, "pallet_sacks")
    for oid in ("park6", "park9"):
        show(oid, "crate_big")
    show("COW", "cow", covers=True)
    for part in ("door_panel", "door_post_l", "door_post_r", "door_lintel"):
        show(part, "quarry_gate", part)
    for oid in ("Wapoint", "Wapoint1"):
        show(oid, "waypoint", covers=True)
    show("cow_field", "cow_field")
    for part in ("base", "mast", "jib", "hook", "cable"):
        show(f"crane_{part}", "crane", part)


def add_model_scenery(s, snapped, routes):
    """What only the models show: the barrier posts, signposts where the roads meet at the
    yard, forests, rocks, bushes and fences along the roads. No colliders: they stand off
    the road."""
    by_id = {o["name"]: o for o in s.objects}
    for boom in ("park", "parkrot", "parkrot1"):
        pivot = by_id[boom]
        x, _, z = pivot["position"]
        snapped(boom + " post", "Places", x, z, pivot["rotation"][1], 1.2, id=boom + "_post",
                components=[model("barrier_post")])
    for name, road in (("west", WEST), ("east", EAST), ("north", NORTH), ("south", SOUTH)):
        yaw = road_heading(road, 0)
        x, z = beside(road[0], yaw, -(ROAD_WIDTH / 2 + 2.5))
        snapped(f"signpost {name}", "Scenery", x, z, (yaw + 180) % 360, 0.0,
                id=f"signpost_{name}", components=[model("signpost")])

    # Everything near a road or the yard is left clear.
    cell = 16.0
    grid = {}
    for route in routes:
        for p in route:
            grid.setdefault((int(p[0] // cell), int(p[1] // cell)), []).append(p)

    def near_road(x, z, margin):
        reach = int(margin // cell) + 1
        ci, cj = int(x // cell), int(z // cell)
        return any(math.hypot(x - p[0], z - p[1]) < margin
                   for i in range(ci - reach, ci + reach + 1)
                   for j in range(cj - reach, cj + reach + 1) for p in grid.get((i, j), ()))

    def clear(x, z, margin):
        return math.hypot(x - YARD[0], z - YARD[1]) > 60 and not near_road(x, z, margin)

    rng = random.Random(11)
    used = set()
    kinds, instances = [], []

    def scatter(name, x, z, yaw):
        if name not in kinds:
            kinds.append(name)
        instances.extend([kinds.index(name), r(x), r(z), r(yaw % 360), 1])
    for li, route in enumerate(routes):
        for k in range(3, len(route) - 3, 3):
            a, b = route[k], route[k + 1]
            yaw = heading(a, b)
            spot = (int(a[0] // 24), int(a[1] // 24))
            if spot in used:  # roads that levels share are dressed once
                continue
            used.add(spot)
            for side, ring in ((-1, 0), (1, 0), (-1, 1), (1, 1)):
                kind = rng.random()
                d = ROAD_WIDTH / 2 + rng.uniform(15, 34) + ring * 26
                x, z = beside(a, yaw, side * d)
                if not clear(x, z, ROAD_WIDTH / 2 + 8):
                    continue
                if kind < 0.7:  # a stand of pines
                    for _ in range(rng.randint(4, 8)):
                        px, pz = x + rng.uniform(-7, 7), z + rng.uniform(-7, 7)
                        if clear(px, pz, ROAD_WIDTH / 2 + 8):
                            scatter(rng.choice(PINES), px, pz, rng.uniform(0, 360))
                elif kind < 0.8:
                    scatter(rng.choice(ROCKS), x, z, rng.uniform(0, 360))
                elif kind < 0.9:
                    scatter("bush", x, z, rng.uniform(0, 360))
                else:
                    scatter("tree_bare", x, z, rng.uniform(0, 360))
    # A fence in front of each house, along the road.
    for o in list(s.objects):
        if not o["name"].startswith("shed_"):
            continue
        x, _, z = o["position"]
        yaw = o["rotation"][1]
        rad = math.radians(yaw)
        fx, fz = math.sin(rad), math.cos(rad)  # along the road
        # The road is on the side the house's x points away from; the fence stands between.
        for side in (-1, 1):
            cx, cz = x + math.cos(rad) * side * 4.5, z - math.sin(rad) * side * 4.5
            if near_road(cx, cz, ROAD_WIDTH / 2 + 3):
                continue
            if not near_road(cx, cz, 14):
                continue
            for seg in (-1, 0, 1):
                scatter("fence", cx + fx * seg * 4, cz + fz * seg * 4, yaw)
    # One object holds every copy: the engine keeps one object for them, the renderer draws
    # each copy on the ground.
    s.add("Forests and fences", "Scenery", id="scatter", components=[{
        "type": "ModelScatter", "ground": "Terrain", "models": kinds, "instances": instances}])
