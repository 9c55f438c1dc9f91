"""What the records, replays, ghosts and paint shop add to the scenes (docs/replays.md): the
results panel, the run's measurements and the ghost truck in the gameplay scene; the medals and
best times on the level tiles, the paint shop and the ghost setting in the menu.

The medal times come from the autopilot's times (tools/autopilot_times.json, written by
tools/autopilot_times.py): the autopilot drives carefully, so gold asks for less than its time
(a good player's driving, not the autopilot's), silver a little more and bronze well more.
"""

import json
from pathlib import Path

from scenegen import button, call_on, full_rect, panel, rect, text

TIMES = Path(__file__).resolve().parent / "autopilot_times.json"

# Of the time the truck can be driven (the police posts and the yard hold it as long as they
# hold it): gold takes this much of the autopilot's, silver and bronze this much more.
GOLD_DRIVING = 0.93
SILVER_OVER = 1.08
BRONZE_OVER = 1.40


def medal_times():
    """Gold, silver and bronze seconds for each level, rounded to a tenth of a second."""
    runs = json.loads(TIMES.read_text())["levels"]
    out = []
    for run in runs:
        total, held = run["seconds"], run["held"]
        gold = held + (total - held) * GOLD_DRIVING
        out += [round(gold, 1), round(total * SILVER_OVER, 1), round(total * BRONZE_OVER, 1)]
    return out


def by_id(s, oid):
    return next(o for o in s.objects if o["name"] == oid)


# ---------------------------------------------------------------- gameplay

RESULT_ROWS = [("time", "Time"), ("distance", "Distance"), ("off_road", "Off the road"),
               ("knocks", "Hard knocks"), ("belt", "Seat belt"), ("coins", "Coins"),
               ("medal", "Medal"), ("best", "Best")]


def add_results(s):
    """The results panel over the completion panel, shown with the button panel, and what
    measures the run on the truck."""
    truck = by_id(s, "Truck")
    truck["components"].append({"type": "RunStats", "belt_fastened": "beltclose",
                                "belt_opened": "beltopn"})
    res = panel(s, "results panel", "Canvas", rect(0.5, 0.41, 1100, 660), "#1d3557ff",
                id="results_panel")
    text(s, "results title", res, rect(0.5, 0.08, 1000, 80), "LEVEL RESULTS", 56, "#ffd166",
         id="results_title")
    fields = {}
    for k, (key, label) in enumerate(RESULT_ROWS):
        y = 0.2 + k * 0.085
        text(s, f"results {key} label", res, rect(0.27, y, 420, 52), label, 36, "#a8dadc",
             id=f"results_{key}_label")
        fields[key] = text(s, f"results {key}", res, rect(0.66, y, 620, 52), "", 38, "#f1faee",
                           id=f"results_{key}")
    button(s, "watch", res, rect(0.5, 0.92, 420, 80), "WATCH REPLAY",
           [call_on("btnpanl", "RunResults", "Watch")], "#457b9d", id="watch_button")
    by_id(s, "btnpanl").setdefault("components", []).append({
        "type": "RunResults", "stats": "Truck", "panel": res, "title": "results_title",
        **fields, "watch_button": "watch_button",
        "replay_buttons": ["Canvas/hud/view_button", "Canvas/replay_bar/replay_end_button"],
        "medal_times": medal_times()})


GHOST_ALPHA = 0.55
GHOST_PAINT = "#3fd0ff"  # a light blue that no truck paint is, bright against snow and road


def add_ghost(s):
    """The best run's ghost: the truck's models seen through, with no shapes, colliders or body,
    and the split beside the clock."""
    ghost = s.add("ghost truck", None, id="ghost_truck", active=False,
                  components=[{"type": "Paint", "body": GHOST_PAINT, "body_materials":
                               ["paint_red", "paint_red_dark"]}])
    for part, at in (("chassis", [0, 0.4, 0]), ("cab", [0, 1.8, 3.0]), ("bed", [0, 1.0, -1.2])):
        s.add(f"ghost {part}", ghost, id=f"ghost_{part}", position=at,
              components=[{"type": "Model", "model": "truck", "node": part, "alpha": GHOST_ALPHA}])
    for a, z in enumerate([2.9, -1.3, -2.7]):
        for side, x in (("l", -1.1), ("r", 1.1)):
            s.add(f"ghost wheel {a + 1}{side}", ghost, id=f"ghost_wheel_{a}_{side}",
                  position=[x, -0.3, z], rotation=[0, 0, 90],
                  components=[{"type": "Model", "model": "wheel", "alpha": GHOST_ALPHA}])
    # Left of the speed, as the clock is right of it; clear of the on-screen wheel and pedals.
    split = panel(s, "ghost split", "hud", rect(0.37, 0.93, 220, 70), "#1d3557aa", id="ghost_split")
    text(s, "ghost split time", split, full_rect(), "", 36, "#f1faee", id="ghost_split_text")
    s.add("ghost", components=[{"type": "GhostRun", "stats": "Truck", "ghost": ghost,
                                "split_panel": split, "split": "ghost_split_text"}])


