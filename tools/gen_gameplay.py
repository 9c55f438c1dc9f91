#!/usr/bin/env python3
"""Writes data/scenes/GamePlaySnow.json, the one gameplay scene that all ten levels share.

The scene is made here rather than by hand: the routes are a few control points each, and the
road network, start poses, cameras, truck and panels follow from them (the map:
gameplay_map.py; the models: gameplay_models.py; the desktop's screen: gameplay_desktop.py).
Run it after changing anything below or in those; `--check` (used by the tests) fails when the
committed scene is out of date.

    tools/gen_gameplay.py            # rewrite the scene
    tools/gen_gameplay.py --check    # compare only
"""

import argparse
import math
import sys
from pathlib import Path

from scenegen import SCENES, Scene, button, call_on, full_rect, panel, rect, render, text, write_or_check
from gameplay_desktop import desktop_screen
from gameplay_map import EAST, NORTH, POSTS, ROAD_WIDTH, ROUTES, SOUTH, SPACING, TERRAIN_SIZE, WEST
from gameplay_map import YARD, ZONE_LEAD, ZONES, beside, catmull_rom, heading, index_at, nearest
from gameplay_map import pose, r, road_heading, route_length
from gameplay_models import FIELD_COW_Y, add_model_scenery, add_models, end_camera, model
import scene_records

SCENE = SCENES / "GamePlaySnow.json"

OBJECTIVES = [
    "Take the loaded truck out of the depot to the yard.",
    "Pass the west police post, load at the yard and deliver down the south road.",
    "Climb the valley road and open the quarry gate.",
    "Come down the north road, load at the yard and deliver to the east.",
    "Follow the farm roads past the cow field.",
    "In from the east post, load at the yard, out past the north post.",
    "Up from the south, load, then west through the police post to the hills.",
    "From the north hills through the post, load, and all the way south.",
    "Cross the mountain pass.",
    "The long haul: two police posts and the yard on the way across the map.",
]

LEVELS_WITH_INTRO = [0, 2, 3, 4, 6, 8]
CARGO = [  # (size, colour) of each level's load on the truck bed
    ((2.2, 1.2, 4.5), "#8d6e63"), ((2.2, 1.4, 4.0), "#c9a227"), ((2.0, 1.0, 4.8), "#78909c"),
    ((2.2, 1.6, 3.6), "#a1887f"), ((2.1, 1.2, 4.2), "#7cb342"), ((2.2, 1.0, 4.8), "#6d4c41"),
    ((2.0, 1.5, 4.0), "#546e7a"), ((2.2, 1.3, 4.4), "#1e88e5"), ((2.1, 1.4, 4.6), "#d84315"),
    ((2.2, 1.6, 4.8), "#5e35b1"),
]


# ---------------------------------------------------------------- scene building

def call(op):
    return call_on("LevelManager", "gammanger7", op)


# truckplayer's scene references that are plain objects, each named after its field.
MISSION_OBJECTS = [
    "image3", "policmanl8", "imageproces", "man1", "image4", "parkrot1", "park9", "COW",
    "Wapoint1", "btnpanl", "bgmusic", "policman", "procespnl", "policman1", "park", "Star", "door",
    "park2", "procespnll5", "policmanl5", "man", "parkrot", "Star1", "Star2", "parkpnl",
    "procespnl1", "procespn5", "Wapoint", "image", "image1", "park3", "park6", "park8",
]


def figure(s, snapped, oid, x, z, yaw, color, active=False):
    """A person by the road: body and head."""
    f = snapped(oid, "Places", x, z, yaw, 0.0, id=oid, active=active)
    s.add(oid + "_body", f, position=[0, 0.9, 0],
          shape={"kind": "cylinder", "size": [0.6, 1.8, 0.6], "color": color})
    s.add(oid + "_head", f, position=[0, 2.05, 0],
          shape={"kind": "sphere", "size": [0.5, 0.5, 0.5], "color": "#f1c27d"})
    return f


