#!/usr/bin/python3
"""Reference joint matrices of the three-joint model in test_karndr_eval.cpp,
made with numpy and scipy (Debian's python3-numpy and python3-scipy), not
with the engine's code. Prints the C++ table that the test holds; run it
again after changing the model or the animations below and paste its output.

Conventions the engine uses: row vectors (p' = p M), a world matrix is local
x parent world, z mirrored at the end of each local matrix (S M S with
S = diag(1, 1, -1, 1)), angles cut to 16-bit fractions of a turn.
"""

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

TURN = 65536
S = np.diag([1.0, 1.0, -1.0, 1.0])
PARENTS = [None, 0, 1]
PIVOT = {1: np.array([0.0, 0.5, 0.0])}  # joint 1 turns about its pivot


def angle(radians):
    a = int(np.float32(radians) * np.float32(10430.378))  # toward zero
    return (a & 0xFFFF) * 2.0 * np.pi / TURN


def rot(angles):
    """Row-vector rotation: x first, then y, then z (scipy's extrinsic xyz,
    transposed for row vectors)."""
    return Rotation.from_euler('xyz', [angle(a) for a in angles]).as_matrix().T


def hermite(t0, t1, p0, p1, g0, g1, t):
    dt = t1 - t0
    u = (t - t0) / dt
    m0, m1, d = g0 * dt, g1 * dt, p0 - p1
    return p0 + u * (m0 + u * (-3 * d - 2 * m0 - m1 + u * (2 * d + m0 + m1)))


def local(j, r3, scale, trans):
    m = np.eye(4)
    m[:3, :3] = np.diag(scale) @ r3
    m[3, :3] = trans
    if j in PIVOT:
        m[3, :3] += PIVOT[j] @ m[:3, :3] - PIVOT[j]
    return S @ m @ S


def world(locals_):
    out = []
    for j, m in enumerate(locals_):
        out.append(m if PARENTS[j] is None else m @ out[PARENTS[j]])
    return out


# Animation A at frame 5: joint 0's z rotation is a curve from 0 at frame 1
# to 1.2 at frame 9 with flat ends; B holds constants.
rz_a = hermite(1.0, 9.0, 0.0, 1.2, 0.0, 0.0, 5.0)
A = [dict(rot=[0.0, 0.0, rz_a], scale=[1, 1, 1], trans=[1.0, 2.0, 3.0]),
     dict(rot=[0.4, 0.0, 0.0], scale=[2, 2, 2], trans=[0.0, 1.0, 0.0]),
     dict(rot=[0.0, 0.7, 0.0], scale=[1, 1, 1], trans=[0.0, 0.0, 0.5])]
B = [dict(rot=[0.0, 0.0, 2.0], scale=[1, 1, 1], trans=[-1.0, 0.0, 3.0]),
     dict(rot=[-0.2, 0.0, 0.0], scale=[1, 1, 1], trans=[0.0, 1.0, 0.0]),
     dict(rot=[0.0, -0.3, 0.0], scale=[1, 1, 1], trans=[0.0, 0.0, 1.5])]
AXIS = [2, 0, 1]  # each joint turns about one axis, so Slerp is the blend
W = 0.25

# The override of joint 2: 0.1 more about y, 0.25 more along z.
OVR_ROT, OVR_TRANS = np.array([0.0, 0.1, 0.0]), np.array([0.0, 0.0, 0.25])


def pose(sets, override=False):
    ls = []
    for j, s in enumerate(sets):
        r, t = np.array(s['rot']), np.array(s['trans'], dtype=float)
        if override and j == 2:
            r, t = r + OVR_ROT, t + OVR_TRANS
        ls.append(local(j, rot(r), np.array(s['scale'], dtype=float), t))
    return world(ls)


def blend():
    ls = []
    for j in range(3):
        a, b = A[j], B[j]
        ra = Rotation.from_euler('xyz', [angle(x) for x in a['rot']])
        rb = Rotation.from_euler('xyz', [angle(x) for x in b['rot']])
        r3 = Slerp([0.0, 1.0], Rotation.concatenate([ra, rb]))([W])[0].as_matrix().T
        lerp = lambda k: np.array(a[k], dtype=float) * (1 - W) + np.array(b[k], dtype=float) * W
        ls.append(local(j, r3, lerp('scale'), lerp('trans')))
    return world(ls)


def rest_with_override():
    rest = [np.eye(4) for _ in range(3)]
    for j in range(3):
        rest[j][3, :3] = [0.0, 1.0, 0.0]
    r = np.eye(4)
    r[:3, :3] = rot(OVR_ROT)
    r[3, :3] = OVR_TRANS
    rest[2] = r @ rest[2]
    return world(rest)


def literal(v):
    text = '%.9g' % (v + 0.0)  # no negative zeros
    return text + ('f' if '.' in text or 'e' in text else '.0f')


def emit(name, ms):
    print('const float %s[3][16] = {' % name)
    for m in ms:
        print('    {%s},' % ', '.join(literal(v) for v in m.reshape(16)))
    print('};')


emit('kPoseA', pose(A))
emit('kPoseAOverride', pose(A, override=True))
emit('kBlend', blend())
emit('kRestOverride', rest_with_override())
