#!/usr/bin/env python3
"""Writes data/scenes/mainscen7.json, the main menu scene.

The ten level buttons and their locks follow a grid, so the scene is made here rather than by
hand. `--check` (used by the tests) fails when the committed scene is out of date.
"""

import argparse
import re
import sys
from pathlib import Path

from scenegen import SCENES, Scene, button, call_on, full_rect, panel, rect, render, text, write_or_check
from scenegen import PALETTE, TYPE, find_object, icon, restyle, set_action
import scene_records


def menu(op, arg=None):
    return call_on("Menu", "mainscen7", op, arg)


ABOUT = [
    "Snowhaul: ten deliveries across a frozen valley.",
    "Stop at the police posts, load at the yard, park in the green bay.",
    "Every finished level pays 300 coins and opens the next one.",
]


def find(s, oid):
    return next(o for o in s.objects if o["name"] == oid)


def add_privacy_options(s, settings):
    """The settings panel's "Privacy" entry, which opens the consent form again."""
    s.add("PrivacyOptions", components=[{"type": "PrivacyOptions"}])
    button(s, "privacy_options_button", settings, rect(0.88, 0.9, 300, 90), "PRIVACY",
           [call_on("PrivacyOptions", "PrivacyOptions", "ShowPrivacyOptionsForm")], "#6d597a")


def keep_clear_of_banners(s):
    """The menu's banners sit in the top corners (320x50 dp: 640x100 reference pixels at 16:9,
    less of the reference screen in wider windows, above it in narrower ones): the coin counter
    goes just below the top-right one, and the panels' titles below the banners' height."""
    find(s, "coins_panel")["rect"] = rect(0.9, 0.15, 300, 90)
    find(s, "title")["rect"] = rect(0.5, 0.2, 1200, 160)
    for title in ("levels_title", "settings_title"):
        find(s, title)["rect"] = rect(0.5, 0.16, 900, 120)


def add_turntable_truck(s, stand):
    """The gameplay truck's models on the stand: its origin 1 m up, so that the wheels (0.3 m
    below it, as their suspension mounts are) rest on the stand; the load is level 1's crates."""
    def model(name, node=None):
        return [{"type": "Model", "model": name, **({"node": node} if node else {})}]

    y = 1.0
    s.add("truck_chassis", stand, position=[0, y + 0.4, 0], components=model("truck", "chassis"),
          shape={"kind": "box", "size": [2.4, 0.8, 8.4], "color": "#37474f"})
    s.add("truck_cab", stand, position=[0, y + 1.8, 3.0], components=model("truck", "cab"),
          shape={"kind": "box", "size": [2.5, 2.2, 2.2], "color": "#c62828"})
    s.add("truck_bed", stand, position=[0, y + 1.0, -1.2], components=model("truck", "bed"),
          shape={"kind": "box", "size": [2.5, 0.4, 5.6], "color": "#455a64"})
    s.add("truck_load", stand, position=[0, y + 1.8, -1.2], components=model("cargo_0"),
          shape={"kind": "box", "size": [2.2, 1.2, 4.5], "color": "#8d6e63"})
    for a, z in enumerate([2.9, -1.3, -2.7]):
        for side, x in (("l", -1.1), ("r", 1.1)):
            s.add(f"truck_wheel_{a}_{side}", stand, position=[x, y - 0.3, z], rotation=[0, 0, 90],
                  components=model("wheel"),
                  shape={"kind": "cylinder", "size": [1.1, 0.5, 1.1], "color": "#212121"})


