#!/usr/bin/env python3
"""Crate files for the tests, written from the format.

  crtfile.py write OUT       a JSON description on stdin becomes the file OUT
  crtfile.py seeds DIR       writes the reader fuzzer's seed corpus
  crtfile.py fuse HZ         a lit TNT fuse at 50 or 60 Hz summed in the
                             console's single precision (round toward
                             zero) by mpmath: "tick n" for each update that
                             passes a tick mark, then "blow n", the update
                             on which the fuse reaches 3 s, and "value n",
                             the count of summed steps by then
  crtfile.py slab            the entering hits of segments against boxes by
                             numpy's slab method: lines of "x0 y0 z0 x1 y1 z1
                             lo.x lo.y lo.z hi.x hi.y hi.z" on stdin, one
                             "hit t" line out each (hit 0 or 1)

The description: {"version": v, "groups": [group...]} with optional
"group_count" (written in place of the real count) and "cut" (bytes kept).
A group: {"pos": [x, y, z], "first": n, "angle": a, "crates": [crate...]}
with an optional "count". A crate: {"origin": [x, y, z], "ground": g,
"grid": [ix, iy, iz], "type": [t0, t1, t2, t3], "links": [6 ints],
"trigger": t}; the layers past the first and the trigger are written only
by the versions that hold them.
"""
import json
import os
import struct
import sys


def crate(v, c):
    types = list(c.get('type', [1, 255, 255, 255])) + [255, 255, 255]
    o = struct.pack('<4f3hB', *c.get('origin', [0.0, 0.0, 0.0]), c.get('ground', 0.0),
                    *c.get('grid', [0, 0, 0]), types[0])
    if v >= 3:
        o += bytes(types[1:4])
    o += struct.pack('<6h', *c.get('links', [-1] * 6))
    if v >= 4:
        o += struct.pack('<h', c.get('trigger', -1))
    return o


def crt(d):
    v = d['version']
    groups = d.get('groups', [])
    o = struct.pack('<ih', v, d.get('group_count', len(groups)))
    for g in groups:
        cs = g.get('crates', [])
        o += struct.pack('<3f3h', *g.get('pos', [0.0, 0.0, 0.0]), g.get('first', 0), g.get('count', len(cs)),
                         g.get('angle', 0))
        o += b''.join(crate(v, c) for c in cs)
    if 'cut' in d:
        o = o[:d['cut']]
    return o


def stack(v, n, first=0, types=(1, 255, 255, 255)):
    return {'pos': [1.0, 0.0, 2.0], 'first': first, 'angle': 0,
            'crates': [{'origin': [1.0, 0.5 * i, 2.0], 'grid': [0, i, 0], 'type': list(types)} for i in range(n)]}


def seeds(out):
    os.makedirs(out, exist_ok=True)
    rows = {
        'v0_stack': {'version': 0, 'groups': [stack(0, 3)]},
        'v2_two_groups': {'version': 2, 'groups': [stack(2, 2), stack(2, 2, first=2)]},
        'v3_layers': {'version': 3, 'groups': [stack(3, 2, types=(0, 9, 14, 255))]},
        'v4_triggers': {'version': 4, 'groups': [{
            'pos': [0.0, 0.0, 0.0], 'first': 0, 'angle': 0x4000, 'crates': [
                {'origin': [0.0, 1.0, 0.0], 'grid': [0, 2, 0], 'type': [0, 0, 1, 255], 'trigger': 2},
                {'origin': [0.5, 0.0, 0.0], 'grid': [1, 0, 0], 'type': [1, 1, 255, 255]},
                {'origin': [0.0, 0.5, 0.0], 'grid': [0, 1, 0], 'type': [14, 14, 255, 255], 'trigger': 9}]}]},
        'v4_full_range': {'version': 4, 'groups': [stack(4, 6, first=250)]},
        'v5_refused': {'version': 5, 'groups': [stack(4, 1)]},
        'too_many_groups': {'version': 1, 'group_count': 129},
        'negative_count': {'version': 4, 'groups': [dict(stack(4, 1), count=-1)]},
        'past_the_crates': {'version': 4, 'groups': [stack(4, 2, first=255)]},
        'cut_record': {'version': 4, 'groups': [stack(4, 2)], 'cut': 6 + 18 + 40 + 7},
        'cut_header': {'version': 4, 'groups': [stack(4, 1)], 'cut': 5},
        'overlapping': {'version': 4, 'groups': [stack(4, 200), stack(4, 200, first=10)]},
    }
    for name, d in rows.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(crt(d))


def slab():
    import numpy as np
    for line in sys.stdin:
        v = np.array([float(x) for x in line.split()], dtype=np.float64)
        if len(v) != 12:
            continue
        a, b, lo, hi = v[0:3], v[3:6], v[6:9], v[9:12]
        d = b - a
        with np.errstate(divide='ignore', invalid='ignore'):
            t0 = np.where(d != 0, (lo - a) / d, np.where((a >= lo) & (a <= hi), -np.inf, np.inf))
            t1 = np.where(d != 0, (hi - a) / d, np.inf)
        enter = np.max(np.minimum(t0, t1))
        leave = np.min(np.maximum(t0, t1))
        hit = 0 <= enter <= 1 and enter <= leave
        print(f'{int(hit)} {enter if hit else 1.0:.9g}')


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fuse(hz):
    import mpmath
    step = mpmath.mpf(f32(1.0 / 60.0 if hz == 60 else 0.02))
    marks = [mpmath.mpf(f32(m)) for m in (0.7, 1.4, 1.8, 2.2, 2.4, 2.6, 2.8)]
    end = mpmath.mpf(3)
    timer = step  # lit by a landing or a bounce: one step already
    update = 0
    while True:
        update += 1
        timer = mpmath.fadd(timer, step, prec=24, rounding='d')
        back = mpmath.fsub(timer, step, prec=24, rounding='d')
        for m in marks:
            if m <= timer and back < m:
                print(f'tick {update}')
        if timer >= end:
            print(f'blow {update}')
            print(f'value {update + 1}')
            return


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'write':
        d = json.load(sys.stdin)
        with open(sys.argv[2], 'wb') as f:
            f.write(crt(d))
    elif len(sys.argv) == 3 and sys.argv[1] == 'seeds':
        seeds(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == 'fuse':
        fuse(int(sys.argv[2]))
    elif len(sys.argv) == 2 and sys.argv[1] == 'slab':
        slab()
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
