"""The gameplay scene on the desktop's screen, for tools/gen_gameplay.py: the HUD's buttons with
their icons and keys, the texts on their backings, the pause card and its help page.
"""

from scenegen import PALETTE, TYPE, button, call_on, find_object, icon, rect, restyle, set_action
from scenegen import text, touch_only

# A desktop player sees the 3D view, the HUD and the ads: the on-screen wheel, pedals and the
# buttons only a finger needs are TouchOnly (they show once a finger touches the screen), and
# every action has a key and a controller button, shown on its button. The pause panel is a
# card in the middle, clear of the pause's rectangle ad at the bottom left, and its help page
# takes the card's place.

DESKTOP_HELP = [
    "Steer: Left / Right or A / D, a controller's left stick",
    "Gas: Up or W, the right trigger.  Brake: Down, S or Space, the left trigger",
    "Seat belt: B (LB).  Camera view: C (Y).  Horn: H (X).  Pause: Esc (Start)",
    "Buckle up before you drive: the belt icon shows whether it is fastened",
    "Follow the blue arrow over the truck; on the map the yellow dot is where to go next",
    "Keys can be changed in the menu: SETTINGS, then KEYS",
]


def reparent(s, oid, parent, r=None):
    o = find_object(s, oid)
    o["parent"] = parent
    if r is not None:
        o["rect"] = r


def set_text(s, oid, value, size=None, color=None):
    for c in find_object(s, oid)["components"]:
        if c["type"] == "Text":
            c["text"] = value
            if size:
                c["font_size"] = size
            if color:
                c["color"] = color


def set_color(s, oid, color):
    for c in find_object(s, oid)["components"]:
        if c["type"] == "Image":
            c["color"] = color


def hud_icon_button(s, oid, r, symbol, action, on_click=None):
    """A square HUD button with an icon; its hint shows its action's key."""
    o = find_object(s, oid)
    o["rect"] = r
    if on_click is not None:
        for c in o["components"]:
            if c["type"] == "Button":
                c["on_click"] = on_click
    set_color(s, oid, PALETTE["hud"])
    set_action(s, oid, action)
    set_text(s, oid + "_label", "")
    icon(s, oid + " icon", oid, rect(0.42, 0.45, 64, 64), symbol, id=oid + "_icon")


def desktop_controls(s):
    """The touch layout to the right, the actions a key presses on the left."""
    for oid in ("belt_on_button", "belt_off_button", "steer_button", "btns_button",
                "control_wheel", "control_brake", "control_gas"):
        touch_only(s, oid)
    for k, oid in enumerate(("belt_on_button", "belt_off_button", "steer_button", "btns_button")):
        find_object(s, oid)["rect"] = rect(0.94, 0.34 + k * 0.09, 170, 80)
    # The seat belt: the truck's belt, its state, and the key that fastens or opens it.
    s.add("belt button", "hud", id="belt_button", rect=rect(0.045, 0.3, 110, 110),
          components=[{"type": "Image", "color": PALETTE["hud"]},
                      {"type": "Button", "action": "belt",
                       "on_click": [call_on("belt_button", "SeatBeltIcon", "Toggle")]},
                      {"type": "SeatBeltIcon", "belt_on": "belt_on_button",
                       "belt_off": "belt_off_button", "badge": "belt_badge"}])
    belt = find_object(s, "belt")
    belt["parent"] = "belt_button"
    belt["rect"] = rect(0.42, 0.45, 64, 64)
    belt["components"][0] = {"type": "Icon", "icon": "seat-recline-normal", "color": PALETTE["text"]}
    icon(s, "belt badge", "belt_button", rect(0.22, 0.22, 34, 34), "alert-circle", PALETTE["warn"],
         id="belt_badge")
    for oid, op in (("belt_on_button", "Fastened"), ("belt_off_button", "Opened")):
        for c in find_object(s, oid)["components"]:
            if c["type"] == "Button":
                c["on_click"].append(call_on("belt_button", "SeatBeltIcon", op))
    hud_icon_button(s, "view_button", rect(0.045, 0.42, 110, 110), "video", "camera")
    hud_icon_button(s, "horn_button", rect(0.045, 0.54, 110, 110), "bullhorn", "horn")
    hud_icon_button(s, "pause_button", find_object(s, "pause_button")["rect"], "pause", "pause")
    set_action(s, "resume_button", "confirm pause")
    for oid, action in (("ok_button", "confirm"), ("startbtn", "confirm"), ("next_button", "confirm"),
                        ("end_home_button", "back"), ("help_ok_button", "confirm back")):
        set_action(s, oid, action)