def build():
    s = Scene()
    # A truck turning on its stand behind the menu.
    s.add("Main Camera", position=[0, 3, -11], rotation=[10, 0, 0],
          components=[{"type": "Camera", "depth": 0, "field_of_view": 55}])
    s.add("Sun", position=[0, 50, 0], rotation=[50, 30, 0])
    s.add("ground", position=[0, -0.1, 0], shape={"kind": "plane", "size": [80, 1, 80], "color": "#eef3f8"})
    stand = s.add("stand", position=[0, 0, 0], shape={"kind": "cylinder", "size": [9, 0.3, 9], "color": "#90a4ae"},
                  components=[{"type": "camrotan", "speed": 12}])
    add_turntable_truck(s, stand)
    s.add("menu_music", components=[{"type": "AudioSource", "clip": "menu_music", "loop": True,
                                      "play_on_enable": True, "volume": 0.8}])
    s.add("menu_sounds", components=[{"type": "AudioSource", "clip": "click", "volume": 0.8}])

    canvas = s.add("Canvas", rect=full_rect())
    panel(s, "background", canvas, full_rect(), "#1d355766", active=True)
    coins = panel(s, "coins_panel", canvas, rect(0.9, 0.06, 300, 90), "#264653dd", active=True)
    s.add("coin", coins, rect=rect(0.18, 0.5, 60, 60), components=[{"type": "Image", "color": "#ffd166"}])
    text(s, "COINS", coins, rect(0.62, 0.5, 200, 80), "0", 48, "#ffd166")

    # The main menu panel.
    main = panel(s, "menupnl", canvas, full_rect(), "#00000000", active=True)
    text(s, "title", main, rect(0.5, 0.16, 1200, 160), "SNOWHAUL", 140, "#f1faee")
    for i, (name, label, op) in enumerate((("play_button", "PLAY", "play"),
                                           ("settings_button", "SETTINGS", "SETTING"),
                                           ("about_button", "ABOUT", "aboutbtn"),
                                           ("exit_button", "EXIT", "exit"))):
        button(s, name, main, rect(0.5, 0.36 + i * 0.13, 460, 110), label, [menu(op)],
               "#e76f51" if i == 0 else "#2a9d8f")
    for i, (name, label, op) in enumerate((("rate_button", "RATE US", "rateus"),
                                           ("more_button", "MORE GAMES", "more"),
                                           ("privacy_button", "PRIVACY", "pp"),
                                           ("other_game_button", "HARBOUR CRANE", "Ad"))):
        button(s, name, main, rect(0.14 + i * 0.24, 0.92, 380, 90), label, [menu(op)], "#457b9d")

    # The mode panel.
    mode = panel(s, "modepnl", canvas, full_rect(), "#1d3557cc")
    text(s, "mode_title", mode, rect(0.5, 0.2, 900, 120), "CHOOSE A MODE", 80)
    button(s, "career_button", mode, rect(0.5, 0.5, 520, 140), "CAREER", [menu("mode")], "#e76f51")
    button(s, "mode_back_button", mode, rect(0.1, 0.9, 240, 90), "BACK", [menu("modeback")], "#6d597a", key="Escape")

    # The level selection panel: ten buttons; lock L covers the button of level L + 1, the last
    # lock the badge for finishing all ten.
    levels = panel(s, "levlpnl", canvas, full_rect(), "#1d3557cc")
    text(s, "levels_title", levels, rect(0.5, 0.12, 900, 120), "SELECT A LEVEL", 80)
    spots = []
    for lvl in range(10):
        col, row = lvl % 5, lvl // 5
        spot = rect(0.2 + col * 0.15, 0.38 + row * 0.26, 220, 200)
        spots.append(spot)
        button(s, f"level_button_{lvl + 1}", levels, spot, str(lvl + 1), [menu("levels", lvl)], "#2a9d8f")
    badge = s.add("all_done_badge", levels, rect=rect(0.5, 0.9, 560, 90),
                  components=[{"type": "Image", "color": "#ffd166"}])
    text(s, "all_done_text", badge, full_rect(), "ALL TEN DELIVERED!", 44, "#1d3557")
    locks = []
    for entry in range(10):
        target = spots[entry + 1] if entry < 9 else rect(0.5, 0.9, 580, 100)
        lock = s.add(f"lock_{entry}", levels, rect=target,
                     components=[{"type": "Image", "color": "#000000c0"}])
        text(s, f"lock_{entry}_text", lock, full_rect(), "LOCKED" if entry < 9 else "", 36, "#cccccc")
        locks.append(lock)
    button(s, "levels_back_button", levels, rect(0.1, 0.9, 240, 90), "BACK", [menu("LVLeback")], "#6d597a", key="Escape")

    # Settings: the two volume sliders (a press selects one for saving) and the controls.
    settings = panel(s, "setngpnl", canvas, full_rect(), "#1d3557ee")
    text(s, "settings_title", settings, rect(0.5, 0.12, 900, 120), "SETTINGS", 80)
    for row, (name, label, value, selector) in enumerate((("music_slider", "MUSIC", 0.8, 1),
                                                          ("sound_slider", "SOUND", 0.8, 2))):
        y = 0.32 + row * 0.16
        text(s, name + "_label", settings, rect(0.3, y, 300, 80), label, 48)
        s.add(name, settings, rect=rect(0.58, y, 640, 60),
              components=[{"type": "Image", "color": "#a8dadc"},
                          {"type": "Slider", "min_value": 0, "max_value": 1, "value": value},
                          {"type": "Button", "on_click": [call_on("Menu", "AudioSystem", "Button", selector)]}])
    text(s, "controls_label", settings, rect(0.5, 0.62, 600, 80), "CONTROLS", 48)
    button(s, "steer_button", settings, rect(0.38, 0.74, 320, 100), "WHEEL", [menu("Steer")], "#6d597a")
    button(s, "buttons_button", settings, rect(0.62, 0.74, 320, 100), "ARROWS", [menu("Btns")], "#6d597a")
    button(s, "settings_back_button", settings, rect(0.1, 0.9, 240, 90), "BACK", [menu("STNGBACK")], "#6d597a", key="Escape")
    add_privacy_options(s, settings)

    # About: a turning snowflake and lines typed out when the panel opens.
    about = panel(s, "aboutpnl", canvas, full_rect(), "#1d3557ee")
    s.add("panl", about, rect=rect(0.5, 0.22, 160, 160),
          components=[{"type": "Image", "color": "#f1faee"},
                      {"type": "Animation", "clip": {"length": 4, "loop": True, "tracks": [
                          {"target": "", "property": "rotation", "keys": [[0, [0, 0, 0]], [4, [0, 0, 360]]]}]}}])
    for i, line in enumerate(ABOUT):
        s.add(f"about_line_{i + 1}", about, rect=rect(0.5, 0.45 + i * 0.1, 1500, 80),
              components=[{"type": "Text", "text": line, "font_size": 40},
                          {"type": "AudioSource", "clip": "typing", "volume": 0.5},
                          {"type": "AutoTypeText", "letterPause": 0.05, "sound": "typing"}])
    button(s, "about_back_button", about, rect(0.1, 0.9, 240, 90), "BACK", [menu("aboutback")], "#6d597a", key="Escape")

    # Leaving.
    leave = panel(s, "exitpannel", canvas, rect(0.5, 0.5, 900, 460), "#1d3557f0")
    text(s, "exit_question", leave, rect(0.5, 0.3, 800, 100), "Leave the game?", 60)
    button(s, "yes_button", leave, rect(0.3, 0.75, 260, 110), "YES", [menu("YES")], "#e76f51")
    button(s, "no_button", leave, rect(0.7, 0.75, 260, 110), "NO", [menu("NO")], "#2a9d8f", key="Escape")

    # The loading stops.
    short = panel(s, "lodpanl1", canvas, full_rect(), "#000000dd")
    text(s, "lodpanl1_text", short, rect(0.5, 0.5, 800, 100), "Loading...", 64)
    long_ = panel(s, "loadingpanel", canvas, full_rect(), "#000000f0")
    text(s, "loadingpanel_text", long_, rect(0.5, 0.5, 900, 100), "Loading the level...", 64)

    s.add("Menu", components=[
        {"type": "mainscen7", "menupnl": "menupnl", "levlpnl": "levlpnl", "exitpannel": "exitpannel",
         "setngpnl": "setngpnl", "modepnl": "modepnl", "loadingpanel": "loadingpanel",
         "aboutpnl": "aboutpnl", "panl": "panl", "lodpanl1": "lodpanl1", "levellock": locks,
         "COINS": "COINS"},
        {"type": "AudioSystem", "Music": "music_slider", "Sound": "sound_slider",
         "MusicClip": "menu_music", "SoundClip": "menu_sounds"}])
    keep_clear_of_banners(s)
    return s