def add_places(s, snapped, zone_spots, routes):
    """The places several levels share: the police posts, the loading yard, the quarry gate,
    the cow field and the markers the zones switch on."""
    s.add("Places")
    posts = {"barrir": ("park", "image", "policman", "policman1", WEST, 2),
             "barrir1": ("parkrot", "image1", "policmanl5", "man", EAST, 2),
             "barrir2": ("parkrot1", "imageproces", "policmanl8", "man1", NORTH, 2)}
    for tag, (boom, sign, officer, officer_done, road, i) in posts.items():
        p, yaw = road[i], road_heading(road, i)
        edge = ROAD_WIDTH / 2 + 1.0
        px, pz = beside(p, yaw, edge)
        # The boom lies across the road from its pivot on the right and swings up to open.
        pivot = snapped(boom, "Places", px, pz, yaw, 1.2, id=boom, components=[
            {"type": "Animation", "enabled": False, "clip": {"length": 2, "tracks": [
                {"target": "", "property": "rotation",
                 "keys": [[0, [0, r(yaw), 0]], [2, [0, r(yaw), -80]]]}]}}])
        s.add(boom + "_arm", pivot, position=[-edge, 0, 0],
              shape={"kind": "box", "size": [edge * 2, 0.3, 0.3], "color": "#e63946"})
        bx, bz = beside(p, yaw, edge + 6)
        snapped(boom + "_booth", "Places", bx, bz, yaw, 1.5, id=boom + "_booth",
                shape={"kind": "box", "size": [3, 3, 3], "color": "#457b9d"},
                components=[{"type": "BoxCollider", "size": [3, 3, 3]}])
        sx, sz = beside(p, yaw, -(edge + 2))
        snapped(sign, "Places", sx, sz, yaw, 2.0, id=sign,
                shape={"kind": "box", "size": [2.4, 1.4, 0.15], "color": "#f1faee"})
        ox, oz = beside(p, yaw, edge + 2.5)
        figure(s, snapped, officer, ox, oz, yaw + 90, "#1d3557")
        figure(s, snapped, officer_done, ox + 0.8, oz + 0.8, yaw + 90, "#264653")

    # The yard's stock, which goes onto the trucks: pallets and a cow that wandered in.
    for oid, (x, z), size, color in (
            ("park2", (-34, 30), [2, 1.2, 2], "#a1887f"), ("park3", (-30, 38), [2, 1.2, 2], "#a1887f"),
            ("park6", (-40, 42), [2.4, 2, 2.4], "#8d6e63"), ("park8", (32, -34), [2, 1.2, 2], "#a1887f"),
            ("park9", (40, -30), [2.4, 2, 2.4], "#8d6e63")):
        snapped(oid, "Places", x, z, 0, size[1] / 2, id=oid, shape={"kind": "box", "size": size, "color": color})
    cow = snapped("COW", "Places", 30, 42, 40, 0.8, id="COW",
                  shape={"kind": "box", "size": [0.9, 1.0, 2.0], "color": "#fafafa"})
    s.add("COW_head", cow, position=[0, 0.4, 1.1], shape={"kind": "box", "size": [0.5, 0.5, 0.6], "color": "#3e2723"})

    # The quarry gate: posts beside the road and a door that slides up when the truck comes.
    p, yaw, li, i = zone_spots["cube"]
    gate_i = min(i + int(ZONE_LEAD / SPACING), len(routes[li]) - 2)
    gp, gyaw = pose(routes[li], gate_i)
    door = snapped("door", "Places", gp[0], gp[1], gyaw, 0.0, id="door", components=[
        {"type": "Animation", "enabled": False, "clip": {"length": 3, "tracks": [
            {"target": "door_panel", "property": "position", "keys": [[0, [0, 2.5, 0]], [3, [0, 7.5, 0]]]}]}}])
    s.add("door_panel", door, position=[0, 2.5, 0],
          shape={"kind": "box", "size": [ROAD_WIDTH + 2, 5, 0.4], "color": "#6d4c41"})
    for side in (-1, 1):
        s.add(f"door_post_{'lr'[side > 0]}", door, position=[side * (ROAD_WIDTH / 2 + 2), 4, 0],
              shape={"kind": "box", "size": [1, 8, 1], "color": "#5d4037"},
              components=[{"type": "BoxCollider", "size": [1, 8, 1]}])
    s.add("door_lintel", door, position=[0, 8.3, 0],
          shape={"kind": "box", "size": [ROAD_WIDTH + 5, 0.6, 1], "color": "#5d4037"})

    # Markers the cow field and the "HIT" zone switch on: tall arrows further down the road.
    for oid, tag in (("Wapoint", "cow"), ("Wapoint1", "HIT")):
        p, yaw, li, i = zone_spots[tag]
        mp, myaw = pose(routes[li], min(i + 6, len(routes[li]) - 2))
        m = snapped(oid, "Places", mp[0], mp[1], myaw, 6.0, id=oid, active=False,
                    shape={"kind": "box", "size": [0.8, 4, 0.8], "color": "#ff006e"})
        s.add(oid + "_tip", m, position=[0, -2.6, 0], shape={"kind": "sphere", "size": [1.6, 1.6, 1.6], "color": "#ff006e"})
    # The cow field itself, fenced, beside the cow zone.
    p, yaw, li, i = zone_spots["cow"]
    fx, fz = beside(p, yaw, ROAD_WIDTH / 2 + 20)
    field = snapped("cow_field", "Places", fx, fz, yaw, 0.6, id="cow_field",
                    shape={"kind": "box", "size": [24, 1.2, 30], "color": "#c5e1a5"})
    for n in range(4):
        s.add(f"field_cow_{n}", field, position=[-8 + n * 5, FIELD_COW_Y, -6 + (n % 2) * 9],
              shape={"kind": "box", "size": [0.9, 1.0, 2.0], "color": "#fafafa"})


