#!/usr/bin/env python3
"""The include rule of src/ (docs/engine.md, "Layers"): a folder includes only itself and the
layers below it; the game folders are in layers too (mission over gameplay over frontend over
flow over ads); game folders include no backend; backends include no game folder and not the
sandbox's internals; SDL, OpenGL, ImGui and stb only in the desktop backend, Bullet only in the
physics sources (never in a header but the physics' private one, which only the physics sources
include). Prints one line per include that breaks the rule and exits 1 when there is one.

    tools/check_includes.py [--root DIR] [--count]
"""
import argparse
import os
import re
import sys

ENGINE = {"core", "scene", "physics", "sdk"}
# The game's folders, lowest first: each includes only the folders before it (and the engine).
# What two of them share (the selected level) lives in the lower one.
GAME_FOLDERS = ("ads", "flow", "frontend", "gameplay", "mission")

# Folder (below src/) -> layer.
FOLDERS = {
    "platform/core": "core",
    "platform/scene": "scene",
    "platform/physics": "physics",
    "platform/sdk": "sdk",
    "platform/headless": "headless",
    "platform/desktop": "desktop",
    "platform/sandbox": "sandbox",
    "app": "app",
    **{f: f for f in GAME_FOLDERS},
}

# What each layer may include besides itself. Scene and physics stand side by side on the
# core: what one asks of the other goes through an interface of the core (the camera's
# SightLine) or through the game folders above both (the truck's sounds).
MAY_INCLUDE = {
    "core": set(),
    "scene": {"core"},
    "physics": {"core"},
    "sdk": {"core"},
    "headless": ENGINE,
    "desktop": ENGINE,
    "sandbox": ENGINE,
    **{f: ENGINE | set(GAME_FOLDERS[:i]) for i, f in enumerate(GAME_FOLDERS)},
    "app": ENGINE | {"headless", "desktop", "sandbox"} | set(GAME_FOLDERS),
}

# In the app, only the window factory builds against the desktop backend (CMake leaves it out
# of a build without SDL and compiles app/window_none.cpp instead).
APP_DESKTOP_FILES = {"app/window_desktop.cpp"}

# Known breaks, each with the work that removes it. A listed include that is gone is reported
# too, so the list only shrinks.
EXCEPTIONS = set()

# Headers that may include Bullet, each included only by the .cpp files of its own folder.
PRIVATE_HEADERS = {"platform/physics/bullet_world.h"}

GRAPHICS = re.compile(r"^(SDL[^/]*\.h|SDL2/|GL/|epoxy/|imgui|backends/imgui|stb_)")
BULLET = re.compile(r"^(bt[A-Za-z]*\.h|Bullet[A-Za-z]*/|LinearMath/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a path below src/ ("platform/core/engine.h"), or None."""
    for folder, layer in FOLDERS.items():
        if path.startswith(folder + "/"):
            return layer
    return None


def check(root):
    src = os.path.join(root, "src")
    breaks, used = [], set()
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".h.in")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            layer = layer_of(rel)
            if layer is None:
                breaks.append(f"src/{rel}: in no layer folder (docs/engine.md, \"Layers\")")
                continue
            with open(full, encoding="utf-8") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quote, target = m.groups()
                where = f"src/{rel}:{number}"
                if quote == "<":
                    if GRAPHICS.match(target) and layer != "desktop":
                        breaks.append(f"{where}: {layer} includes <{target}> (SDL, OpenGL, "
                                      "ImGui and stb belong to the desktop backend)")
                    elif BULLET.match(target) and (
                        layer != "physics" or (rel.endswith(".h") and rel not in PRIVATE_HEADERS)
                    ):
                        breaks.append(f"{where}: includes <{target}> (Bullet belongs to the "
                                      "physics sources, never a public header)")
                    continue
                if target in PRIVATE_HEADERS and (
                    not rel.endswith(".cpp") or os.path.dirname(rel) != os.path.dirname(target)
                ):
                    breaks.append(f"{where}: includes {target}, private to the .cpp files of "
                                  f"src/{os.path.dirname(target)}")
                    continue
                if "/" not in target:  # beside the file
                    continue
                to = layer_of(target)
                if to is None or to == layer:
                    continue
                if (rel, target) in EXCEPTIONS:
                    used.add((rel, target))
                    continue
                if to not in MAY_INCLUDE[layer]:
                    breaks.append(f"{where}: {layer} includes {to} ({target})")
                elif layer == "app" and to == "desktop" and rel not in APP_DESKTOP_FILES:
                    breaks.append(f"{where}: only {', '.join(sorted(APP_DESKTOP_FILES))} "
                                  f"includes the desktop backend ({target})")
    for rel, target in sorted(EXCEPTIONS - used):
        breaks.append(f"src/{rel}: no longer includes {target}: delete it from EXCEPTIONS in "
                      "tools/check_includes.py")
    return breaks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--count", action="store_true", help="print only the number of breaks")
    args = parser.parse_args()
    breaks = check(args.root)
    if args.count:
        print(len(breaks))
        return 0
    for b in breaks:
        print(b)
    if breaks:
        print(f"{len(breaks)} include(s) break the layer rule (docs/engine.md, \"Layers\")",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