def desktop_hud(s):
    """The HUD's texts on backings dark enough for 4.5:1 over snow and sky; the belt messages
    and the checkpoint stars in the same colours."""
    # The level label and the objective step on one backing, between the top banners.
    s.add("hud title", "hud", id="hud_title", rect=rect(0.5, 0.075, 620, 140),
          components=[{"type": "Image", "color": PALETTE["hud"], "raycast_target": False}])
    reparent(s, "level_label", "hud_title", rect(0.5, 0.3, 600, 60))
    reparent(s, "guide_step", "hud_title", rect(0.5, 0.72, 600, 56))
    set_text(s, "level_label", "Level :", TYPE["hint"] + 8, PALETTE["text"])
    set_text(s, "guide_step", "", TYPE["hint"] + 8, PALETTE["accent"])
    for oid in ("speedometer", "time_panel"):
        set_color(s, oid, PALETTE["hud"])
    set_color(s, "completpnl", PALETTE["action"] + "ee")
    # The mission's messages below the title's backing, one row each, so that none covers
    # another: the crane's and the bay's, the police posts', the belt's.
    for oid, y in (("bpnl", 0.215), ("parkpnl", 0.215), ("procespnl", 0.34), ("procespnl1", 0.34),
                   ("procespnll5", 0.34), ("procespn5", 0.34), ("image3", 0.34), ("image4", 0.34),
                   ("beltclose", 0.45), ("beltopn", 0.45)):
        find_object(s, oid)["rect"]["anchor"][1] = y
    find_object(s, "help_ok_button")["rect"] = rect(0.5, 0.9, 380, 100)
    set_color(s, "beltclose", "#1f6f66ee")
    set_color(s, "beltopn", "#8e2c22ee")
    # The checkpoint stars: the star model in front of the truck camera, turning and swelling
    # for the 2 s the mission shows one (the checkpoint's chime plays with it).
    for k, star in enumerate(("Star", "Star1", "Star2")):
        o = find_object(s, star)
        o.pop("rect", None)
        o["parent"] = "truck_camera"
        o["position"] = [(k - 1) * 1.2, 2.3, 8.0]
        o["components"] = [{"type": "Model", "model": "star"},
                           {"type": "Animation", "clip": {"length": 1.0, "loop": True, "tracks": [
                               {"target": "", "property": "rotation",
                                "keys": [[0, [0, 0, 0]], [1.0, [0, 360, 0]]]},
                               {"target": "", "property": "scale",
                                "keys": [[0, [0.6, 0.6, 0.6]], [0.25, [1.2, 1.2, 1.2]], [1.0, [1, 1, 1]]]}]}}]


def help_lines(s, parent, oid, top, step, size):
    for k, line in enumerate(DESKTOP_HELP):
        lid = f"{oid}_line_{k + 1}"
        if lid in s.ids:
            reparent(s, lid, parent, rect(0.5, top + k * step, 1440, 50))
            set_text(s, lid, line, size)
        else:
            text(s, f"{oid} line {k + 1}", parent, rect(0.5, top + k * step, 1440, 50), line, size,
                 id=lid)


def desktop_pause(s):
    """The pause panel: a card in the middle above the rectangle ad's reach (at 4:3 it covers
    the reference screen's left 800 pixels below y 593), and the help on a page of its own."""
    set_color(s, "pasuepnl", PALETTE["dim"])
    s.add("pause menu", "pasuepnl", id="pause_menu", rect=rect(0.5, 0.33, 900, 470),
          components=[{"type": "Image", "color": PALETTE["panel"]}])
    reparent(s, "paused_title", "pause_menu", rect(0.5, 0.14, 800, 90))
    set_text(s, "paused_title", "PAUSED", TYPE["heading"], PALETTE["accent"])
    for k, oid in enumerate(("resume_button", "pause_restart_button", "pause_home_button")):
        reparent(s, oid, "pause_menu", rect(0.28, 0.38 + k * 0.22, 380, 90))
    for k, oid in enumerate(("map_button", "help_button")):
        reparent(s, oid, "pause_menu", rect(0.72, 0.38 + k * 0.22, 380, 90))
    page = s.add("pause help", "pasuepnl", id="pause_help", rect=rect(0.5, 0.325, 1560, 480),
                 active=False, components=[{"type": "Image", "color": PALETTE["panel"]}])
    text(s, "pause help title", page, rect(0.5, 0.1, 800, 60), "HOW TO DRIVE", TYPE["hint"] + 16,
         PALETTE["accent"], id="pause_help_title")
    help_lines(s, page, "pause_help", 0.23, 0.105, 30)
    button(s, "help back", page, rect(0.5, 0.89, 300, 80), "BACK",
           [{"deactivate": "pause_help"}, {"activate": "pause_menu"}], PALETTE["back"],
           id="help_back_button")
    set_action(s, "help_back_button", "back confirm")
    for c in find_object(s, "help_button")["components"]:
        if c["type"] == "Button":
            c["on_click"] = [{"deactivate": "pause_menu"}, {"activate": "pause_help"}]
    # The first start's help says the same.
    help_lines(s, "first_help", "first_help", 0.22, 0.1, 32)


def desktop_screen(s):
    desktop_controls(s)
    desktop_hud(s)
    desktop_pause(s)
    restyle(s)
    return s