def keep_clear_of_banners(s):
    """The pause shows a 300x250 dp rectangle at the bottom left: 600x500 window pixels, which on
    a 4:3 window is the reference screen's left 800 pixels below y 593. The pause panel's
    buttons go right of it, and the panel dims the game behind it so that the driving controls
    under it do not show through (they take nothing while paused). The pause button goes below
    the top-right banner's height (a level hides that banner, but one whose load was still out
    when the level started shows when it loads)."""
    for o in s.objects:
        if o["name"] == "pasuepnl":
            o["components"][0]["color"] = "#000000d0"
        if o["name"] == "pause_button":
            o["rect"]["anchor"][1] = 0.16
        if o["name"] in ("paused_title", "resume_button", "pause_restart_button", "pause_home_button"):
            o["rect"]["anchor"][0] = 0.62
    # The pause's rectangle goes with the panel, also when its load lands after the resume.
    s.add("PauseRectangle", components=[{"type": "PauseRectangle", "panel": "pasuepnl"}])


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
    zone_spots = {}  # tag -> (point, heading, level, waypoint) of its first zone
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
        lead = int(ZONE_LEAD / SPACING)
        for k, (tag, where) in enumerate(ZONES[li] + [("complet", 1.0)]):
            if where == "post":
                i = nearest(route, POSTS[tag]) - lead
            elif where == "yard":
                i = nearest(route, YARD)
            elif tag == "complet":
                i = len(route) - 3
            else:
                i = index_at(route, where)
            p, yaw = pose(route, i)
            size = {"sack": [26, 6, 26], "complet": [16, 6, 14]}.get(tag, [ROAD_WIDTH + 6, 6, 6])
            zid = snapped(f"zone {tag}", root, p[0], p[1], yaw, 2.0, id=f"zone_{li}_{k}_{tag or 'none'}",
                          tag=tag, components=[{"type": "BoxCollider", "is_trigger": True, "size": size}])
            if tag.startswith("checkpoint"):
                # An arch over the road that goes when the checkpoint is taken.
                s.add("arch", zid, id=zid + "_arch", position=[0, 3, 0],
                      shape={"kind": "box", "size": [ROAD_WIDTH + 4, 0.6, 0.6], "color": "#ffd166"})
            zone_spots.setdefault(tag, (p, yaw, li, i))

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
                      components=[{"type": "Camera", "depth": 5, "field_of_view": 55, "focus": "Truck"},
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
             "keys": [[0, [0, -4, 10]], [4, [0, -9, 10]], [8, [0, -4, 10]]]},
            # The cable reaches from the trolley to the hook's block as the hook moves.
            {"target": "crane_mast/crane_jib/crane_cable", "property": "scale",
             "keys": [[0, [1, 2.73, 1]], [4, [1, 7.73, 1]], [8, [1, 2.73, 1]]]}]}}])
    s.add("base", crane, id="crane_base", position=[0, 0.5, 0],
          shape={"kind": "box", "size": [4, 1, 4], "color": "#fbc02d"},
          components=[{"type": "BoxCollider", "size": [4, 1, 4]}])
    mast = s.add("mast", crane, id="crane_mast", position=[0, 8, 0],
                 shape={"kind": "box", "size": [1, 14, 1], "color": "#fbc02d"})
    jib = s.add("jib", mast, id="crane_jib", position=[0, 7, 0],
                shape={"kind": "box", "size": [1, 1, 18], "color": "#f9a825"})
    s.add("hook", jib, id="crane_hook", position=[0, -4, 10],
          shape={"kind": "box", "size": [2, 1, 3], "color": "#8d6e63"})
    s.add("cable", jib, id="crane_cable", position=[0, -0.8, 10], scale=[1, 2.73, 1])

    add_places(s, snapped, zone_spots, routes)
    add_model_scenery(s, snapped, routes)

    # --- the truck
    first = routes[0]
    truck = s.add("Truck", id="Truck", tag="Player",
                  position=[r(first[0][0]), 3, r(first[0][1])],
                  rotation=[0, r(heading(first[0], first[1])), 0],
                  components=[
                      {"type": "Rigidbody", "mass": 12000, "drag": 0.01, "angular_drag": 0.3,
                       "center_of_mass": [0, -0.4, 0.2]},
                      {"type": "CarController", "input_gate": "gameplybtn",
                       "axles": [2.9, -1.3, -2.7],
                       "track_width": 2.2, "steered_axles": [0], "driven_axles": [1, 2],
                       "gear_ratios": [6.2, 3.8, 2.4, 1.6, 1.1, 0.85],
                       "wheels": [f"wheel_{a}_{side}" for a in range(3) for side in "lr"]},
                      # Right after the car: its sounds follow the car's update in each frame.
                      {"type": "TruckSounds", "engine_sound": "engine_sound"},
                      {"type": "truckplayer", "Truck": "Truck", "CheckpopintSound": "checkpoint_sound",
                       "pnlmsg": "Loading the cargo...",
                       "grenparking": [f"grenparking_{li}" for li in range(len(routes))],
                       **{field: field for field in MISSION_OBJECTS}}])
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
    s.add("checkpoint sound", truck, id="checkpoint_sound",
          components=[{"type": "AudioSource", "clip": "checkpoint", "volume": 0.9}])
    s.add("engine sound", truck, id="engine_sound",
          components=[{"type": "AudioSource", "clip": "engine", "loop": True,
                       "play_on_enable": True, "volume": 0.6}])
    cargo_ids = []
    for li, (size, color) in enumerate(CARGO):
        cargo_ids.append(s.add(f"cargo {li + 1}", truck, id=f"cargo_{li}", active=False,
                               position=[0, r(1.2 + size[1] / 2), -1.2],
                               shape={"kind": "box", "size": list(size), "color": color}))
    end_cam = end_camera(s, truck)
    s.add("truck camera", None, id="truck_camera", position=[0, 6, -12],
          components=[{"type": "Camera", "depth": 0, "field_of_view": 60, "focus": "Truck"},
                      {"type": "ChaseCamera", "target": "Truck", "distance": 13, "height": 5}])
    s.add("level music", None, id="bgmusic",
          components=[{"type": "AudioSource", "clip": "level_music", "loop": True,
                       "play_on_enable": True, "volume": 0.5}])

    # --- the screen
    canvas = s.add("Canvas", rect=full_rect())
    hud = s.add("hud", canvas, id="hud", rect=full_rect())
    text(s, "level label", hud, rect(0.5, 0.05, 520, 70), "Level :", 48, id="level_label")
    button(s, "pause", hud, rect(0.95, 0.07, 110, 110), "II", [call("pause")], "#264653",
           id="pause_button", key="Escape")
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

    # Mission messages come before the pause, completion and button panels, so that those
    # draw over a message still showing.
    for star, x in (("Star", 0.42), ("Star1", 0.5), ("Star2", 0.58)):
        s.add(star, canvas, active=False, rect=rect(x, 0.2, 120, 120),
              components=[{"type": "Image", "color": "#ffd166", "raycast_target": False}])
    park_panel = panel(s, "parking panel", canvas, rect(0.5, 0.15, 900, 110), "#43a047dd",
                       id="parkpnl")
    text(s, "park", park_panel, full_rect(), "Park the truck in the green bay", 44, id="parkpnl_text")
    for pid, words, color in (
            ("procespnl", "West post: the police check your papers...", "#1d3557ee"),
            ("procespnl1", "Papers in order. Drive on!", "#2a9d8fee"),
            ("procespnll5", "East post: the police check your load...", "#1d3557ee"),
            ("procespn5", "Load checked. Drive on!", "#2a9d8fee"),
            ("image3", "North post: checking the truck...", "#1d3557ee"),
            ("image4", "Truck checked. Drive on!", "#2a9d8fee")):
        p = panel(s, pid, canvas, rect(0.5, 0.3, 1000, 110), color, id=pid)
        text(s, pid + " text", p, full_rect(), words, 40, id=pid + "_text")


    pause = panel(s, "pause panel", canvas, full_rect(), "#000000aa", id="pasuepnl")
    text(s, "paused", pause, rect(0.5, 0.25, 600, 100), "PAUSED", 80, id="paused_title")
    button(s, "resume", pause, rect(0.5, 0.45, 380, 110), "RESUME", [call("resume")], id="resume_button",
           key="Escape")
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
    keep_clear_of_banners(s)
    add_models(s, len(CARGO))
    return s, routes


