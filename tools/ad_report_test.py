#!/usr/bin/env python3
"""The ad-experience report on small traces made here: its figures and its overlap check."""

import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ad_report  # noqa: E402

BUTTON_TOP_RIGHT = ["button", "Canvas/coins", 1578, 19, 1878, 109]   # under a 16:9 top-right banner
BUTTON_MIDDLE = ["button", "Canvas/play", 730, 500, 1190, 600]
TOP_RIGHT = {"id": 2, "pos": "top_right", "size": "standard", "x": 480, "y": 0, "w": 320, "h": 50, "creative": 1}


def ev(f, u, kind, **fields):
    return json.dumps({"f": f, "t": u, "u": u, "ev": kind, **fields})


def ui(f, u, *items):
    return ev(f, u, "ui", scene="mainscen7", ref_w=1920, ref_h=1080, items=json.dumps(list(items)))


def screen(f, u, banners=(), full=""):
    return ev(f, u, "ad_screen", banners=json.dumps(list(banners)), full_screen=full)


def menu_session(button):
    """A minute in the menu: a banner from 1 s, interstitials at 10 s (3 s) and 20 s (3 s),
    driving from 40 s."""
    return [
        ev(0, 0, "scene", name="mainscen7", index=1),
        ui(1, 0.5, button),
        screen(2, 1, [TOP_RIGHT]),
        screen(3, 10, [TOP_RIGHT], "interstitial"),
        screen(4, 13, [TOP_RIGHT]),
        screen(5, 20, [TOP_RIGHT], "interstitial"),
        screen(6, 23, [TOP_RIGHT]),
        ev(7, 40, "active", obj="Canvas/gameplybtn", value=True),
        ev(8, 60, "quit"),
    ]


class Report(unittest.TestCase):
    def run_tool(self, sessions, *args):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as f:
            for lines in sessions:
                f.write("\n".join(lines) + "\n")
        try:
            out, err = io.StringIO(), io.StringIO()
            with redirect_stdout(out), redirect_stderr(err):
                code = ad_report.main([f.name, "--json", *args])
            return code, (json.loads(out.getvalue()) if out.getvalue() else None), err.getvalue()
        finally:
            os.unlink(f.name)

    def test_the_figures_of_a_session(self):
        code, reports, _ = self.run_tool([menu_session(BUTTON_MIDDLE)])
        self.assertEqual(code, 0)
        (r,) = reports
        self.assertEqual(r["full_screen_ads"], 2)
        self.assertEqual(r["full_screen_seconds"], 6)
        self.assertEqual(r["play_seconds"], 54)
        self.assertAlmostEqual(r["full_screen_per_minute"], 2 / 0.9, places=3)
        self.assertEqual(r["shortest_gap_seconds"], 7)  # from the first close to the second open
        self.assertEqual(r["full_screen_before_driving"], 2)
        # On screen from 1 s to 60 s, less the 6 s under full-screen ads.
        self.assertEqual(r["banner_seconds"], {"mainscen7": {"top_right standard": 53}})
        self.assertEqual(r["banner_covers"], [])

    def test_a_banner_over_a_control_fails_the_check_only_where_it_covers_it(self):
        code, reports, err = self.run_tool([menu_session(BUTTON_TOP_RIGHT)], "--check")
        self.assertEqual(code, 1)
        self.assertIn("banners cover 2 control", err)
        # At 16:9 the banner (640x100 pixels) covers it, and at 21:9 (the UI centred, the banner
        # in the window's corner) still its right part; at 4:3 the UI sits below the banner.
        covers = reports[0]["banner_covers"]
        self.assertEqual([(c["window"], c["element"], c["banner"]) for c in covers],
                         [("1920x1080", "Canvas/coins", "top_right standard"),
                          ("2520x1080", "Canvas/coins", "top_right standard")])
        self.assertEqual([c["seconds"] for c in covers], [53, 53])

    def test_the_limits_on_full_screen_ads_fail_the_check_past_them(self):
        # The session has 2 ads, 2.22 a minute of play, both before driving.
        cases = [
            (["--max-per-minute", "2.3"], 0, ""),
            (["--max-per-minute", "2.2"], 1, "2.22 full-screen ads a minute of play, over 2.20"),
            (["--max-before-driving", "2"], 0, ""),
            (["--max-before-driving", "1"], 1, "2 full-screen ads before the first second of driving, over 1"),
        ]
        for args, want, message in cases:
            with self.subTest(args=args):
                code, _, err = self.run_tool([menu_session(BUTTON_MIDDLE)], "--check", *args)
                self.assertEqual(code, want)
                self.assertIn(message, err)
        # Without --check the limits only describe.
        code, _, _ = self.run_tool([menu_session(BUTTON_MIDDLE)], "--max-per-minute", "0.1")
        self.assertEqual(code, 0)

    def test_sessions_split_where_the_frames_start_again_and_until_cuts_each(self):
        code, reports, _ = self.run_tool([menu_session(BUTTON_MIDDLE), menu_session(BUTTON_MIDDLE)], "--until", "15")
        self.assertEqual(code, 0)
        self.assertEqual([r["session"] for r in reports], [1, 2])
        for r in reports:
            self.assertEqual(r["full_screen_ads"], 1)
            self.assertEqual(r["seconds"], 15)

    def test_banner_rectangles_follow_the_window(self):
        # 540 dp to the window's height: a standard banner is 640x100 at 1080 pixels.
        self.assertEqual(ad_report.banner_rect(TOP_RIGHT, 1920, 1080), (1280, 0, 1920, 100))
        self.assertEqual(ad_report.banner_rect({"pos": "bottom_left", "size": "medium_rectangle"}, 1440, 1080),
                         (0, 580, 600, 1080))
        full = ad_report.banner_rect({"pos": "bottom", "size": "adaptive_full_width"}, 2520, 1080)
        self.assertEqual((full[0], full[2]), (0, 2520))

    def test_a_bad_trace_is_one_line(self):
        code, _, err = self.run_tool([['{"f": 0, "u": 0, "ev": "scene", "name": "x"}', "not json"]])
        self.assertEqual(code, 2)
        self.assertRegex(err, r"^ad_report: .*\.jsonl:2: not a trace event\n$")


if __name__ == "__main__":
    unittest.main()
