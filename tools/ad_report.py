#!/usr/bin/env python3
"""The ad-experience report of a game trace (snowhaul --trace FILE).

    tools/ad_report.py TRACE... [--windows 1920x1080,1440x1080,2520x1080] [--until SECONDS]
                       [--check] [--max-per-minute X] [--max-before-driving N] [--json]

For each session (one run of the game) it prints: the full-screen ads per minute of play, the
shortest gap between two full-screen ads, the full-screen ads before the first second of
driving, each banner's time on screen per scene, and every moment a banner or a full-screen ad
covered a control (button, slider) or something the player reads (a text, an icon), laid out
at each window size: the UI on its reference screen scaled to fit and centred, the banners at
the window's edges in dp as the desktop has them (540 dp to the window's height).

With --check it exits 1 when a banner covers a control, a text or an icon at any of the window
sizes, naming each, and, with --max-per-minute or --max-before-driving, when a session shows
more full-screen ads a minute of play, or more before the first second of driving; a trace it
cannot read is exit 2 with one line naming the file and line.
"""

import argparse
import json
import sys

# The desktop's screen: 540 dp to the window's height (src/platform/desktop).
SCREEN_HEIGHT_DP = 540
DEFAULT_WINDOWS = "1920x1080,1440x1080,2520x1080"  # the reference 16:9, 4:3 and 21:9
FULL_SCREEN_OPEN = "full-screen"


class TraceError(Exception):
    pass


def banner_size_dp(size, screen_w, screen_h):
    """The network's sizes (src/platform/sandbox/ad_network.cpp, banner_size_dp)."""
    if size == "standard":
        return 320, 50
    if size == "medium_rectangle":
        return 300, 250
    if size == "smart":
        return screen_w, 32 if screen_h <= 400 else 50 if screen_h <= 720 else 90
    if size.startswith("adaptive_"):
        w = screen_w if size == "adaptive_full_width" else max(0, int(size[len("adaptive_"):]))
        cap = max(50, min(90, int(screen_h * 0.15)))
        h = min(max(int(w * 50.0 / 320.0 + 0.5), 50), cap)
        return w, h
    return 320, 50


def banner_rect(b, width, height):
    """A banner's rectangle in window pixels, anchored as the network anchors it."""
    scale = height / SCREEN_HEIGHT_DP
    sw, sh = int(width / scale), SCREEN_HEIGHT_DP
    w, h = banner_size_dp(b["size"], sw, sh)
    pos = b["pos"]
    x = 0 if pos in ("top_left", "bottom_left") else sw - w if pos in ("top_right", "bottom_right") else (sw - w) // 2
    y = 0 if pos in ("top", "top_left", "top_right") else (sh - h) // 2 if pos == "center" else sh - h
    return (x * scale, y * scale, (x + w) * scale, (y + h) * scale)


def ui_rect(r, ref_w, ref_h, width, height):
    """A reference-screen rectangle in window pixels: scaled to fit, centred."""
    s = min(width / ref_w, height / ref_h)
    ox, oy = (width - ref_w * s) / 2, (height - ref_h * s) / 2
    return (ox + r[0] * s, oy + r[1] * s, ox + r[2] * s, oy + r[3] * s)


def overlap(a, b):
    """The overlap's width and height in pixels (0 when apart)."""
    return max(0.0, min(a[2], b[2]) - max(a[0], b[0])), max(0.0, min(a[3], b[3]) - max(a[1], b[1]))


class Session:
    def __init__(self, index):
        self.index = index
        self.start = None
        self.end = 0.0
        self.scene = ""
        self.banners = []          # on screen now
        self.full_screen = ""      # the format on screen now
        self.ui = {"ref": (1920, 1080), "items": []}
        self.opens = []            # (u, format) of each full-screen ad
        self.closes = []           # u of each close
        self.ad_time = 0.0
        self.drive_start = None    # when the gameplay buttons first showed
        self.banner_time = {}      # scene -> "pos size" -> seconds
        self.covers = {}           # key -> [first u, last u, seconds]
        self.last_u = None


def covered_items(session, width, height):
    """(banner, item) pairs overlapping now at that window size."""
    ref_w, ref_h = session.ui["ref"]
    out = []
    rects = [(b, banner_rect(b, width, height)) for b in session.banners]
    for kind, path, *r in session.ui["items"]:
        ir = ui_rect(r, ref_w, ref_h, width, height)
        for b, br in rects:
            w, h = overlap(ir, br)
            if w >= 1 and h >= 1:
                out.append((b, kind, path))
    return out


