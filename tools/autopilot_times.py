#!/usr/bin/env python3
"""Writes tools/autopilot_times.json: each level's time as the autopilot drives it (the run's time
from its start to the finish, as the results panel counts it) and how much of it the truck was
held (police posts, the loading yard). tools/scene_records.py derives the medal times from them.

    tools/autopilot_times.py [BUILD_DIR]   (default build; the game must be built)
"""

import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUT = Path(__file__).resolve().parent / "autopilot_times.json"


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else REPO / "build")
    lines = ["wait-until 6 scene mainscen7"]
    for level in range(10):
        lines += [f"level {level}", "load GamePlaySnow", "wait 1", "autopilot on",
                  "wait-until 600 active results_panel",
                  f'wait-until 5 log "[records] level {level + 1}: "']
    with tempfile.TemporaryDirectory() as tmp:
        script = Path(tmp) / "times.scn"
        script.write_text("\n".join(lines) + "\n")
        run = subprocess.run([str(build / "snowhaul"), "--headless", "--script", str(script),
                              "--data-dir", str(Path(tmp) / "data")],
                             capture_output=True, text=True, check=True)
    log = run.stderr
    done = {int(m[1]): (float(m[2]), float(m[3])) for m in re.finditer(
        r"\[autopilot\] route_(\d+) done: .* in ([\d.]+) s .*, held ([\d.]+) s", log)}
    best = {int(m[1]) - 1: m[2] for m in re.finditer(
        r"\[records\] level (\d+): new best ([\d:.]+)", log)}
    levels = []
    for level in range(10):
        clock = best[level].split(":")
        seconds = float(clock[-1]) + (60 * int(clock[0]) if len(clock) > 1 else 0)
        total, held = done[level]
        # The autopilot's own time runs on until it stands in the bay; the run's ends at the
        # bay's zone, and what the autopilot counts as held after that is not in it.
        levels.append({"seconds": round(seconds, 2),
                       "held": round(max(held - (total - seconds), 0), 2)})
    OUT.write_text(json.dumps({"levels": levels}, indent=1) + "\n")
    for level, run_ in enumerate(levels):
        print(f"level {level + 1}: {run_['seconds']:7.2f} s, held {run_['held']:5.2f} s")


if __name__ == "__main__":
    main()
