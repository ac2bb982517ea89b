#!/usr/bin/env python3
# The deflection cases of the flying vehicle's tests, solved independently:
# the earlier root of |d + v t| = r (the shot's path back to the shape's
# surface), then the bounce off the surface normal when still approaching.
import math

CASES = [  # d (shot minus centre, vertical already scaled), v (per tick), r
    ((0.5, 0.3, 1.5), (0.0, 0.0, -0.8), 2.0),
    ((0.5, 0.3, -1.5), (0.0, 0.0, -0.8), 2.0),
    ((0.2, 1.2, 0.3), (0.1, -0.5, 0.0), 1.5),
]

for d, v, r in CASES:
    vv = sum(a * a for a in v)
    vd = sum(a * b for a, b in zip(v, d))
    dd = sum(a * a for a in d)
    t = -(2 * vd + abs(math.sqrt((2 * vd) ** 2 - 4 * vv * (dd - r * r)))) / (2 * vv)
    s = [a + b * t for a, b in zip(d, v)]
    vs = sum(a * b for a, b in zip(v, s))
    ss = sum(a * a for a in s)
    out = [a - 2 * vs / ss * b for a, b in zip(v, s)] if vs < 0 else list(v)
    print("surface", ["%.6f" % a for a in s], "velocity", ["%.6f" % a for a in out])
