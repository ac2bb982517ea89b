#!/usr/bin/env python3
"""Cases for the cylinder-against-box test at radius 0, answered by shapely.

At radius 0 the test is a point in a turned rectangle. Each line is
  case minx minz maxx maxz scale yrot qx qz px pz inside
with the box's extent in its own frame (times scale), its heading yrot (an
engine angle: 0 along +Z, 0x4000 along +X, a turn is 65536), its place q and
the point p. The rectangle is built and turned by shapely's own affinity
transforms; an engine heading turns +Z toward +X, which is clockwise in the
(x, z) plane, so shapely turns it by minus the angle. Points closer to the
edge than the engine's table trigonometry can resolve are left out.
"""
import random

from shapely import affinity
from shapely.geometry import Point, box

rnd = random.Random(4242)
for _ in range(60):
    minx, minz = rnd.uniform(-2.0, 0.0), rnd.uniform(-2.0, 0.0)
    maxx, maxz = rnd.uniform(0.05, 2.0), rnd.uniform(0.05, 2.0)
    scale = rnd.choice([1.0, 0.5, 2.0, rnd.uniform(0.3, 3.0)])
    yrot = rnd.randrange(0, 65536)
    qx, qz = rnd.uniform(-10.0, 10.0), rnd.uniform(-10.0, 10.0)
    rect = box(minx * scale, minz * scale, maxx * scale, maxz * scale)
    rect = affinity.rotate(rect, -yrot * 360.0 / 65536.0, origin=(0.0, 0.0))
    rect = affinity.translate(rect, qx, qz)
    reach = 2.5 * scale
    n = 0
    while n < 30:
        px, pz = qx + rnd.uniform(-reach, reach), qz + rnd.uniform(-reach, reach)
        p = Point(px, pz)
        if rect.exterior.distance(p) < 2e-3:
            continue
        print("case %.9g %.9g %.9g %.9g %.9g %d %.9g %.9g %.9g %.9g %d"
              % (minx, minz, maxx, maxz, scale, yrot, qx, qz, px, pz, 1 if rect.contains(p) else 0))
        n += 1