def advance(session, u, windows):
    """Accounts for the time from the last event to `u` in the state before it."""
    if session.last_u is None:
        session.last_u = u
        return
    dt = u - session.last_u
    if dt > 0:
        if session.full_screen:
            session.ad_time += dt
        else:
            per = session.banner_time.setdefault(session.scene, {})
            for b in session.banners:
                key = b["pos"] + " " + b["size"]
                per[key] = per.get(key, 0.0) + dt
            for width, height in windows:
                for b, kind, path in covered_items(session, width, height):
                    key = (session.scene, "%dx%d" % (width, height), b["pos"] + " " + b["size"], kind, path)
                    c = session.covers.setdefault(key, [session.last_u, u, 0.0])
                    c[1] = u
                    c[2] += dt
    session.last_u = u


def read_sessions(paths, windows, until=None):
    sessions = []
    for path in paths:
        s = None
        last_f = None
        try:
            f = open(path, encoding="utf-8")
        except OSError as e:
            raise TraceError("%s: %s" % (path, e.strerror))
        with f:
            for n, line in enumerate(f, 1):
                try:
                    ev = json.loads(line)
                    frame, u, kind = ev["f"], float(ev["u"]), ev["ev"]
                except (ValueError, KeyError, TypeError):
                    raise TraceError("%s:%d: not a trace event" % (path, n))
                if s is None or (last_f is not None and frame < last_f):
                    s = Session(len(sessions) + 1)
                    sessions.append(s)
                last_f = frame
                if s.start is None:
                    s.start = u
                if until is not None and u > s.start + until:
                    # Only the first `until` seconds: the rest of this session is left out.
                    if s.end < s.start + until:
                        advance(s, s.start + until, windows)
                        s.end = s.start + until
                    continue
                advance(s, u, windows)
                s.end = max(s.end, u)
                try:
                    if kind == "scene":
                        s.scene = ev["name"]
                    elif kind == "ad_screen":
                        s.banners = json.loads(ev["banners"])
                        fs = ev["full_screen"]
                        if fs and fs != s.full_screen:
                            s.opens.append((u, fs, s.scene))
                        if s.full_screen and not fs:
                            s.closes.append(u)
                        s.full_screen = fs
                    elif kind == "ui":
                        s.ui = {"ref": (float(ev["ref_w"]), float(ev["ref_h"])), "items": json.loads(ev["items"])}
                    elif kind == "active" and ev["obj"].endswith("gameplybtn") and ev["value"] is True:
                        if s.drive_start is None:
                            s.drive_start = u
                except (ValueError, KeyError, TypeError):
                    raise TraceError("%s:%d: a %s event without its fields" % (path, n, kind))
    return sessions


def summary(s, windows):
    play = max(0.0, (s.end - (s.start or 0)) - s.ad_time)
    gaps = [o[0] - c for c in s.closes for o in s.opens if o[0] >= c]
    shortest = None
    for i in range(1, len(s.opens)):
        closes_between = [c for c in s.closes if s.opens[i - 1][0] <= c <= s.opens[i][0]]
        gap = s.opens[i][0] - (closes_between[-1] if closes_between else s.opens[i - 1][0])
        shortest = gap if shortest is None else min(shortest, gap)
    del gaps
    before = [o for o in s.opens if s.drive_start is None or o[0] < s.drive_start + 1.0]
    banner_covers = sorted(
        ({"scene": k[0], "window": k[1], "banner": k[2], "kind": k[3], "element": k[4],
          "from": round(v[0], 3), "to": round(v[1], 3), "seconds": round(v[2], 3)}
         for k, v in s.covers.items()),
        key=lambda c: (c["from"], c["window"], c["element"]))
    return {
        "session": s.index,
        "seconds": round(s.end - (s.start or 0), 3),
        "play_seconds": round(play, 3),
        "full_screen_ads": len(s.opens),
        "full_screen_per_minute": round(len(s.opens) / (play / 60.0), 3) if play > 0 else 0.0,
        "full_screen_seconds": round(s.ad_time, 3),
        "shortest_gap_seconds": round(shortest, 3) if shortest is not None else None,
        "driving_from": round(s.drive_start, 3) if s.drive_start is not None else None,
        "full_screen_before_driving": len(before),
        "banner_seconds": {scene: {k: round(v, 3) for k, v in per.items()} for scene, per in s.banner_time.items() if per},
        "full_screen": [{"at": round(o[0], 3), "format": o[1], "scene": o[2]} for o in s.opens],
        "banner_covers": banner_covers,
    }