def components_of(o, kind):
    return [c for c in o.get("components", []) if c["type"] == kind]


def player_comfort(s):
    """What makes the menu pleasant to use, over the objects build() made: every button clicks
    through the sound volume, the saved volumes are heard from the start, the locks hide what
    they cover, and the about lines are typed out at every opening."""
    click = call_on("menu_sounds", "AudioSource", "PlayOneShot")
    for o in s.objects:
        for b in components_of(o, "Button"):
            b["on_click"] = [click] + b["on_click"]
        if o["name"].startswith("lock_") and not o["name"].endswith("_text"):
            for image in components_of(o, "Image"):
                image["color"] = "#101820ff"
        if o["name"].startswith("about_line_"):
            comps = o["components"]
            comps.insert(1, {"type": "RestoreText"})
            for source in components_of(o, "AudioSource"):
                source["channel"] = "sound"
    s.add("volumes", components=[{"type": "VolumeChannels", "music_sources": ["menu_music"],
                                  "sound_sources": ["menu_sounds"]}])
    # The control scheme chosen here is kept for the next run and shows as selected.
    s.add("options", components=[{"type": "PlayerOptions", "wheel_button": "steer_button",
                                  "buttons_button": "buttons_button"}])
    return s


# ---------------------------------------------------------------- the desktop screen
# Enter and Escape on every panel (each panel's go-on and back buttons name their actions),
# the icons of the UI's icon set in place of coloured squares, the about panel with the game's
# logo, its version and credits.

