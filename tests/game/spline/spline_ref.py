#!/usr/bin/python3
"""Reference answers for the spline and ground-line geometry, worked in
double precision with numpy from the plain geometric definitions (no angle
tables, no fixed point).

Usage: spline_ref.py IN OUT. Each line of IN is one case, a keyword and its
numbers; OUT gets one answer line per case:
  along n pts(3n) t        -> x y z yaw pitch
  near px py pz n pts(3n)  -> index
  length n pts(3n)         -> length
  angle n pts(3n) i        -> yaw pitch
  line px pz ax az bx bz   -> distance ratio
  edges px pz a1x a1z b1x b1z a2x a2z b2x b2z -> ratio
  cross x0 z0 x1 z1 ex ez gx gz -> 0, 1 or 2
Angles in 16-bit units (65536 per turn), in 0..65535."""

import sys

import numpy as np

TURN = 65536.0


def unit_angle(a, b):
    return (np.arctan2(a, b) * TURN / (2 * np.pi)) % TURN


def points(v, n):
    return np.array(v[:3 * n], dtype=float).reshape(n, 3)


def direction(p, k):
    # The chord from the point before to the point after (each end uses
    # itself in place of the missing neighbour).
    n = len(p)
    return p[min(k + 1, n - 1)] - p[max(k - 1, 0)]


def yaw_pitch(d):
    return unit_angle(d[0], d[2]), unit_angle(d[1], np.hypot(d[0], d[2]))


def wrap(d):
    return (d + TURN / 2) % TURN - TURN / 2


def along(v):
    n = int(v[0])
    p = points(v[1:], n)
    t = min(max(v[1 + 3 * n], 0.0), 1.0)
    s = t * (n - 1)
    i = min(int(np.floor(s)), n - 1)
    f = s - i
    if i == n - 1:
        f = 0.0
    pos = p[i] if f == 0 else p[i] + (p[i + 1] - p[i]) * f
    y0, p0 = yaw_pitch(direction(p, i))
    if f == 0:
        return [*pos, y0, p0]
    y1, p1 = yaw_pitch(direction(p, i + 1))
    return [*pos, (y0 + wrap(y1 - y0) * f) % TURN, (p0 + wrap(p1 - p0) * f) % TURN]


def near(v):
    q = np.array(v[:3])
    n = int(v[3])
    p = points(v[4:], n)
    return [int(np.argmin(((p - q) ** 2).sum(axis=1)))]


def length(v):
    n = int(v[0])
    p = points(v[1:], n)
    return [float(np.linalg.norm(np.diff(p, axis=0), axis=1).sum())]


def angle(v):
    n = int(v[0])
    p = points(v[1:], n)
    return list(yaw_pitch(direction(p, int(v[1 + 3 * n]))))


def line_answers(p, a, b):
    u = b - a
    w = p - a
    dist = abs(u[0] * w[1] - u[1] * w[0]) / np.linalg.norm(u)
    ratio = min(max(np.dot(w, u) / np.dot(u, u), 0.0), 1.0)
    return dist, ratio


def line(v):
    p, a, b = (np.array(v[k:k + 2]) for k in (0, 2, 4))
    return list(line_answers(p, a, b))


def edges(v):
    p, a1, b1, a2, b2 = (np.array(v[k:k + 2]) for k in (0, 2, 4, 6, 8))
    d1 = line_answers(p, a1, b1)[0]
    d2 = line_answers(p, a2, b2)[0]
    return [d1 / (d1 + d2)]


def cross(v):
    p0, p1, e, g = (np.array(v[k:k + 2]) for k in (0, 2, 4, 6))

    def side(q):
        # Which side of the line from E toward G: the 2D cross product
        # (G - E) x (Q - E) with (x, z) axes, negative to the left.
        u, w = g - e, q - e
        return -(u[0] * w[1] - u[1] * w[0])

    if not (side(p0) >= 0 > side(p1)):
        return [0]
    # Where the move meets the line, as a fraction of the way from E to G.
    m = np.array([p1 - p0, e - g]).T
    s, u = np.linalg.solve(m, e - p0)
    return [2 if 0.0 <= u <= 1.0 else 1]


KINDS = {'along': along, 'near': near, 'length': length, 'angle': angle, 'line': line, 'edges': edges,
         'cross': cross}


def main():
    src, dst = sys.argv[1], sys.argv[2]
    out = []
    with open(src, encoding='utf-8') as f:
        for raw in f:
            words = raw.split()
            if not words:
                continue
            answer = KINDS[words[0]]([float(x) for x in words[1:]])
            out.append(' '.join(repr(float(x)) for x in answer))
    with open(dst, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
