#!/usr/bin/python3
"""The pose between two placement matrices, made with scipy's Slerp (Debian's
python3-scipy), not with the renderer's code: the reference for the blended
frames of test_golden.

Reads lines "x a0 .. a15 b0 .. b15" (two 4x4 matrices, row vectors: rows 0
to 2 the axes, row 3 the translation) and writes for each the matrix at x:
rotation by spherical interpolation, axis lengths and translation linearly.

    slerp_ref.py IN OUT
"""

import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp


def pose(m):
    axes = m[:3, :3]
    scale = np.linalg.norm(axes, axis=1)
    # Row vectors: the rotation that scipy knows (column vectors) is the
    # transpose of the normalised axis rows.
    rot = Rotation.from_matrix((axes / scale[:, None]).T)
    return rot, scale, m[3, :3]


def between(a, b, x):
    ra, sa, ta = pose(a)
    rb, sb, tb = pose(b)
    r = Slerp([0.0, 1.0], Rotation.concatenate([ra, rb]))([x])[0]
    s = sa + (sb - sa) * x
    t = ta + (tb - ta) * x
    out = np.eye(4)
    out[:3, :3] = r.as_matrix().T * s[:, None]
    out[3, :3] = t
    return out


def main():
    with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
        for line in f:
            v = [float(w) for w in line.split()]
            if len(v) != 33:
                continue
            m = between(np.array(v[1:17]).reshape(4, 4), np.array(v[17:33]).reshape(4, 4), v[0])
            out.write(" ".join("%.9g" % e for e in m.reshape(16)) + "\n")


if __name__ == "__main__":
    main()
