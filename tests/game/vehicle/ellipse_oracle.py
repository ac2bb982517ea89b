#!/usr/bin/env python3
# Squared distances from a centre to each segment of a closed polyline whose
# heights are first divided by a scale about the centre. Segments in the
# centre's horizontal plane are measured by shapely; the others by numpy,
# sampling the segment densely and refining round the nearest sample.
# Output rows: n, the points, centre, radius, yscale, one squared distance a
# segment.
import numpy as np
from shapely.geometry import LineString, Point

CASES = [  # points, centre, radius, yscale
    ([(1.6, 50.3, -0.3), (0.0, 50.3, -0.9), (-1.6, 50.3, -0.3), (-0.5, 50.8, 1.8), (0.5, 50.8, 1.8)],
     (0.0, 50.0, 0.0), 5.0, 3.8),
    ([(4.0, 50.0, 1.0), (6.0, 50.0, -1.0), (3.0, 50.0, -2.0)], (0.0, 50.0, 0.0), 4.5, 1.0),
    ([(10.0, 54.0, 0.0), (-10.0, 54.0, 0.0)], (0.0, 54.0, 3.0), 3.5, 0.1),
    ([(-3.0, 60.0, 2.0), (2.0, 41.0, -1.0), (7.0, 52.0, 4.0), (1.0, 49.5, 9.0)], (1.0, 50.0, 1.0), 3.0, 3.8),
    ([(2.0, 20.0, 2.0)], (0.0, 20.0, 0.0), 3.0, 1.0),
    ([(5.0, 30.0, 5.0), (5.0, 30.0, 5.0), (-5.0, 30.0, 5.0)], (0.0, 30.0, 0.0), 5.5, 1.0),
    ([(0.0, 10.0, -8.0), (0.0, 12.0, 8.0), (12.0, 11.0, 0.0)], (0.0, 11.0, 0.5), 2.0, 0.25),
]


def scaled(p, c, k):
    return np.array([p[0], (p[1] - c[1]) / k + c[1], p[2]], dtype=np.float64)


def seg_d2(a, b, c):
    if abs(a[1] - c[1]) < 1e-12 and abs(b[1] - c[1]) < 1e-12:
        if np.allclose(a, b):
            return Point(a[0], a[2]).distance(Point(c[0], c[2])) ** 2
        return LineString([(a[0], a[2]), (b[0], b[2])]).distance(Point(c[0], c[2])) ** 2
    t = np.linspace(0.0, 1.0, 20001)
    pts = a[None, :] + t[:, None] * (b - a)[None, :]
    d2 = ((pts - c[None, :]) ** 2).sum(axis=1)
    i = int(np.argmin(d2))
    lo, hi = t[max(i - 1, 0)], t[min(i + 1, len(t) - 1)]
    for _ in range(100):
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        f1 = ((a + m1 * (b - a) - c) ** 2).sum()
        f2 = ((a + m2 * (b - a) - c) ** 2).sum()
        if f1 < f2:
            hi = m2
        else:
            lo = m1
    m = (lo + hi) / 2
    return min(float(d2[i]), float(((a + m * (b - a) - c) ** 2).sum()))


for pts, c, r, k in CASES:
    cc = np.array(c, dtype=np.float64)
    sp = [scaled(p, c, k) for p in pts]
    ring = sp + [sp[0]]
    out = [len(pts)]
    for p in pts:
        out += list(p)
    out += list(c) + [r, k]
    out += [seg_d2(ring[j], ring[j + 1], cc) for j in range(len(pts))]
    print(" ".join("%.9g" % v for v in out))
