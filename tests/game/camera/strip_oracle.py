#!/usr/bin/python3
"""Cases for the camera rails' strip test and area test, answered by shapely.

Writes to standard output, one record a line:

    rail NAME N                   a rail of N cross lines, then three lines
    L x y z ...                   its left, camera and right spline points
    M x y z ...
    R x y z ...
    point x y z HINT SEG          a query on the rail last named: the hint (-1
                                  none) and the segment the search must find
                                  (-1 none); points too near an edge or a whole
                                  unit of height distance are left out
    area N x z ...                an area spline of N points (point 0 far away)
    apoint x z IN                 whether the point lies in the area last named

The strips are quads between cross lines i and i + 1; shapely decides which
of them hold a point (edges included). Among those, the search takes the one
whose corner heights' mean is nearest the point's height in whole units, the
first found in its search order on a tie; with a hint, the first found from
the hint."""

import math
import random

from shapely.geometry import Point, Polygon

EDGE_MARGIN = 1e-3


def search_order(start, n):
    order, k = [start], 1
    while start + k < n or start - k >= 0:
        if start + k < n:
            order.append(start + k)
        if start - k >= 0:
            order.append(start - k)
        k += 1
    return order


def quad(left, right, i):
    return [left[i], left[i + 1], right[i + 1], right[i]]


def inner_side_first(left, right):
    """Left and right as the strip test needs them: each quad's interior on
    the non-negative side of L0->L1."""
    l0, l1, r0 = left[0], left[1], right[0]
    c = [(l0[k] + l1[k] + r0[k]) / 3 for k in range(3)]
    v = (c[0] - l0[0]) * (l1[2] - l0[2]) + (c[2] - l0[2]) * (l0[0] - l1[0])
    return (left, right) if v >= 0 else (right, left)


def answer(left, right, p, hint):
    n = len(left) - 1
    holding, heights = [], {}
    for i in range(n):
        q = quad(left, right, i)
        poly = Polygon([(v[0], v[2]) for v in q])
        pt = Point(p[0], p[2])
        if poly.exterior.distance(pt) < EDGE_MARGIN:
            return None
        if poly.covers(pt):
            holding.append(i)
            diff = sum(v[1] for v in q) * 0.25 - p[1]
            if abs(diff - round(diff)) < EDGE_MARGIN:
                return None
            heights[i] = abs(math.trunc(diff))
    order = search_order(hint if hint >= 0 else n // 2, n)
    found = [i for i in order if i in holding]
    if not found:
        return -1
    if hint >= 0:
        return found[0]
    best = found[0]
    for i in found[1:]:
        if heights[i] < heights[best]:
            best = i
    return best


def emit_rail(name, left, mid, right, rng, count, box, heights):
    left, right = inner_side_first(left, right)
    print(f"rail {name} {len(mid)}")
    for tag, pts in (("L", left), ("M", mid), ("R", right)):
        print(tag, " ".join(f"{c:.6f}" for v in pts for c in v))
    n = len(mid) - 1
    written = 0
    while written < count:
        p = (rng.uniform(box[0], box[1]), rng.uniform(*heights), rng.uniform(box[2], box[3]))
        hint = rng.randrange(n) if rng.random() < 0.3 else -1
        seg = answer(left, right, p, hint)
        if seg is None:
            continue
        print(f"point {p[0]:.6f} {p[1]:.6f} {p[2]:.6f} {hint} {seg}")
        written += 1


def straight(rng):
    """12 segments along z, 4 wide, the cross lines a little uneven."""
    left, mid, right = [], [], []
    for k in range(13):
        z = 2.0 * k
        w = 2.0 + rng.uniform(-0.3, 0.3)
        left.append((-w, 0.25 * k, z + rng.uniform(-0.4, 0.4)))
        right.append((w, 0.25 * k, z + rng.uniform(-0.4, 0.4)))
        mid.append((0.0, 0.25 * k + 3.0, z - 5.0))
    return left, mid, right


def spiral():
    """Two turns of a ring 3 wide, rising 4 units a turn: each point of the
    ring lies on two strips, one above the other."""
    left, mid, right = [], [], []
    per_turn = 24
    for k in range(2 * per_turn + 1):
        a = 2 * math.pi * k / per_turn
        y = 4.0 * k / per_turn
        left.append((3.0 * math.cos(a), y, 3.0 * math.sin(a)))
        right.append((6.0 * math.cos(a), y, 6.0 * math.sin(a)))
        mid.append((4.5 * math.cos(a), y + 2.0, 4.5 * math.sin(a)))
    return left, mid, right


def areas(rng):
    shapes = [
        [(-3.0, -2.0), (-3.0, 4.0), (5.0, 4.0), (5.0, -2.0)],
        [(math.cos(t) * 4.0 + 1.0, math.sin(t) * 3.0 - 1.0) for t in
         [-2 * math.pi * k / 6 for k in range(6)]],
    ]
    for shape in shapes:
        poly = Polygon(shape)
        # The area test keeps the interior on the non-negative side of each edge.
        a, b = shape[0], shape[1]
        cx, cz = poly.centroid.x, poly.centroid.y
        if (cx - a[0]) * (b[1] - a[1]) + (cz - a[1]) * (a[0] - b[0]) < 0:
            shape = shape[::-1]
        # Point 0 is the camera's place, far outside: it is not part of the area.
        pts = [(40.0, -40.0)] + shape
        print(f"area {len(pts)} " + " ".join(f"{x:.6f} {z:.6f}" for x, z in pts))
        written = 0
        while written < 300:
            x, z = rng.uniform(-8, 8), rng.uniform(-8, 8)
            pt = Point(x, z)
            if poly.exterior.distance(pt) < EDGE_MARGIN:
                continue
            print(f"apoint {x:.6f} {z:.6f} {1 if poly.covers(pt) else 0}")
            written += 1
        # A corner and the middle of an edge lie in the area.
        print(f"apoint {shape[1][0]:.6f} {shape[1][1]:.6f} 1")


def main():
    rng = random.Random(4711)
    left, mid, right = straight(rng)
    emit_rail("straight", left, mid, right, rng, 400, (-3.0, 3.0, -1.0, 25.0), (-2.0, 6.0))
    left, mid, right = spiral()
    emit_rail("spiral", left, mid, right, rng, 600, (-7.0, 7.0, -7.0, 7.0), (-1.0, 9.0))
    areas(rng)


if __name__ == "__main__":
    main()
