#!/usr/bin/python3
"""Reference answers for the vehicle support maths, one record a line:

    k DT H K        the half-life factor 1 - 2^-(DT/H) for a tick DT and a
                    half-life H, rounded to the nearest float by mpmath at
                    100 digits (DT/H is exact for these pairs)
    rand SEED N V.. the first N frand values after srand(SEED), then the next
                    N frandPN values, from a model of newlib's rand

Floats are written as their 32-bit patterns in hex."""

import struct

import mpmath

mpmath.mp.dps = 100


def f32(x):
    return struct.unpack('<f', struct.pack('<f', float(x)))[0]


def bits(x):
    return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]


def nearest_f32(m):
    # mpmath value to the nearest float: through a double first would round
    # twice, so pick between the two floats around the double by distance.
    d = float(m)
    lo = f32(d)
    cands = [lo]
    b = struct.unpack('<I', struct.pack('<f', lo))[0]
    for nb in (b - 1, b + 1):
        cands.append(struct.unpack('<f', struct.pack('<I', nb))[0])
    return min(cands, key=lambda c: abs(mpmath.mpf(c) - m))


DTS = [f32(0.02), f32(1.0 / 60.0)]
HALF_LIVES = [0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 16.0]
for dt in DTS:
    for h in HALF_LIVES:
        q = mpmath.mpf(dt) / mpmath.mpf(h)
        k = 1 - 1 / mpmath.power(2, q)
        print('k', bits(dt), bits(f32(h)), bits(nearest_f32(k)))


class NewlibRand:
    def __init__(self, seed):
        self.next = seed & 0xFFFFFFFF

    def rand(self):
        self.next = (self.next * 1103515245 + 12345) & 0xFFFFFFFF
        return self.next & 0x7FFFFFFF


for seed in (1, 12345, 0xDEADBEEF):
    r = NewlibRand(seed)
    n = 24
    vals = [f32((r.rand() % 16384) * 2.0 ** -14) for _ in range(n)]
    vals += [f32((r.rand() % 16384) * 2.0 ** -13 - 1.0) for _ in range(n)]
    print('rand', seed, n, ' '.join(bits(v) for v in vals))