# ---------------------------------------------------------------- the player's comfort

# Messages that the mission leaves up once it is done with them go after a few seconds.
PASSING_MESSAGES = ("procespnl1", "procespn5", "image4")
MESSAGE_SECONDS = 4.0


def components_of(o, kind):
    return [c for c in o.get("components", []) if c["type"] == kind]


def player_comfort(s):
    """Over the objects build() made: the saved volumes on the level's sounds, the driving
    keys dead under the pause panel, a pause when the player looks away, and the passing
    messages that hide themselves."""
    channels = {"level_music": "music"}
    for o in s.objects:
        for source in components_of(o, "AudioSource"):
            source["channel"] = channels.get(source["clip"], "sound")
        for car in components_of(o, "CarController"):
            car["input_block"] = "pasuepnl"
        if o["name"] in PASSING_MESSAGES:
            o["components"].append({"type": "AutoHide", "seconds": MESSAGE_SECONDS})
        if o["name"] == "LevelManager":
            o["components"].append({"type": "LevelPause"})
    s.add("volumes", components=[{"type": "VolumeChannels"}])
    add_guide(s)
    add_views_and_options(s)
    return s


HELP_LINES = [
    "Steer: Left / Right or A / D, the on-screen wheel or arrows, a controller's left stick",
    "Gas and brake: Up / W and Down / S, the pedals, the controller's triggers",
    "Camera view: C, the VIEW button, the controller's Y     Horn: H, HORN, the controller's X",
    "Pause: Esc, the II button, the controller's Start",
    "BELT ON fastens the seat belt, BELT OFF opens it: buckle up before you drive",
    "Follow the blue arrows on the road; the yellow arrow and the map's yellow dot: the next stop",
]


