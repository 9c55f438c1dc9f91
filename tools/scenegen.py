"""What the scene generators share: building a scene's object list and writing it out."""

import json
import sys
from pathlib import Path

SCENES = Path(__file__).resolve().parent.parent / "data" / "scenes"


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


def button(scene, name, parent, rect_, label, on_click, color="#2a9d8f", id=None, active=None,
           key=None):
    press = {"type": "Button", "on_click": on_click, **({"key": key} if key else {})}
    oid = scene.add(name, parent, id=id, rect=rect_, active=active,
                    components=[{"type": "Image", "color": color}, press])
    scene.add(name + " label", oid, id=oid + "_label", rect=full_rect(),
              components=[{"type": "Text", "text": label, "font_size": 40, "color": "#ffffff"}])
    return oid


def text(scene, name, parent, rect_, value, size=40, color="#ffffff", id=None):
    return scene.add(name, parent, id=id, rect=rect_,
                     components=[{"type": "Text", "text": value, "font_size": size, "color": color}])


def panel(scene, name, parent, rect_, color, active=False, id=None, extra=()):
    return scene.add(name, parent, id=id, rect=rect_, active=active,
                     components=[{"type": "Image", "color": color}, *extra])


def call_on(target, component, op, arg=None):
    """A button binding that calls `component.op` on the object `target`."""
    b = {"call": f"{component}.{op}", "on": target}
    if arg is not None:
        b["arg"] = arg
    return b


def render(scene_name, s):
    """The scene file's text: one object per line, so that changes diff well."""
    lines = ['{"scene": "%s",' % scene_name, ' "objects": [']
    for i, o in enumerate(s.objects):
        sep = "," if i + 1 < len(s.objects) else ""
        lines.append("  " + json.dumps(o, separators=(", ", ": ")) + sep)
    lines.append(" ]}")
    return "\n".join(lines) + "\n"


def write_or_check(path, text, check):
    """Writes `text` to `path`, or with `check` only compares; returns the exit status."""
    if check:
        current = path.read_text() if path.exists() else ""
        if current != text:
            print(f"{path.name} is out of date: run tools/{Path(sys.argv[0]).name}", file=sys.stderr)
            return 1
        return 0
    path.write_text(text)
    return 0


# ---------------------------------------------------------------- the screen's visual language
# One palette and one type scale for the menus and the HUD. The colours that carry white text
# keep a contrast of at least 4.5:1 with it (the HUD's backings over snow as well); the
# scenes' own colours are mapped onto the palette by restyle().

PALETTE = {
    "go": "#b84a32",        # the button that goes on (PLAY, OK, START, NEXT)
    "action": "#2a7f74",    # other buttons that do something
    "neutral": "#3d5a80",   # choices, links, settings
    "back": "#5a4a6b",      # BACK, NO and the like
    "hud": "#0b1d33d0",     # backings of the HUD's texts and icons
    "panel": "#14243df0",   # panels
    "dim": "#050b14d2",     # what lies over the game behind a panel (opaque enough to hide it)
    "accent": "#ffd166",    # titles, coins, stars
    "ok": "#52d1a0",        # fastened, done
    "warn": "#ff6b6b",      # open, missing
    "text": "#f1faee",
}

TYPE = {"title": 80, "heading": 56, "body": 40, "hint": 28}

# The colours the generators used before the palette, and what each becomes.
RESTYLE = {
    "#e76f51": PALETTE["go"], "#2a9d8f": PALETTE["action"], "#457b9d": PALETTE["neutral"],
    "#6d597a": PALETTE["back"], "#e9c46a": PALETTE["neutral"], "#264653": PALETTE["neutral"],
    "#1d3557": PALETTE["neutral"],
}


def restyle(s):
    """Every button's colour onto the palette (its alpha kept)."""
    for o in s.objects:
        comps = o.get("components", [])
        if not any(c["type"] == "Button" for c in comps):
            continue
        for c in comps:
            if c["type"] == "Image" and c["color"][:7].lower() in RESTYLE:
                c["color"] = RESTYLE[c["color"][:7].lower()] + c["color"][7:]


def find_object(s, oid):
    return next(o for o in s.objects if o["name"] == oid)


def icon(scene, name, parent, rect_, symbol, color=PALETTE["text"], id=None, active=None):
    """A symbol of the UI's icon set (src/platform/scene/icons.h), as tall as its rectangle."""
    return scene.add(name, parent, id=id, rect=rect_, active=active,
                     components=[{"type": "Icon", "icon": symbol, "color": color}])


def set_action(s, oid, action):
    """The player's actions that press the button (their keys and controller buttons); its
    own key, if it had one, goes."""
    for c in find_object(s, oid)["components"]:
        if c["type"] == "Button":
            c.pop("key", None)
            c["action"] = action


def touch_only(s, oid):
    """The object and what is below it show only while the on-screen controls do."""
    find_object(s, oid).setdefault("components", []).append({"type": "TouchOnly"})
