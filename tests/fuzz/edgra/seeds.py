#!/usr/bin/env python3
"""Writes the clump-file fuzzer's seed corpus: files of every version, a
reactive clump, counts past the tables, a refused version and a cut file."""
import os
import struct
import sys


def clump(v, name, units, pos=(0.0, 0.0, 0.0), radius=1.0, wind=0.5, reactive=1, height=1.0):
    o = name.encode().ljust(20, b'\0')[:20] + struct.pack('<i3f2f', units, *pos, radius, wind)
    if v >= 2:
        o += struct.pack('<i', reactive)
    if v >= 3:
        o += struct.pack('<f', height)
    return o


def gra(v, clumps, count=None):
    return struct.pack('<2i', v, len(clumps) if count is None else count) + b''.join(clumps)


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        'v0_one': gra(0, [clump(0, 'weed', 12)]),
        'v1_two': gra(1, [clump(1, 'weed', 5), clump(1, 'fern', 9, (1.0, 0.0, 1.0), 3.0)]),
        'v2_calm': gra(2, [clump(2, 'fern', 40, radius=0.0, wind=0.0, reactive=1)]),
        'v3_reactive': gra(3, [clump(3, 'weed', 256, radius=0.4, height=2.0), clump(3, 'moss', 3)]),
        'many_units': gra(3, [clump(3, 'weed', 100000), clump(3, 'fern', -7)]),
        'many_clumps': gra(3, [clump(3, 'fern', 20)] * 70),
        'count_past_end': gra(3, [clump(3, 'weed', 8)], count=1000000),
        'bad_version': gra(4, [clump(3, 'weed', 8)]),
        # A unit where x + z times 8192 lies just below 2^31: its wave phase
        # (that plus the running wave) comes within a quarter turn of INT32_MAX.
        'phase_near_int_max': gra(3, [clump(3, 'weed', 1, pos=(262142.0, 0.0, 0.0), radius=0.0)]),
        'short': gra(3, [clump(3, 'weed', 8)])[:30],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus'))
