#!/usr/bin/env python3
"""Cases for the crossing of a line on the ground, answered by shapely.

Each line is
  case ex ez gx gz x0 z0 x1 z1 region
for a line from E to G and a move from P0 to P1 in the (x, z) plane. The
front of the line is its right-hand side seen from E toward G with x to the
right and z up: shapely's ring E, G, P is then clockwise. region is
"between" when the move goes from the front to the back across the segment
E-G itself, "beyond" when it goes from the front to the back across the line
past either end, and "none" otherwise (it stays on one side, or it goes from
the back to the front). Moves that pass within a thousandth of an end point,
or start or stop that close to the line, are left out: the engine's float
rounding may decide those either way.
"""
import random

from shapely.geometry import LinearRing, LineString, Point

rnd = random.Random(5151)


def front(e, g, p):
    return not LinearRing([e, g, p]).is_ccw


n = 0
while n < 600:
    e = (rnd.uniform(-5.0, 5.0), rnd.uniform(-5.0, 5.0))
    g = (rnd.uniform(-5.0, 5.0), rnd.uniform(-5.0, 5.0))
    if Point(e).distance(Point(g)) < 0.5:
        continue
    p0 = (rnd.uniform(-8.0, 8.0), rnd.uniform(-8.0, 8.0))
    p1 = (rnd.uniform(-8.0, 8.0), rnd.uniform(-8.0, 8.0))
    d = (g[0] - e[0], g[1] - e[1])
    line = LineString([(e[0] - 100.0 * d[0], e[1] - 100.0 * d[1]), (g[0] + 100.0 * d[0], g[1] + 100.0 * d[1])])
    if line.distance(Point(p0)) < 1e-3 or line.distance(Point(p1)) < 1e-3:
        continue
    move = LineString([p0, p1])
    region = "none"
    if front(e, g, p0) and not front(e, g, p1):
        x = move.intersection(line)
        if x.distance(Point(e)) < 1e-3 or x.distance(Point(g)) < 1e-3:
            continue
        region = "between" if move.intersects(LineString([e, g])) else "beyond"
    print("case %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %s" % (e + g + p0 + p1 + (region,)))
    n += 1