def help_panel(s, oid, parent, rect_, active=False):
    oid = oid.replace(" ", "_")
    p = panel(s, oid, parent, rect_, "#1d3557f2", active=active, id=oid)
    text(s, oid + " title", p, rect(0.5, 0.09, 800, 70), "HOW TO DRIVE", 52, "#ffd166",
         id=oid + "_title")
    for k, line in enumerate(HELP_LINES):
        text(s, f"{oid} line {k + 1}", p, rect(0.5, 0.2 + k * 0.11, 1500, 60), line, 32,
             id=f"{oid}_line_{k + 1}")
    return p


def add_views_and_options(s):
    """The truck camera's three views, the minimap, the horn, the help and the choices that are
    saved between runs."""
    for o in s.objects:
        if o["name"] == "truck_camera":
            o["components"] = [c for c in o["components"] if c["type"] != "ChaseCamera"] + [{
                "type": "TruckCamera", "target": "Truck", "distance": 13, "height": 5,
                "roll_limit": 3, "pitch_limit": 6, "steady": 2}]
        for car in components_of(o, "CarController"):
            # Steering that softens with speed: full lock when slow, a few degrees at the top.
            car.update({"max_steer_angle": 32, "high_speed_steer_angle": 7, "steer_speed": 80})
        for sounds in components_of(o, "TruckSounds"):
            sounds["tyre_sound"] = "tyre_sound"
    s.add("tyre sound", "Truck", id="tyre_sound", components=[
        {"type": "AudioSource", "clip": "tyres", "loop": True, "play_on_enable": True,
         "volume": 0.0, "channel": "sound"}])
    s.add("horn", "Truck", id="horn_sound", components=[
        {"type": "AudioSource", "clip": "horn", "volume": 0.8, "channel": "sound"}])
    # Top right, left of the pause button and below the top-right banner's height.
    minimap = s.add("minimap", "hud", id="minimap", rect=rect(0.823, 0.19, 200, 200),
                    components=[{"type": "Minimap", "range": 300}])
    for o in s.objects:
        if o["name"] == "guide":
            o["components"][0]["minimap"] = minimap
    button(s, "view", "hud", rect(0.06, 0.55, 160, 90), "VIEW",
           [call_on("truck_camera", "TruckCamera", "NextView")], "#264653", id="view_button",
           key="C")
    button(s, "horn", "hud", rect(0.94, 0.55, 160, 90), "HORN",
           [call_on("horn_sound", "AudioSource", "PlayOneShot")], "#264653", id="horn_button",
           key="H")
    # The help: through the intro of the first level's first start, and from the pause panel.
    button(s, "map", "pasuepnl", rect(0.86, 0.45, 380, 110), "MAP: TURNS",
           [call_on("options", "PlayerOptions", "ToggleMap")], "#457b9d", id="map_button")
    button(s, "help", "pasuepnl", rect(0.86, 0.58, 380, 110), "HELP", [{"activate": "first_help"}],
           "#457b9d", id="help_button")
    first = help_panel(s, "first help", "Canvas", rect(0.5, 0.5, 1600, 760))
    button(s, "help ok", first, rect(0.5, 0.9, 300, 100), "GOT IT",
           [call_on("options", "FirstRunHelp", "Dismiss")], "#2a9d8f", id="help_ok_button")
    s.add("options", components=[
        {"type": "PlayerOptions", "camera": "truck_camera", "minimap": minimap,
         "wheel_button": "steer_button", "buttons_button": "btns_button",
         "map_label": "map_button_label"},
        {"type": "FirstRunHelp", "panel": first, "level": 0, "until": "objectpnl"}])


