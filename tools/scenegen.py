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
