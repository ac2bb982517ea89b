#!/usr/bin/python3
# Reference answers for the model queries, computed with numpy from the
# definitions (row vectors, p' = p @ M, A x B = A @ B, exact inverses), not
# from the engine's code. One case per input line; one answer line each.
#   M m j o           -> j @ m and o @ j @ m (32 numbers)
#   L m lo hi a b r   -> hit margin: the segment a-b against the box lo-hi grown by r, in model space
#   C m h R j c s p r -> hit margin: the sphere p, r against the collision sphere (c, s) of joint frame j @ m,
#                        after the rough test against the sphere R around m's translation raised by h
import sys
import numpy as np


def mat(v):
    return np.array(v, dtype=np.float64).reshape(4, 4)


def local(m, p):
    return (np.append(p, 1.0) @ np.linalg.inv(m))[:3]


def segment_box(a, b, lo, hi):
    # Slab clipping of the segment a + t (b - a), t in [0, 1]; the margin is
    # how far the decision is from flipping.
    d = b - a
    t0, t1 = 0.0, 1.0
    for k in range(3):
        if abs(d[k]) < 1e-12:
            if a[k] < lo[k] or a[k] > hi[k]:
                return 0, min(abs(a[k] - lo[k]), abs(a[k] - hi[k]))
            continue
        u0, u1 = sorted(((lo[k] - a[k]) / d[k], (hi[k] - a[k]) / d[k]))
        t0, t1 = max(t0, u0), min(t1, u1)
    return (1 if t0 <= t1 else 0), abs(t1 - t0) * np.linalg.norm(d)


out = []
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    v = [float(x) for x in w[1:]]
    if w[0] == 'M':
        m, j, o = mat(v[0:16]), mat(v[16:32]), mat(v[32:48])
        out.append(' '.join('%.9g' % x for x in np.concatenate([(j @ m).ravel(), (o @ j @ m).ravel()])))
    elif w[0] == 'L':
        m = mat(v[0:16])
        lo, hi = np.array(v[16:19]), np.array(v[19:22])
        a, b, r = np.array(v[22:25]), np.array(v[25:28]), v[28]
        hit, margin = segment_box(local(m, a), local(m, b), lo - r, hi + r)
        out.append('%d %.9g' % (hit, margin))
    elif w[0] == 'C':
        m, h, big = mat(v[0:16]), v[16], v[17]
        j = mat(v[18:34])
        c, s, p, r = np.array(v[34:37]), v[37], np.array(v[38:41]), v[41]
        centre = m[3, :3] + np.array([0.0, h, 0.0])
        rough = np.linalg.norm(p - centre) - (big + r)
        q = local(j @ m, p) - c
        fine = np.linalg.norm(q) - (s + r)
        hit = 1 if rough < 0 and fine < 0 else 0
        out.append('%d %.9g' % (hit, min(abs(rough), abs(fine))))
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