FORK_MARKERS = 6


def chevron(s, name, parent, size, color):
    """An arrow head of two bars meeting at the front (+Z), with a shaft behind it."""
    w, t = size, size * 0.22
    for side in (-1, 1):
        s.add(f"{name}_{'lr'[side > 0]}", parent, position=[r(side * w * 0.3), 0, r(w * 0.1)],
              rotation=[0, r(-side * 40), 0],
              shape={"kind": "box", "size": [t, t, r(w * 0.8)], "color": color})
    s.add(f"{name}_shaft", parent, position=[0, 0, r(-w * 0.55)],
          shape={"kind": "box", "size": [t, t, r(w * 0.9)], "color": color})


def add_guide(s):
    """The way to go: the route ahead in chevrons on the road, arrows at the forks of the route,
    and the HUD's compass, objective step, speed and time driven, all kept by the level's
    RouteGuide."""
    marks = s.add("route marks", None, id="route_marks", components=[
        {"type": "RouteMarks", "color": "#00e5ffe6", "spacing": 10, "width": 7.0, "length": 4.5,
         "thickness": 2.0, "fade_from": 110, "fade_to": 170}])
    # Left of the minimap, at its height: where the eye goes for the map.
    compass = s.add("compass", "hud", id="compass", rect=rect(0.735, 0.19, 96, 96),
                    components=[{"type": "Compass", "color": "#ffd166"}])
    markers = []
    for k in range(FORK_MARKERS):
        m = s.add(f"fork arrow {k + 1}", None, id=f"fork_arrow_{k}", active=False)
        chevron(s, f"fork_arrow_{k}", m, 4.0, "#ffd166")
        markers.append(m)
    text(s, "objective step", "hud", rect(0.5, 0.125, 1000, 60), "", 40, "#ffd166", id="guide_step")
    # Speed and time at the bottom, clear of the stars and messages at the top.
    speedo = panel(s, "speedometer", "hud", rect(0.5, 0.93, 260, 90), "#1d3557aa", active=True,
                   id="speedometer")
    clock = panel(s, "time panel", "hud", rect(0.63, 0.93, 170, 70), "#1d3557aa", active=True,
                  id="time_panel")
    text(s, "time driven", clock, full_rect(), "0:00", 36, "#f1faee", id="guide_clock")
    text(s, "speed", speedo, full_rect(), "0 km/h", 50, "#ffffff", id="guide_speed")
    s.add("guide", components=[{"type": "RouteGuide", "marks": marks, "compass": compass,
                                "objective": "guide_step", "speed": "guide_speed",
                                "clock": "guide_clock", "fork_markers": markers}])


# ---------------------------------------------------------------- driving a new player can hold

# The truck's steering by keys and its stability aid (docs/physics.md, "The truck"). At speed
# the wheels' limit keeps a held key under 5 m/s^2 sideways, the keys turn the wheel more
# slowly the faster the truck goes, and let go it comes back quicker than it went.
DRIVING = {"max_lateral_accel": 5.0, "key_steer_rate": 3.0, "key_steer_rate_top": 1.0,
           "key_centre_rate": 4.0, "yaw_damping": 2.0, "slide_angle": 8.0}


def distance_to_roads(routes, x, z):
    """The distance from (x, z) to the nearest road's centre line."""
    best = 1e9
    for route in routes:
        for (ax, az), (bx, bz) in zip(route, route[1:]):
            dx, dz = bx - ax, bz - az
            n = dx * dx + dz * dz
            t = 0.0 if n < 1e-9 else max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / n))
            best = min(best, math.hypot(x - ax - dx * t, z - az - dz * t))
    return best