def add_replay_bar(s):
    """What shows while a run plays back: how to change the camera, and the end of it."""
    bar = panel(s, "replay bar", "Canvas", rect(0.5, 0.82, 880, 90), "#1d3557e6", id="replay_bar")
    text(s, "replay words", bar, rect(0.36, 0.5, 600, 80), "REPLAY   C or VIEW: the camera", 34,
         "#ffd166", id="replay_words")
    button(s, "end replay", bar, rect(0.86, 0.5, 200, 70), "END", [call_on("replay", "ReplayWatch",
           "End")], "#e76f51", id="replay_end_button", key="Escape")
    s.add("replay", components=[{"type": "ReplayWatch", "bar": bar}])


def add_gameplay(s):
    add_results(s)
    add_ghost(s)
    add_replay_bar(s)
    add_truck_paint(s)


# ---------------------------------------------------------------- the paint

PAINT_BODY = ["paint_red", "paint_red_dark"]
PAINT_COVER = [f"cargo_{i}" for i in range(10)]
# The shop's colours and prices are the game's (src/flow/paint.h); the swatches show them.
PALETTE = ["#d8312b", "#f2f4f5", "#2f6fb5", "#3f8f45", "#f57c20", "#24385e", "#f2b81f", "#b2245f"]
LOAD_OWN = "#8d6e63"  # the stand's load, level 1's crates


def light(hex_colour):
    """Whether dark text reads better than white on the colour."""
    r, g, b = (int(hex_colour[i:i + 2], 16) / 255 for i in (1, 3, 5))
    return 0.299 * r + 0.587 * g + 0.114 * b > 0.6


def paint_components():
    return [{"type": "Paint", "body_materials": PAINT_BODY, "cover_materials": PAINT_COVER},
            {"type": "TruckPaint"}]


def add_truck_paint(s):
    by_id(s, "Truck")["components"] += paint_components()


# ---------------------------------------------------------------- the menu

def add_tiles(s):
    """Each level tile's medal and best time, under its number."""
    tiles, badges = [], []
    for lvl in range(10):
        # On a dark strip, so that the medal's colour reads on the tile's.
        badge = panel(s, f"level badge {lvl + 1}", f"level_button_{lvl + 1}",
                      rect(0.5, 0.82, 208, 44), "#1d3557e6", id=f"level_badge_{lvl + 1}")
        badge_obj = by_id(s, badge)
        badge_obj["components"][0]["raycast_target"] = False
        badges.append(badge)
        tiles.append(text(s, f"level record {lvl + 1}", badge, full_rect(), "", 26, "#ffffff",
                          id=f"level_record_{lvl + 1}"))
    by_id(s, "levlpnl")["components"].append({"type": "LevelTiles", "tiles": tiles,
                                               "badges": badges})


def add_ghost_switch(s):
    button(s, "ghost_button", "setngpnl", rect(0.5, 0.9, 360, 90), "GHOST: ON",
           [call_on("ghost_setting", "GhostSetting", "Toggle")], "#457b9d")
    s.add("ghost_setting", components=[{"type": "GhostSetting", "label": "ghost_button_label"}])


def add_paint_shop(s):
    """The paint shop on the menu's turning truck: swatches for the truck on the left, for its
    load's cover on the right, the offer and BUY below."""
    stand = by_id(s, "stand")
    stand["components"] += paint_components()
    button(s, "paint_shop_button", "menupnl", rect(0.13, 0.5, 300, 110), "PAINT SHOP",
           [{"deactivate": "menupnl"}, {"activate": "paintpnl"}], "#e9c46a")
    shop = panel(s, "paintpnl", "Canvas", full_rect(), "#00000000")
    text(s, "paint_title", shop, rect(0.5, 0.16, 900, 120), "PAINT SHOP", 80, "#f1faee")
    text(s, "paint_coins", shop, rect(0.5, 0.26, 600, 60), "TO SPEND: 0", 40, "#ffd166")
    labels = {}
    for side, x0, op in (("body", 0.07, "Body"), ("cover", 0.83, "Cover")):
        text(s, f"paint_{side}_title", shop, rect(x0 + 0.05, 0.31, 360, 60),
             "TRUCK" if side == "body" else "COVER", 44, "#f1faee")
        labels[side] = []
        for i, colour in enumerate(PALETTE):
            col, row = i % 2, i // 2
            swatch = LOAD_OWN if side == "cover" and i == 0 else colour
            b = button(s, f"paint_{side}_{i}", shop, rect(x0 + col * 0.1, 0.4 + row * 0.115, 170, 100),
                       "", [call_on("Shop", "PaintShop", op, i)], swatch)
            labels[side].append(b + "_label")
            if light(swatch):
                by_id(s, b + "_label")["components"][0]["color"] = "#1d3557"
    text(s, "paint_offer", shop, rect(0.5, 0.8, 1000, 70), "", 40, "#f1faee")
    button(s, "paint_buy_button", shop, rect(0.5, 0.9, 420, 90), "BUY",
           [call_on("Shop", "PaintShop", "Buy")], "#e76f51", active=False)
    button(s, "paint_back_button", shop, rect(0.1, 0.92, 240, 90), "BACK",
           [call_on("Shop", "PaintShop", "Close"), {"deactivate": "paintpnl"},
            {"activate": "menupnl"}], "#6d597a", key="Escape")
    s.add("Shop", components=[{"type": "PaintShop", "paint": "stand", "body_labels": labels["body"],
                               "cover_labels": labels["cover"], "coins_label": "paint_coins",
                               "offer": "paint_offer", "buy_button": "paint_buy_button",
                               "buy_label": "paint_buy_button_label"}])


def add_menu(s):
    add_tiles(s)
    add_ghost_switch(s)
    add_paint_shop(s)
