#!/usr/bin/env python3
"""Writes data/scenes/GamePlaySnow.json, the one gameplay scene that all ten levels share.

The scene is made here rather than by hand: the routes are a few control points each, and the
road network, start poses, cameras, truck and panels follow from them. Run it after changing
anything below; `--check` (used by the tests) fails when the committed scene is out of date.

    tools/gen_gameplay.py            # rewrite the scene
    tools/gen_gameplay.py --check    # compare only
"""

import argparse
import json
import math
import sys
from pathlib import Path

SCENE = Path(__file__).resolve().parent.parent / "data" / "scenes" / "GamePlaySnow.json"

TERRAIN_SIZE = 2048.0
ROAD_WIDTH = 10.0
SPACING = 8.0  # metres between route waypoints

# Each level's route, control points (x, z) from the start pose to the finish. They grow
# longer and more winding with the level.
ROUTES = [
    # 1: a gentle run out of the depot
    [(-620, -520), (-560, -440), (-520, -330), (-470, -230), (-380, -170)],
    # 2: two bends along the frozen lake
    [(-260, -640), (-180, -600), (-90, -610), (0, -560), (40, -470), (120, -420), (210, -440)],
    # 3: up the valley to the quarry
    [(380, -700), (420, -610), (400, -520), (450, -430), (540, -390), (590, -300), (570, -200),
     (620, -110)],
    # 4: through the village
    [(-780, -120), (-700, -60), (-640, 20), (-560, 40), (-480, 110), (-470, 210), (-390, 260),
     (-300, 240), (-230, 300)],
    # 5: the long straight and the farm
    [(-120, -120), (-40, -60), (60, -40), (170, -60), (280, -20), (360, 60), (420, 160),
     (520, 190), (620, 170)],
    # 6: forest switchbacks
    [(760, -560), (820, -470), (780, -380), (700, -330), (720, -240), (800, -190), (810, -90),
     (740, -20), (760, 80), (840, 130)],
    # 7: the ridge road
    [(-820, 280), (-760, 360), (-660, 400), (-580, 480), (-600, 580), (-520, 650), (-420, 640),
     (-340, 700), (-240, 690), (-160, 760)],
    # 8: down to the harbour
    [(-60, 240), (20, 300), (0, 400), (80, 470), (180, 460), (240, 540), (200, 640), (280, 720),
     (380, 700), (460, 760), (560, 740)],
    # 9: the mountain pass
    [(640, 320), (700, 400), (660, 490), (720, 560), (820, 580), (860, 680), (780, 760),
     (680, 740), (600, 820), (660, 900), (780, 880), (860, 930)],
    # 10: the long haul across the map
    [(-900, -860), (-780, -800), (-660, -840), (-540, -780), (-420, -820), (-300, -760),
     (-180, -800), (-60, -740), (60, -780), (180, -720), (300, -760), (420, -820), (560, -800),
     (680, -860), (820, -830), (900, -760)],
]

OBJECTIVES = [
    "Take the loaded truck out of the depot to the yard.",
    "Follow the lake road and park at the fish market.",
    "Climb the valley road to the quarry gate.",
    "Drive through the village to the timber yard.",
    "Cross the plain and deliver to the farm.",
    "Work the truck down the forest switchbacks.",
    "Hold the ridge road to the radio station.",
    "Bring the cargo down to the harbour.",
    "Cross the mountain pass before dark.",
    "The long haul: take the load across the whole map.",
]

LEVELS_WITH_INTRO = [0, 2, 3, 4, 6, 8]
CARGO = [  # (size, colour) of each level's load on the truck bed
    ((2.2, 1.2, 4.5), "#8d6e63"), ((2.2, 1.4, 4.0), "#c9a227"), ((2.0, 1.0, 4.8), "#78909c"),
    ((2.2, 1.6, 3.6), "#a1887f"), ((2.1, 1.2, 4.2), "#7cb342"), ((2.2, 1.0, 4.8), "#6d4c41"),
    ((2.0, 1.5, 4.0), "#546e7a"), ((2.2, 1.3, 4.4), "#1e88e5"), ((2.1, 1.4, 4.6), "#d84315"),
    ((2.2, 1.6, 4.8), "#5e35b1"),
]


