"""The gameplay scene's map for tools/gen_gameplay.py: the terrain's size, the road network and
the ten levels' routes and zones on it, and the geometry the generator lays them out with.
"""

import math

TERRAIN_SIZE = 2048.0
ROAD_WIDTH = 10.0
SPACING = 8.0  # metres between route waypoints

# The road network: four roads meet at the loading yard in the middle of the map, and a police
# post stands on three of them. Control points (x, z), from the yard outwards.
YARD = (0.0, 0.0)
WEST = [(-40, 0), (-150, 12), (-260, 4), (-380, -14), (-520, -4), (-640, 24)]
EAST = [(40, 0), (150, -12), (260, -4), (380, 16), (520, 8), (640, -20)]
NORTH = [(0, 40), (12, 150), (4, 260), (-16, 380), (-4, 520), (24, 640)]
SOUTH = [(0, -40), (-12, -150), (-4, -260), (16, -380), (4, -520), (-24, -640)]
POSTS = {"barrir": WEST[2], "barrir1": EAST[2], "barrir2": NORTH[2]}  # tag -> where the post is


def inward(road, start=None):
    """The road driven towards the yard, from control point `start` (default: its end)."""
    pts = road if start is None else road[:start + 1]
    return list(reversed(pts))


# Each level's route, control points (x, z) from the start pose to the finish. They grow
# longer and more winding with the level; six of them fetch their cargo at the yard.
ROUTES = [
    # 1: a gentle run out of the depot
    [(-720, -860), (-650, -800), (-600, -720), (-560, -640), (-470, -600)],
    # 2: through the west police post, load at the yard, out the south road
    [(-600, -60)] + inward(WEST, 4) + SOUTH[:4],
    # 3: up the valley to the quarry gate
    [(420, -900), (480, -820), (460, -740), (520, -660), (610, -620), (660, -540), (640, -450),
     (700, -380), (760, -300), (740, -200), (800, -120)],
    # 4: down the north road past its post, load, on to the east
    [(-60, 600)] + inward(NORTH, 4) + EAST[:2] + [(210, -8)],
    # 5: the farm roads and the cow field
    [(260, 320), (340, 380), (450, 400), (540, 470), (600, 560), (700, 600), (750, 680),
     (700, 780), (600, 830), (500, 800)],
    # 6: in from the east post, load, out past the north post
    [(700, -60)] + inward(EAST) + NORTH[:5],
    # 7: up from the south, load, out through the west post to the far hills
    [(60, -720)] + inward(SOUTH) + WEST + [(-760, 80), (-860, 60)],
    # 8: from the north hills through the north post, load, all the way south
    [(-80, 760)] + inward(NORTH) + SOUTH + [(60, -760), (160, -820)],
    # 9: the mountain pass
    [(-420, 300), (-480, 380), (-440, 470), (-520, 540), (-620, 560), (-660, 650), (-580, 730),
     (-480, 720), (-400, 800), (-460, 880), (-580, 870), (-680, 930)],
    # 10: the long haul: two posts and the yard on the way across the map
    [(-900, -700), (-840, -560), (-760, -420), (-760, -260), (-700, -120), (-640, 24)]
    + inward(WEST, 4) + EAST + [(760, 60), (820, 200), (780, 340), (860, 480), (820, 620),
                                (900, 760)],
]

# The mission zones of each level besides its finish: (tag, where). A number is a fraction of
# the route; "post" and "yard" put the zone where the route passes the police post of that tag
# or the loading yard; "door", "cows" and "hit" where the route meets that place.
ZONES = [
    [("checkpoint", 0.5)],
    [("barrir", "post"), ("sack", "yard"), ("checkpoint1", 0.8)],
    [("checkpoint", 0.3), ("checkpoint1", 0.55), ("cube", 0.8)],
    [("barrir2", "post"), ("sack", "yard"), ("checkpoint2", 0.85)],
    [("checkpoint", 0.25), ("cow", 0.5), ("checkpoint2", 0.75)],
    [("barrir1", "post"), ("sack", "yard"), ("barrir2", "post"), ("checkpoint", 0.9)],
    [("checkpoint1", 0.15), ("sack", "yard"), ("barrir", "post"), ("checkpoint2", 0.88)],
    [("barrir2", "post"), ("sack", "yard"), ("checkpoint", 0.6), ("HIT", 0.85)],
    [("checkpoint", 0.2), ("checkpoint1", 0.45), ("checkpoint2", 0.7)],
    [("checkpoint", 0.1), ("barrir", "post"), ("sack", "yard"), ("barrir1", "post"),
     ("checkpoint1", 0.7), ("checkpoint2", 0.88)],
]
ZONE_LEAD = 22.0  # metres before a post or a door where its zone stands


# ---------------------------------------------------------------- geometry

def catmull_rom(points, spacing):
    """Points every `spacing` metres along a smooth curve through the control points."""
    pts = [points[0]] + list(points) + [points[-1]]
    dense = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        seg = math.dist(p1, p2)
        n = max(2, int(seg / 2))
        for k in range(n):
            t = k / n
            t2, t3 = t * t, t * t * t
            dense.append(tuple(
                0.5 * (2 * p1[a] + (-p0[a] + p2[a]) * t + (2 * p0[a] - 5 * p1[a] + 4 * p2[a] - p3[a]) * t2
                       + (-p0[a] + 3 * p1[a] - 3 * p2[a] + p3[a]) * t3) for a in range(2)))
    dense.append(points[-1])
    out = [dense[0]]
    run = 0.0
    for a, b in zip(dense, dense[1:]):
        run += math.dist(a, b)
        if run >= spacing:
            out.append(b)
            run = 0.0
    if math.dist(out[-1], dense[-1]) > spacing * 0.3:
        out.append(dense[-1])
    else:
        out[-1] = dense[-1]
    return out


def heading(a, b):
    """Yaw in degrees that turns +Z towards b from a."""
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])) % 360.0


def r(v, digits=2):
    return round(v, digits)


def route_length(points):
    return sum(math.dist(a, b) for a, b in zip(points, points[1:]))


def index_at(route, fraction):
    """The waypoint `fraction` of the way along the route."""
    goal = route_length(route) * fraction
    run = 0.0
    for i, (a, b) in enumerate(zip(route, route[1:])):
        run += math.dist(a, b)
        if run >= goal:
            return i + 1
    return len(route) - 1


def nearest(route, point):
    return min(range(len(route)), key=lambda i: math.dist(route[i], point))


def pose(route, i):
    """Position and heading of the road at waypoint i."""
    i = max(0, min(i, len(route) - 2))
    return route[i], heading(route[i], route[i + 1])


def road_heading(road, i):
    a, b = road[max(i - 1, 0)], road[min(i + 1, len(road) - 1)]
    return heading(a, b)


def beside(point, yaw, metres):
    """A point `metres` to the right of the road (negative: left)."""
    rad = math.radians(yaw)
    return point[0] + math.cos(rad) * metres, point[1] - math.sin(rad) * metres
