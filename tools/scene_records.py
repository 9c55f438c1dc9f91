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
GOLD_DRIVING = 0.90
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
    res = panel(s, "results panel", "Canvas", rect(0.5, 0.41, 1100, 660), "#1d3557f2",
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


def add_gameplay(s):
    add_results(s)