# ---------------------------------------------------------------- geometry

def catmull_rom(points, spacing):
    """Points every `spacing` metres along a smooth curve through the control points."""
    pts = [points[0]] + list(points) + [points[-1]]
    dense = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        seg = math.dist(p1, p2)
        n = max(2, int(seg / 2))
        for k in range(n):
            t = k / n
            t2, t3 = t * t, t * t * t
            dense.append(tuple(
                0.5 * (2 * p1[a] + (-p0[a] + p2[a]) * t + (2 * p0[a] - 5 * p1[a] + 4 * p2[a] - p3[a]) * t2
                       + (-p0[a] + 3 * p1[a] - 3 * p2[a] + p3[a]) * t3) for a in range(2)))
    dense.append(points[-1])
    out = [dense[0]]
    run = 0.0
    for a, b in zip(dense, dense[1:]):
        run += math.dist(a, b)
        if run >= spacing:
            out.append(b)
            run = 0.0
    if math.dist(out[-1], dense[-1]) > spacing * 0.3:
        out.append(dense[-1])
    else:
        out[-1] = dense[-1]
    return out


def heading(a, b):
    """Yaw in degrees that turns +Z towards b from a."""
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])) % 360.0


def r(v, digits=2):
    return round(v, digits)


def route_length(points):
    return sum(math.dist(a, b) for a, b in zip(points, points[1:]))


# ---------------------------------------------------------------- scene building

class Scene:
    def __init__(self):
        self.objects = []
        self.ids = set()

    def add(self, name, parent=None, id=None, **fields):
        # Objects that scripts and references name go by their id, so that a path or a name
        # in a scenario needs no quoting; `name` only labels the rest.
        oid = id or name
        assert oid not in self.ids, oid
        self.ids.add(oid)
        o = {"name": oid}
        if parent:
            o["parent"] = parent
        for k, v in fields.items():
            if v is not None:
                o[k] = v
        self.objects.append(o)
        return oid


def full_rect():
    return {"anchor_min": [0, 0], "anchor_max": [1, 1], "offset_min": [0, 0], "offset_max": [0, 0]}


def rect(ax, ay, w, h, dx=0, dy=0):
    return {"anchor": [ax, ay], "offset_min": [dx - w / 2, dy - h / 2], "offset_max": [dx + w / 2, dy + h / 2]}


def button(scene, name, parent, rect_, label, on_click, color="#2a9d8f", id=None, active=None):
    oid = scene.add(name, parent, id=id, rect=rect_, active=active,
                    components=[{"type": "Image", "color": color},
                                {"type": "Button", "on_click": on_click}])
    scene.add(name + " label", oid, id=oid + "_label", rect=full_rect(),
              components=[{"type": "Text", "text": label, "font_size": 40, "color": "#ffffff"}])
    return oid


def text(scene, name, parent, rect_, value, size=40, color="#ffffff", id=None):
    return scene.add(name, parent, id=id, rect=rect_,
                     components=[{"type": "Text", "text": value, "font_size": size, "color": color}])


def panel(scene, name, parent, rect_, color, active=False, id=None, extra=()):
    return scene.add(name, parent, id=id, rect=rect_, active=active,
                     components=[{"type": "Image", "color": color}, *extra])


def call(op, arg=None):
    b = {"call": "gammanger7." + op, "on": "LevelManager"}
    if arg is not None:
        b["arg"] = arg
    return b