CREDITS = [
    "Built with SDL2, OpenGL, Dear ImGui, Bullet Physics and TinyGLTF.",
    "Icons: Material Design Icons. Type: DejaVu Sans. Models made with Blender.",
]


def game_version():
    text_ = (Path(__file__).resolve().parent.parent / "CMakeLists.txt").read_text()
    return re.search(r"project\(snowhaul [^)]*VERSION ([0-9.]+)", text_).group(1)


def desktop_keys(s):
    # The BACK buttons wide enough for their label and key cap.
    for oid in ("mode_back_button", "levels_back_button", "settings_back_button", "about_back_button"):
        find_object(s, oid)["rect"] = rect(0.1, 0.9, 300, 90)
    find_object(s, "paint_back_button")["rect"] = rect(0.1, 0.92, 300, 90)
    for oid, action in (("play_button", "confirm"), ("exit_button", "back"),
                        ("career_button", "confirm"), ("mode_back_button", "back"),
                        ("levels_back_button", "back"), ("settings_back_button", "back confirm"),
                        ("about_back_button", "back confirm"), ("yes_button", "confirm"),
                        ("no_button", "back")):
        set_action(s, oid, action)
    # Enter takes the last level that is open: the front one of those a press would reach.
    for lvl in range(10):
        set_action(s, f"level_button_{lvl + 1}", "confirm")


def desktop_icons(s):
    coin = find_object(s, "coin")
    coin["components"] = [{"type": "Icon", "icon": "coin", "color": PALETTE["accent"]}]
    for entry in range(10):
        lock = f"lock_{entry}"
        icon(s, lock + " icon", lock, rect(0.5, 0.32, 64, 64), "lock", "#cccccc", id=lock + "_icon")
        for c in find_object(s, lock + "_text")["components"]:
            if c["type"] == "Text":
                c["font_size"] = TYPE["hint"]
                if entry == 9:
                    c["text"] = "DELIVER ALL TEN FOR THE BADGE"
        find_object(s, lock + "_text")["rect"] = rect(0.5, 0.72, 520, 44)
    # The about panel: the logo turns as the snowflake did, then the words, the version and
    # the credits.
    panl = find_object(s, "panl")
    panl["rect"] = rect(0.5, 0.2, 200, 200)
    panl["components"][0] = {"type": "Image", "color": "#ffffff", "sprite": "logo.png",
                             "raycast_target": False}
    for i in range(len(ABOUT)):
        find_object(s, f"about_line_{i + 1}")["rect"] = rect(0.5, 0.4 + i * 0.075, 1500, 64)
    text(s, "about version", "aboutpnl", rect(0.5, 0.64, 900, 50), "Snowhaul " + game_version(),
         TYPE["hint"], PALETTE["accent"], id="about_version")
    for i, line in enumerate(CREDITS):
        text(s, f"about credit {i + 1}", "aboutpnl", rect(0.5, 0.71 + i * 0.055, 1500, 44), line,
             TYPE["hint"] - 2, "#c9d6df", id=f"about_credit_{i + 1}")


KEY_ROWS = 8  # the actions whose keys the player chooses (src/platform/scene/actions.h)
GRAPHICS = [("window", "Window"), ("scale", "Scale"), ("shadows", "Shadows"), ("snow", "Snow"),
            ("antialiasing", "Antialiasing"), ("vsync", "Vsync")]


