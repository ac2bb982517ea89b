#!/usr/bin/python3
"""Reference answers for the targeting ray, worked in double precision with
numpy from the geometry: a segment against a sphere by its closest approach,
and the targeting ray stopped by the camera, crates, creatures and fruit.

Usage: target_ref.py IN OUT. Each line of IN is one case, a keyword and its
numbers; OUT gets one answer line per case:
  sphere s(3) e(3) c(3) r                  -> hit ratio   (ratio -1: left alone)
  cast s(3) dir(3) len cam(3) crate creature n fruit(3n)
                                           -> out(3) found
The crate and creature numbers are the fractions their ray tests report
(1 none); every fruit given is present and near the camera."""

import sys

import numpy as np

CAMERA_REACH = 1.0
FRUIT_REACH = 0.2
FRUIT_PULLBACK = 0.1


def closest(s, e, c):
    """The fraction of the segment's closest approach to c (None for a
    segment of no length) and the distance there."""
    d = e - s
    L = d @ d
    if L == 0.0:
        return None, None
    t = (c - s) @ d / L
    return t, np.linalg.norm(s + d * t - c)


def in_box(s, e, c, r):
    return bool(np.all(c >= np.minimum(s, e) - r) and np.all(c <= np.maximum(s, e) + r))


def sphere(v):
    s, e, c, r = np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9]), v[9]
    if not in_box(s, e, c, r):
        return [0, -1]
    t, dist = closest(s, e, c)
    if t is None or t < 0.0 or t > 1.0 or dist >= r:
        return [0, 1.0]
    return [int(t < 1.0), t]


def cast(v):
    s, u, length, cam = np.array(v[0:3]), np.array(v[3:6]), v[6], np.array(v[7:10])
    crate, creature, n = v[10], v[11], int(v[12])
    fruit = np.array(v[13:13 + 3 * n]).reshape(n, 3)
    e = s + u * length
    d = np.linalg.norm(e - s)
    best, found = 1.0, 0
    hit, t = sphere([*s, *e, *cam, CAMERA_REACH])
    if hit:
        t -= 1.0 / d
        if t >= 0.0:
            best, found = t, 0
    for r in (crate, creature):
        if r < best:
            best, found = r, 1
    near = None
    for f in fruit:
        t, dist = closest(s, e, f)
        if t is None or not in_box(s, e, f, FRUIT_REACH):
            continue
        if 0.0 <= t <= 1.0 and t < best and dist < FRUIT_REACH and (near is None or t < near):
            near = t
    if near is not None:
        t = near - FRUIT_PULLBACK / d
        if t >= 0.0:
            best, found = t, 1
    out = e if best >= 1.0 else s + (e - s) * best
    return [*out, found]


def main():
    cases = {"sphere": sphere, "cast": cast}
    with open(sys.argv[1]) as f, open(sys.argv[2], "w") as o:
        for line in f:
            w = line.split()
            if not w:
                continue
            o.write(" ".join(repr(float(x)) for x in cases[w[0]]([float(x) for x in w[1:]])) + "\n")


if __name__ == "__main__":
    main()