def build():
    s = Scene()
    routes = [catmull_rom(pts, SPACING) for pts in ROUTES]

    # --- the world
    s.add("Sun", position=[0, 200, 0], rotation=[50, 30, 0])
    s.add("Terrain", id="Terrain", components=[{
        "type": "Terrain", "size": TERRAIN_SIZE, "resolution": 513, "height": 35, "seed": 7,
        "flatten": [{"width": ROAD_WIDTH, "shoulder": 14,
                     "points": [r(c, 1) for p in route for c in p]} for route in routes]}])

    def snapped(name, parent, x, z, yaw=0.0, offset=0.0, id=None, **fields):
        comps = fields.pop("components", [])
        return s.add(name, parent, id=id, position=[r(x), 0, r(z)], rotation=[0, r(yaw), 0],
                     components=[{"type": "GroundSnap", "terrain": "Terrain", "offset": offset}] + comps,
                     **fields)

    # Scenery along the roads: snow banks, pine trees and a few sheds, each off the road.
    s.add("Scenery")
    count = 0
    for li, route in enumerate(routes):
        for k in range(6, len(route) - 6, 9):
            a, b = route[k], route[k + 1]
            yaw = heading(a, b)
            nx, nz = math.cos(math.radians(yaw)), -math.sin(math.radians(yaw))
            side = 1 if (k // 9 + li) % 2 else -1
            d = ROAD_WIDTH / 2 + 9
            x, z = a[0] + nx * d * side, a[1] + nz * d * side
            tid = snapped("pine", "Scenery", x, z, id=f"pine_{count}")
            s.add("trunk", tid, id=f"pine_{count}_trunk", position=[0, 1.5, 0],
                  shape={"kind": "cylinder", "size": [0.6, 3, 0.6], "color": "#5d4037"})
            s.add("crown", tid, id=f"pine_{count}_crown", position=[0, 5, 0],
                  shape={"kind": "cylinder", "size": [3.4, 5, 3.4], "color": "#1b5e20"})
            if k % 27 == 6:
                hx, hz = a[0] - nx * (d + 6) * side, a[1] - nz * (d + 6) * side
                snapped("shed", "Scenery", hx, hz, yaw, 2.0, id=f"shed_{count}",
                        shape={"kind": "box", "size": [6, 4, 8], "color": "#8d4b3b"},
                        components=[{"type": "BoxCollider", "size": [6, 4, 8]}])
            count += 1

    # --- the levels: one root each, inactive until the level manager picks it
    s.add("Levels")
    level_ids, start_ids = [], []
    for li, route in enumerate(routes):
        root = s.add(f"Level {li + 1}", "Levels", id=f"level_{li}", active=False)
        level_ids.append(root)
        a, b = route[0], route[1]
        start_ids.append(snapped("start", root, a[0], a[1], heading(a, b), 1.2, id=f"start_{li}"))
        end = route[-1]
        snapped("parking", root, end[0], end[1], heading(route[-2], end), 0.05,
                id=f"grenparking_{li}", shape={"kind": "box", "size": [6, 0.1, 12], "color": "#43a047"})
        route_root = s.add("route", root, id=f"route_{li}")
        for k, p in enumerate(route):
            s.add(f"wp{k}", route_root, id=f"route_{li}_wp{k}", position=[r(p[0]), 0, r(p[1])])

    # Intro cameras look at the start from the side and pan slowly.
    cam_ids = []
    for li in range(10):
        if li not in LEVELS_WITH_INTRO:
            cam_ids.append(None)
            continue
        a, b = routes[li][0], routes[li][1]
        yaw = heading(a, b)
        side = math.radians(yaw + 70)
        x, z = a[0] + math.sin(side) * 28, a[1] + math.cos(side) * 28
        cam = snapped(f"intro camera {li + 1}", "Levels", x, z, (yaw + 250) % 360, 9.0,
                      id=f"levelcam_{li}", active=False,
                      components=[{"type": "Camera", "depth": 5, "field_of_view": 55},
                                  {"type": "camrotan", "speed": 1.5}])
        cam_ids.append(cam)

    # The crane of the first level's depot swings the cargo over during its intro.
    a, b = routes[0][0], routes[0][1]
    yaw = heading(a, b)
    cx, cz = a[0] + math.cos(math.radians(yaw)) * 14, a[1] - math.sin(math.radians(yaw)) * 14
    crane = snapped("crane", "Levels", cx, cz, yaw, 0.0, id="crane", components=[
        {"type": "Animation", "enabled": False, "clip": {"length": 8, "loop": False, "tracks": [
            {"target": "crane_mast/crane_jib", "property": "rotation",
             "keys": [[0, [0, 0, 0]], [8, [0, -90, 0]]]},
            {"target": "crane_mast/crane_jib/crane_hook", "property": "position",
             "keys": [[0, [0, -4, 10]], [4, [0, -9, 10]], [8, [0, -4, 10]]]}]}}])
    s.add("base", crane, id="crane_base", position=[0, 0.5, 0],
          shape={"kind": "box", "size": [4, 1, 4], "color": "#fbc02d"},
          components=[{"type": "BoxCollider", "size": [4, 1, 4]}])
    mast = s.add("mast", crane, id="crane_mast", position=[0, 8, 0],
                 shape={"kind": "box", "size": [1, 14, 1], "color": "#fbc02d"})
    jib = s.add("jib", mast, id="crane_jib", position=[0, 7, 0],
                shape={"kind": "box", "size": [1, 1, 18], "color": "#f9a825"})
    s.add("hook", jib, id="crane_hook", position=[0, -4, 10],
          shape={"kind": "box", "size": [2, 1, 3], "color": "#8d6e63"})

    end_cam = s.add("end camera", None, id="endcam", active=False, position=[0, 0, 0],
                    components=[{"type": "Camera", "depth": 10, "field_of_view": 50}])

    # --- the truck
    first = routes[0]
    truck = s.add("Truck", id="Truck", tag="Player",
                  position=[r(first[0][0]), 3, r(first[0][1])],
                  rotation=[0, r(heading(first[0], first[1])), 0],
                  components=[
                      {"type": "Rigidbody", "mass": 12000, "drag": 0.01, "angular_drag": 0.3,
                       "center_of_mass": [0, -0.4, 0.2]},
                      {"type": "CarController", "input_gate": "gameplybtn",
                       "engine_sound": "engine_sound", "axles": [2.9, -1.3, -2.7],
                       "track_width": 2.2, "steered_axles": [0], "driven_axles": [1, 2],
                       "gear_ratios": [6.2, 3.8, 2.4, 1.6, 1.1, 0.85],
                       "wheels": [f"wheel_{a}_{side}" for a in range(3) for side in "lr"]}])
    s.add("chassis", truck, id="truck_chassis", position=[0, 0.4, 0],
          shape={"kind": "box", "size": [2.4, 0.8, 8.4], "color": "#37474f"},
          components=[{"type": "BoxCollider", "size": [2.4, 0.8, 8.4]}])
    s.add("cab", truck, id="truck_cab", position=[0, 1.8, 3.0],
          shape={"kind": "box", "size": [2.5, 2.2, 2.2], "color": "#c62828"},
          components=[{"type": "BoxCollider", "size": [2.5, 2.2, 2.2]}])
    s.add("bed", truck, id="truck_bed", position=[0, 1.0, -1.2],
          shape={"kind": "box", "size": [2.5, 0.4, 5.6], "color": "#455a64"})
    for a, z in enumerate([2.9, -1.3, -2.7]):
        for side, x in (("l", -1.1), ("r", 1.1)):
            s.add(f"wheel {a + 1}{side}", truck, id=f"wheel_{a}_{side}", position=[x, -0.3, z],
                  rotation=[0, 0, 90], shape={"kind": "cylinder", "size": [1.1, 0.5, 1.1], "color": "#212121"})
    s.add("engine sound", truck, id="engine_sound",
          components=[{"type": "AudioSource", "clip": "engine", "loop": True,
                       "play_on_enable": True, "volume": 0.6}])
    cargo_ids = []
    for li, (size, color) in enumerate(CARGO):
        cargo_ids.append(s.add(f"cargo {li + 1}", truck, id=f"cargo_{li}", active=False,
                               position=[0, r(1.2 + size[1] / 2), -1.2],
                               shape={"kind": "box", "size": list(size), "color": color}))
    s.add("truck camera", None, id="truck_camera", position=[0, 6, -12],
          components=[{"type": "Camera", "depth": 0, "field_of_view": 60},
                      {"type": "ChaseCamera", "target": "Truck", "distance": 13, "height": 5}])
    s.add("level music", None, id="bgmusic",
          components=[{"type": "AudioSource", "clip": "level_music", "loop": True,
                       "play_on_enable": True, "volume": 0.5}])

    # --- the screen
    canvas = s.add("Canvas", rect=full_rect())
    hud = s.add("hud", canvas, id="hud", rect=full_rect())
    text(s, "level label", hud, rect(0.5, 0.05, 520, 70), "Level :", 48, id="level_label")
    button(s, "pause", hud, rect(0.95, 0.07, 110, 110), "II", [call("pause")], "#264653",
           id="pause_button")
    button(s, "belt on", hud, rect(0.06, 0.35, 160, 90), "BELT ON", [call("setbelon")], "#457b9d",
           id="belt_on_button")
    button(s, "belt off", hud, rect(0.06, 0.45, 160, 90), "BELT OFF", [call("setbelof")], "#457b9d",
           id="belt_off_button")
    button(s, "steer", hud, rect(0.94, 0.35, 160, 90), "WHEEL", [call("Steer")], "#6d597a",
           id="steer_button")
    button(s, "buttons", hud, rect(0.94, 0.45, 160, 90), "ARROWS", [call("Btns")], "#6d597a",
           id="btns_button")
    s.add("seat belt", hud, id="belt", rect=rect(0.06, 0.25, 120, 120),
          components=[{"type": "Image", "color": "#f4a261"},
                      {"type": "Animation", "clip": {"length": 1.2, "loop": True, "tracks": [
                          {"target": "", "property": "scale",
                           "keys": [[0, [1, 1, 1]], [0.6, [1.15, 1.15, 1]], [1.2, [1, 1, 1]]]}]}}])
    panel(s, "belt fastened", hud, rect(0.5, 0.3, 420, 90), "#2a9d8fcc", id="beltclose")
    text(s, "fastened", "beltclose", full_rect(), "Seat belt fastened", 36, id="beltclose_text")
    panel(s, "belt open", hud, rect(0.5, 0.3, 420, 90), "#e76f51cc", id="beltopn")
    text(s, "open", "beltopn", full_rect(), "Seat belt open", 36, id="beltopn_text")

    controls = s.add("gameplay buttons", canvas, id="gameplybtn", active=False,
                     rect={"anchor_min": [0, 0.6], "anchor_max": [1, 1], "offset_min": [0, 0],
                           "offset_max": [0, 0]})
    s.add("steering wheel", controls, id="control_wheel", rect=rect(0.13, 0.55, 300, 300),
          components=[{"type": "Image", "color": "#ffffff55", "raycast_target": False}])
    s.add("brake pedal", controls, id="control_brake", rect=rect(0.78, 0.6, 150, 220),
          components=[{"type": "Image", "color": "#e6394688", "raycast_target": False}])
    s.add("gas pedal", controls, id="control_gas", rect=rect(0.9, 0.6, 150, 260),
          components=[{"type": "Image", "color": "#2a9d8f88", "raycast_target": False}])

    button(s, "start", canvas, rect(0.5, 0.8, 360, 130), "START",
           [{"deactivate": "startbtn"}, {"activate": "gameplybtn"}], "#e76f51", id="startbtn",
           active=False)

    msg = panel(s, "message panel", canvas, rect(0.5, 0.18, 900, 130), "#1d3557dd", id="bpnl")
    text(s, "message", msg, full_rect(), "The crane loads your truck...", 40, id="bpnltext")

    obj = panel(s, "objective panel", canvas, rect(0.5, 0.5, 1100, 620), "#1d3557ee", id="objectpnl")
    text(s, "objective title", obj, rect(0.5, 0.12, 900, 80), "OBJECTIVE", 60, "#f1faee", id="objective_title")
    text(s, "objective", obj, rect(0.5, 0.35, 1000, 150), "", 42, id="lvltext")
    text(s, "objective 2", obj, rect(0.5, 0.55, 1000, 70), "", 34, "#a8dadc", id="lvltext1")
    text(s, "objective 3", obj, rect(0.5, 0.68, 1000, 70), "", 34, "#a8dadc", id="lvltext2")
    button(s, "ok", obj, rect(0.5, 0.87, 260, 100), "OK", [call("ok")], "#2a9d8f", id="ok_button")

    pause = panel(s, "pause panel", canvas, full_rect(), "#000000aa", id="pasuepnl")
    text(s, "paused", pause, rect(0.5, 0.25, 600, 100), "PAUSED", 80, id="paused_title")
    button(s, "resume", pause, rect(0.5, 0.45, 380, 110), "RESUME", [call("resume")], id="resume_button")
    button(s, "restart", pause, rect(0.5, 0.58, 380, 110), "RESTART", [call("restart")], "#e9c46a",
           id="pause_restart_button")
    button(s, "home", pause, rect(0.5, 0.71, 380, 110), "HOME", [call("Home")], "#e76f51",
           id="pause_home_button")

    # The level counts as completed when this panel shows (LevelLock writes its key then).
    done = panel(s, "completion panel", canvas, rect(0.5, 0.4, 1000, 420), "#2a9d8fee", id="completpnl",
                 active=False, extra=[{"type": "LevelLock"}])
    text(s, "complete", done, rect(0.5, 0.3, 900, 110), "LEVEL COMPLETE", 80, id="complete_title")
    text(s, "reward", done, rect(0.5, 0.65, 900, 80), "+300 coins", 50, "#ffd166", id="complete_reward")

    buttons = s.add("button panel", canvas, id="btnpanl", active=False,
                    rect=rect(0.5, 0.8, 1200, 140))
    button(s, "next", buttons, rect(0.83, 0.5, 360, 120), "NEXT", [call("next")], id="next_button")
    button(s, "restart", buttons, rect(0.5, 0.5, 360, 120), "RESTART", [call("restart")], "#e9c46a",
           id="end_restart_button")
    button(s, "home", buttons, rect(0.17, 0.5, 360, 120), "HOME", [call("Home")], "#e76f51",
           id="end_home_button")

    # --- the level manager
    s.add("LevelManager", components=[{
        "type": "gammanger7",
        "Levels": level_ids, "startpostion": start_ids, "levelcam": cam_ids, "cargogoods": cargo_ids,
        "Truck": "Truck", "startbtn": "startbtn", "objectpnl": "objectpnl", "crane": crane,
        "bpnl": "bpnl", "gameplybtn": "gameplybtn", "endcam": end_cam, "completpnl": "completpnl",
        "pasuepnl": "pasuepnl", "beltclose": "beltclose", "beltopn": "beltopn", "belt": "belt",
        "Levelno": "level_label", "lvltext": "lvltext", "lvltext1": "lvltext1",
        "bpnltext": "bpnltext", "lvltext2": "lvltext2",
        "lvlmsg1": "Keep to the road and mind the ice.",
        "lvlmsg2": "Stop at the police barriers until they open.",
        "pnlmsg": "Cargo on board. Drive safe!",
        "lvlmsg": OBJECTIVES}])
    return s, routes


def render(s):
    lines = ['{"scene": "GamePlaySnow",', ' "objects": [']
    for i, o in enumerate(s.objects):
        sep = "," if i + 1 < len(s.objects) else ""
        lines.append("  " + json.dumps(o, separators=(", ", ": ")) + sep)
    lines.append(" ]}")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="fail if the committed scene differs")
    ap.add_argument("--out", type=Path, default=SCENE)
    ap.add_argument("--stats", action="store_true", help="print the route lengths")
    args = ap.parse_args()
    s, routes = build()
    text_ = render(s)
    if args.stats:
        total = 0.0
        for i, route in enumerate(routes):
            n = route_length(route)
            total += n
            print(f"level {i + 1}: {n:7.0f} m, {len(route)} waypoints")
        print(f"all levels: {total:.0f} m, {len(s.objects)} objects")
    if args.check:
        current = args.out.read_text() if args.out.exists() else ""
        if current != text_:
            print(f"{args.out.name} is out of date: run tools/gen_gameplay.py", file=sys.stderr)
            return 1
        return 0
    args.out.write_text(text_)
    return 0


if __name__ == "__main__":
    sys.exit(main())