def desktop_settings(s):
    """The settings panel in three pages behind tabs: GENERAL (the volumes, the touch layout
    and whether the on-screen controls always show), KEYS (each action's key, RESET) and
    GRAPHICS (applied at once, kept for the next run)."""
    pages = ["settings_general", "settings_keys", "settings_graphics"]
    for k, (page, label) in enumerate(zip(pages, ("GENERAL", "KEYS", "GRAPHICS"))):
        s.add(page.replace("_", " "), "setngpnl", id=page, rect=full_rect(), active=k == 0)
        tab = f"tab_{page[9:]}"
        binds = [{"activate": p} if p == page else {"deactivate": p} for p in pages]
        binds += [{"activate": f"tab_{p[9:]}_mark"} if p == page else {"deactivate": f"tab_{p[9:]}_mark"}
                  for p in pages]
        button(s, tab, "setngpnl", rect(0.34 + k * 0.16, 0.28, 280, 76), label, binds, PALETTE["neutral"],
               id=tab)
        s.add(tab + " mark", tab, id=tab + "_mark", rect=rect(0.5, 0.94, 200, 8), active=k == 0,
              components=[{"type": "Image", "color": PALETTE["accent"], "raycast_target": False}])
    # GENERAL: what the panel had.
    # The ghost's switch too, above the bottom banner's slot.
    general = {"music_slider_label": rect(0.3, 0.38, 300, 80), "music_slider": rect(0.58, 0.38, 640, 60),
               "sound_slider_label": rect(0.3, 0.48, 300, 80), "sound_slider": rect(0.58, 0.48, 640, 60),
               "controls_label": rect(0.5, 0.57, 900, 60), "steer_button": rect(0.38, 0.65, 320, 90),
               "buttons_button": rect(0.62, 0.65, 320, 90), "ghost_button": rect(0.5, 0.845, 360, 76)}
    for oid, r in general.items():
        o = find_object(s, oid)
        o["parent"] = "settings_general"
        o["rect"] = r
    for c in find_object(s, "controls_label")["components"]:
        c["text"] = "ON-SCREEN CONTROLS (A FINGER ON THE SCREEN)"
        c["font_size"] = TYPE["hint"] + 4
    button(s, "touch controls", "settings_general", rect(0.5, 0.75, 820, 80), "ON-SCREEN CONTROLS: ON TOUCH",
           [call_on("setngpnl", "GraphicsOptions", "TouchControls")], PALETTE["neutral"],
           id="touch_controls_button")
    # KEYS: a row per action, two columns; a row waits for the next key.
    rows = []
    for i in range(KEY_ROWS):
        col, row = i // 4, i % 4
        oid = f"key_row_{i}"
        button(s, oid.replace("_", " "), "settings_keys", rect(0.32 + col * 0.36, 0.40 + row * 0.095, 600, 80),
               "", [call_on("settings_keys", "KeyBindings", "Pick", i)], PALETTE["neutral"], id=oid)
        rows.append(oid + "_label")
    text(s, "keys message", "settings_keys", rect(0.5, 0.79, 1300, 50), "Press a row, then the key you want",
         TYPE["hint"], PALETTE["accent"], id="keys_message")
    button(s, "keys reset", "settings_keys", rect(0.5, 0.875, 300, 80), "RESET",
           [call_on("settings_keys", "KeyBindings", "Reset")], PALETTE["back"], id="keys_reset_button")
    find_object(s, "settings_keys")["components"] = [
        {"type": "KeyBindings", "rows": rows, "message": "keys_message"}]
    # GRAPHICS: a button per option, its label the option's value.
    for i, (name, op) in enumerate(GRAPHICS):
        col, row = i % 2, i // 2
        button(s, f"graphics {name}", "settings_graphics", rect(0.32 + col * 0.36, 0.42 + row * 0.12, 600, 86),
               "", [call_on("setngpnl", "GraphicsOptions", op)], PALETTE["neutral"], id=f"graphics_{name}")
    text(s, "graphics note", "settings_graphics", rect(0.5, 0.8, 1300, 50),
         "Applied at once in the window, and kept for the next run", TYPE["hint"], "#c9d6df",
         id="graphics_note")
    find_object(s, "setngpnl")["components"].append(
        {"type": "GraphicsOptions", **{f"{name}_label": f"graphics_{name}_label" for name, _ in GRAPHICS},
         "touch_label": "touch_controls_button_label"})


def desktop_screen(s):
    desktop_keys(s)
    desktop_icons(s)
    desktop_settings(s)
    restyle(s)
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="fail if the committed scene differs")
    args = ap.parse_args()
    s = build()
    scene_records.add_menu(s)
    return write_or_check(SCENES / "mainscen7.json", render("mainscen7", player_comfort(desktop_screen(s))),
                          args.check)


if __name__ == "__main__":
    sys.exit(main())