def drivable(s, routes):
    # The roadside pines that landed on another road (where roads meet or run close) go: a
    # truck would drive through them, or now into them.
    on_road = {o["name"] for o in s.objects
               if o["name"].startswith("pine_") and o["name"].count("_") == 1
               and distance_to_roads(routes, o["position"][0], o["position"][2]) < ROAD_WIDTH}
    s.objects = [o for o in s.objects
                 if o["name"] not in on_road and o.get("parent") not in on_road]
    for o in s.objects:
        for car in components_of(o, "CarController"):
            car.update(DRIVING)
        # The chase camera keeps out of the trees, houses and hills: the pines by the road
        # are solid (trunk and the crown's core), as the houses and the ground already are.
        if o["name"] == "truck_camera":
            o["components"].append({"type": "CameraClearance", "radius": 0.6})
        if o["name"].startswith("pine_") and o["name"].count("_") == 1:
            o["components"].append({"type": "BoxCollider", "size": [2.2, 8, 2.2], "center": [0, 4, 0]})


# ---------------------------------------------------------------- places a player can see

YARD_CRANE = (-12.0, 12.0)  # in the crossing's north-west corner, which no route cuts
YARD_CRANE_SCALE = 3.0     # a 45 m tower crane: it reaches a truck stopped on any of the roads


def ground_snap(offset=0.0):
    return {"type": "GroundSnap", "terrain": "Terrain", "offset": offset}


def add_places_to_see(s, routes):
    """The loading yard, the police posts and the finish as a player sees them: a tower crane
    that loads the truck while the cargo goes on (YardCrane), the yard's marking on the crossing
    and its signs at the entrances, a traffic light at each post that turns green as the barrier
    opens (SignalLight), and each level's parking bay lit as the truck comes near
    (ShowWhenNear)."""
    s.add("Yard")
    x, z = YARD_CRANE
    yaw = math.degrees(math.atan2(YARD[0] - x, YARD[1] - z)) % 360.0
    k = YARD_CRANE_SCALE
    crane = s.add("yard crane", "Yard", id="yard_crane", position=[x, 0, z], rotation=[0, r(yaw), 0],
                  scale=[k, k, k], components=[ground_snap(), {
                      "type": "YardCrane", "truck": "Truck", "jib": "yard_crane_jib",
                      "hook": "yard_crane_hook", "cable": "yard_crane_cable",
                      "load": "yard_crane_load", "bed_height": 5.0}])
    s.add("base", crane, id="yard_crane_base", position=[0, 0.5, 0],
          components=[{"type": "BoxCollider", "size": [4, 1, 4]}, model("crane", "base")])
    mast = s.add("mast", crane, id="yard_crane_mast", position=[0, 8, 0],
                 components=[{"type": "BoxCollider", "size": [1, 14, 1]}, model("crane", "mast")])
    jib = s.add("jib", mast, id="yard_crane_jib", position=[0, 7, 0], components=[model("crane", "jib")])
    # The hook's lifting frame at a truck's size, not the crane's.
    hook = s.add("hook", jib, id="yard_crane_hook", position=[0, -4, 10], scale=[0.45, 0.45, 0.45],
                 components=[model("crane", "hook")])
    s.add("cable", jib, id="yard_crane_cable", position=[0, -0.8, 10], scale=[1, 2.73, 1],
          components=[model("crane", "cable")])
    s.add("load", hook, id="yard_crane_load", active=False, position=[0, -2.0, 0],
          scale=[r(1 / (k * 0.45), 4)] * 3, shape={"kind": "box", "size": [2.4, 2.1, 2.4], "color": "#8d6e63"},
          components=[model("crate_big")])
    # The bay marking on each level's loading zone, where its truck stops: the zone (2 m up) is
    # turned along the road, and a truck that drives in stops as it touches the zone, some
    # 16 m short of its middle.
    for o in list(s.objects):
        if o["name"].endswith("_sack") and o.get("tag") == "sack":
            s.add("loading bay", o["name"], id=o["name"] + "_bay", position=[0, -1.95, -14],
                  components=[model("loading_bay")])
    # A sign on the right of each road in, 55 m out, where the road still runs straight.
    for name, road in (("west", WEST), ("east", EAST), ("north", NORTH), ("south", SOUTH)):
        out = road_heading(road, 0)
        inbound = (out + 180) % 360.0
        ax, az = road[0][0] * 55 / 40, road[0][1] * 55 / 40
        sx, sz = beside((ax, az), inbound, ROAD_WIDTH / 2 + 4)
        s.add(f"yard sign {name}", "Yard", id=f"yard_sign_{name}", position=[r(sx), 0, r(sz)],
              rotation=[0, r(inbound), 0], components=[ground_snap(), model("yard_sign")])

    # The posts' lights, one each side of the barrier facing the traffic that comes to it.
    for boom, road in (("park", WEST), ("parkrot", EAST), ("parkrot1", NORTH)):
        p, yaw = road[2], road_heading(road, 2)
        for side, facing in (("in", (yaw + 180) % 360.0), ("out", yaw)):
            # 5 m before the barrier for that way, on its right.
            back = facing + 180
            bx, bz = p[0] + math.sin(math.radians(back)) * 5, p[1] + math.cos(math.radians(back)) * 5
            lx, lz = beside((bx, bz), facing, ROAD_WIDTH / 2 + 1.2)
            light = s.add(f"{boom} light {side}", "Places", id=f"{boom}_light_{side}",
                          position=[r(lx), 0, r(lz)], rotation=[0, r(facing), 0],
                          scale=[1.5, 1.5, 1.5],
                          components=[ground_snap(), model("signal_light", "signal"), {
                              "type": "SignalLight", "barrier": boom,
                              "stop": f"{boom}_light_{side}_red", "go": f"{boom}_light_{side}_green"}])
            s.add("red", light, id=f"{boom}_light_{side}_red", components=[model("signal_light", "red")])
            s.add("green", light, id=f"{boom}_light_{side}_green", active=False,
                  components=[model("signal_light", "green")])

    for o in s.objects:
        if o["name"].startswith(("yard_sign_", "yard_crane")) or "_light_" in o["name"]:
            if o.get("parent") in ("Yard", "Places"):
                x, _, z = o["position"]
                assert distance_to_roads(routes, x, z) > ROAD_WIDTH / 2 + 1, o["name"]
    for o in list(s.objects):
        if o["name"].startswith("grenparking_"):
            lit = s.add("lit", o["name"], id=o["name"] + "_lit", active=False,
                        components=[model("parking_bay_lit")])
            o["components"].append({"type": "ShowWhenNear", "truck": "Truck", "show": lit, "reach": 45})


