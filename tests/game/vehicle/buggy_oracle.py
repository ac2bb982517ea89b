#!/usr/bin/python3
"""Path files for the buggy tests, written by the fixture's writer into the
folder given, and the poses expected of them, one line each:

    file NAME RECORDS                      a file written and its record count
    pose NAME T X Y Z QX QY QZ QW          at path time T (seconds) the buggy
                                           stands at X Y Z turned by the
                                           quaternion (scipy's Slerp between
                                           the two records around T; the last
                                           record past the end)"""

import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'fixture'))
import om_buggy_paths as bp  # noqa: E402


def rot(axis, degrees):
    q = Rotation.from_rotvec(np.radians(degrees) * np.array(axis, dtype=float) / np.linalg.norm(axis)).as_quat()
    return tuple(q)


def main(folder):
    files = {
        # one record and 27 bytes of a second: the remainder is ignored
        'one': bp.record(rot((0, 1, 0), 30), (1.5, 0.25, 390.0), 800, (0.05, -0.1, 0.0, 0.2)) + b'\x11' * 27,
        # turns about changing axes, positions moving on all three
        'turns': b''.join([
            bp.record(rot((0, 1, 0), 0), (0.0, 0.0, 380.0), 0),
            bp.record(rot((0, 1, 0), 40), (0.5, 0.1, 380.5), 1000, (0.1, 0.1, -0.1, 0.0)),
            bp.record(rot((1, 1, 0), 70), (1.25, -0.2, 381.25), -2000),
            bp.record(rot((0.2, 0.3, 1), 110), (-3.0, 1.0, 379.0), 300, (0.6, -0.6, 0.0, 0.0)),
        ]),
    }
    for name, data in files.items():
        bp.write(os.path.join(folder, name), data)
        print('file', name, len(data) // bp.RECORD)
    for name, times in (('one', (0.0, 0.3)), ('turns', (0.0, 0.004, 0.0125, 0.025, 0.04, 0.049, 2.0))):
        recs = bp.decode(files[name])
        n = len(recs)
        for t in times:
            ft = t * 60.0
            f = int(ft)
            u = ft - f
            if f < 0:
                f, u = 0, 0.0
            g = f + 1
            if f + 1 >= n:
                f, u, g = n - 1, 0.0, n - 1
            pa, pb = np.array(recs[f][1]), np.array(recs[g][1])
            pos = pa + (pb - pa) * u
            if f == g:
                q = recs[f][0]
            else:
                s = Slerp([0.0, 1.0], Rotation.from_quat([recs[f][0], recs[g][0]]))
                q = s([u]).as_quat()[0]
            print('pose', name, '%.9g' % t, ' '.join('%.9g' % v for v in pos), ' '.join('%.9g' % v for v in q))


if __name__ == '__main__':
    main(sys.argv[1])
