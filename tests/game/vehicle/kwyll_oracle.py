#!/usr/bin/python3
"""Reference answers for the rolling sphere, one record a line, in decimal:

    bump RA RB PA(3) PB(3) TA(3) TB(3) VA(3) VB(3) -> VA'(3) VB'(3) IMPACT
                    two spheres of radii RA, RB at PA, PB (at TA, TB when the
                    tick began) with velocities VA, VB: the velocities after
                    an elastic exchange along the line of centres with masses
                    r^3, and the collision strength |dva| RA + |dvb| RB; the
                    velocities come back unchanged (and IMPACT -1) when the
                    spheres do not overlap or are moving apart
    roll N(3) M(3) R -> DEG
                    a sphere of radius R moved by M over ground of normal N
                    turns by DEG degrees: the arc rolled is the move's part in
                    the ground's plane"""

import numpy as np


def f(v):
    return ' '.join('%.9g' % x for x in np.ravel(v))


BUMPS = [
    # head-on, equal spheres: they swap velocities
    (0.65, 0.65, (0, 0, 0), (1.2, 0, 0), (-0.1, 0, 0), (1.3, 0, 0), (3, 0, 0), (-2, 0, 0)),
    # a heavy sphere hits a light one at rest, off the line of centres
    (1.5, 0.5, (0, 0, 0), (1.4, 0.6, 0.3), (-0.2, 0, 0), (1.5, 0.6, 0.3), (4, 1, -0.5), (0, 0, 0)),
    # a light one catches a heavy one from behind
    (0.4, 1.2, (0, 1, 0), (0.3, 1, 1.4), (0, 1, -0.5), (0.3, 1, 1.5), (0.5, 0, 6), (0, 0, 1)),
    # overlapping but moving apart: no second collision
    (0.65, 0.65, (0, 0, 0), (1.0, 0, 0), (0.2, 0, 0), (0.9, 0, 0), (-1, 0, 0), (1, 0, 0)),
    # approaching but not touching
    (0.65, 0.65, (0, 0, 0), (1.4, 0, 0), (-0.2, 0, 0), (1.5, 0, 0), (1, 0, 0), (-1, 0, 0)),
]

for ra, rb, pa, pb, ta, tb, va, vb in BUMPS:
    pa, pb, ta, tb, va, vb = (np.array(x, dtype=np.float64) for x in (pa, pb, ta, tb, va, vb))
    d = pa - pb
    was = ta - tb
    if (ra + rb) ** 2 > d @ d and d @ d < was @ was:
        n = d / np.linalg.norm(d)
        ua, ub = va @ n, vb @ n
        ma, mb = ra ** 3, rb ** 3
        # momentum and energy along n are kept
        wa = ((ma - mb) * ua + 2 * mb * ub) / (ma + mb)
        wb = ((mb - ma) * ub + 2 * ma * ua) / (ma + mb)
        assert abs(ma * ua + mb * ub - ma * wa - mb * wb) < 1e-9
        assert abs(ma * ua * ua + mb * ub * ub - ma * wa * wa - mb * wb * wb) < 1e-9
        na, nb = va + n * (wa - ua), vb + n * (wb - ub)
        impact = abs(wa - ua) * ra + abs(wb - ub) * rb
    else:
        na, nb, impact = va, vb, -1.0
    print('bump', ra, rb, f(pa), f(pb), f(ta), f(tb), f(va), f(vb), '->', f(na), f(nb), '%.9g' % impact)

ROLLS = [
    ((0, 1, 0), (0, 0, 0.1), 0.65),
    ((0, 1, 0), (0.05, -0.3, -0.02), 0.65),
    ((0.6, 0.8, 0), (0.08, -0.06, 0.1), 0.65),
    ((0, 0.7071067811865476, -0.7071067811865476), (0.01, 0.1, 0.1), 1.2),
    ((1, 0, 0), (0, 0.2, 0.1), 0.4),
]

for n, m, r in ROLLS:
    n, m = np.array(n, dtype=np.float64), np.array(m, dtype=np.float64)
    v = m - n * (m @ n)
    print('roll', f(n), f(m), r, '->', '%.9g' % np.degrees(np.linalg.norm(v) / r))