# ---------------------------------------------------------------- the seat belt

def ask_for_the_belt(s):
    """The level asks for the seat belt as the driving starts, and reminds with a chime when
    the truck is driven on without it (SeatBelt). The belt buttons tell it too: BELT ON and BELT
    OFF keep calling the level manager's belt operations first."""
    prompt = panel(s, "belt prompt", "hud", rect(0.5, 0.205, 720, 64), "#e76f51dd", id="belt_prompt")
    text(s, "belt prompt text", prompt, full_rect(), "", 34, id="belt_prompt_text")
    s.add("belt chime", None, id="belt_chime", components=[
        {"type": "AudioSource", "clip": "belt_chime", "volume": 0.7, "channel": "sound"}])
    s.add("seat belt state", None, id="seat_belt", components=[{
        "type": "SeatBelt", "gate": "gameplybtn", "truck": "Truck", "fasten_button": "belt_on_button",
        "open_button": "belt_off_button", "prompt": prompt, "prompt_text": "belt_prompt_text",
        "chime": "belt_chime"}])
    for o in s.objects:
        if o["name"] in ("belt_on_button", "belt_off_button"):
            op = "Fasten" if o["name"] == "belt_on_button" else "Unfasten"
            components_of(o, "Button")[0]["on_click"].append(call_on("seat_belt", "SeatBelt", op))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="fail if the committed scene differs")
    ap.add_argument("--out", type=Path, default=SCENE)
    ap.add_argument("--stats", action="store_true", help="print the route lengths")
    args = ap.parse_args()
    s, routes = build()
    player_comfort(s)
    drivable(s, routes)
    add_places_to_see(s, routes)
    ask_for_the_belt(s)
    scene_records.add_gameplay(s)
    desktop_screen(s)
    if args.stats:
        total = 0.0
        for i, route in enumerate(routes):
            n = route_length(route)
            total += n
            print(f"level {i + 1}: {n:7.0f} m, {len(route)} waypoints")
        print(f"all levels: {total:.0f} m, {len(s.objects)} objects")
    return write_or_check(args.out, render("GamePlaySnow", s), args.check)


if __name__ == "__main__":
    sys.exit(main())