def print_summary(r, windows, limit):
    print("Session %d: %.1f s, %.1f s of play, %.1f s under full-screen ads" % (
        r["session"], r["seconds"], r["play_seconds"], r["full_screen_seconds"]))
    print("  full-screen ads: %d, %.2f per minute of play" % (r["full_screen_ads"], r["full_screen_per_minute"]))
    gap = r["shortest_gap_seconds"]
    print("  shortest gap between two full-screen ads: %s" % ("%.2f s" % gap if gap is not None else "none (fewer than two)"))
    d = r["driving_from"]
    print("  full-screen ads before the first second of driving: %d%s" % (
        r["full_screen_before_driving"], " (driving from %.1f s)" % d if d is not None else " (no driving)"))
    for ad in r["full_screen"]:
        print("    %8.2f s  %s in %s (covers every control on screen)" % (ad["at"], ad["format"], ad["scene"]))
    print("  banners on screen, per scene:")
    for scene, per in r["banner_seconds"].items():
        print("    %s: %s" % (scene, ", ".join("%s %.1f s" % (k, v) for k, v in sorted(per.items()))))
    covers = r["banner_covers"]
    print("  banners over controls, texts and icons at %s: %d" % (
        ", ".join("%dx%d" % w for w in windows), len(covers)))
    for c in covers[:limit]:
        print("    %8.2f-%.2f s  %s  %s  %s covers %s %s" % (
            c["from"], c["to"], c["window"], c["scene"], c["banner"], c["kind"], c["element"]))
    if len(covers) > limit:
        print("    ... and %d more (--json lists them all)" % (len(covers) - limit))


def over_limits(reports, per_minute, before_driving):
    """One line for each session over a limit on full-screen ads (a limit of None: none)."""
    out = []
    for r in reports:
        if per_minute is not None and r["full_screen_per_minute"] > per_minute:
            out.append("session %d: %.2f full-screen ads a minute of play, over %.2f" % (
                r["session"], r["full_screen_per_minute"], per_minute))
        if before_driving is not None and r["full_screen_before_driving"] > before_driving:
            out.append("session %d: %d full-screen ads before the first second of driving, over %d" % (
                r["session"], r["full_screen_before_driving"], before_driving))
    return out


def parse_windows(text):
    out = []
    for w in text.split(","):
        try:
            a, b = w.lower().split("x")
            out.append((int(a), int(b)))
        except ValueError:
            raise TraceError("--windows: expected WIDTHxHEIGHT, found \"%s\"" % w)
        if out[-1][0] <= 0 or out[-1][1] <= 0:
            raise TraceError("--windows: a window has a size, not \"%s\"" % w)
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("traces", nargs="+", metavar="TRACE")
    ap.add_argument("--windows", default=DEFAULT_WINDOWS, help="window sizes, default " + DEFAULT_WINDOWS)
    ap.add_argument("--until", type=float, help="only the first SECONDS of each session (device time)")
    ap.add_argument("--check", action="store_true", help="exit 1 when a banner covers a control, text or icon")
    ap.add_argument("--max-per-minute", type=float, help="with --check: at most X full-screen ads a minute of play")
    ap.add_argument("--max-before-driving", type=int, help="with --check: at most N full-screen ads before driving")
    ap.add_argument("--json", action="store_true", help="the report as JSON")
    ap.add_argument("--limit", type=int, default=20, help="overlaps listed per session (default 20)")
    args = ap.parse_args(argv)
    try:
        windows = parse_windows(args.windows)
        sessions = read_sessions(args.traces, windows, args.until)
    except TraceError as e:
        print("ad_report: %s" % e, file=sys.stderr)
        return 2
    reports = [summary(s, windows) for s in sessions]
    if args.json:
        print(json.dumps(reports, indent=1))
    else:
        for r in reports:
            print_summary(r, windows, args.limit)
    bad = sum(len(r["banner_covers"]) for r in reports)
    if args.check and bad:
        print("ad_report: %s: banners cover %d control(s), text(s) or icon(s)" % (", ".join(args.traces), bad),
              file=sys.stderr)
        return 1
    if args.check:
        over = over_limits(reports, args.max_per_minute, args.max_before_driving)
        for line in over:
            print("ad_report: %s" % line, file=sys.stderr)
        if over:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
