#!/usr/bin/env python3
"""Writes the seed scenes of corpus/ (each a mode byte, bit 0 the material
system's part, then the "KA20" file): materials whose records carry the
exporting run's addresses and allocation bits in their links, stream header
and callback, loaded with and without the material system, accepted and
refused at a later record's texture; and an ordinary scene of textures,
materials with next passes, names and instances."""
import os
import struct
import sys


def i32(*v):
    return b''.join(struct.pack('<I', x & 0xFFFFFFFF) for x in v)


def block(tag, payload):
    payload += bytes(-len(payload) % 4)
    return tag.encode() + struct.pack('<I', 8 + len(payload)) + payload


def gsc(blocks, version=6):
    return b'KA20' + i32(16 + len(blocks), version, 0) + blocks


def material(tex=-1, nxt=0, stale=False):
    r = bytearray(464)
    r[420:424] = i32(tex)
    r[360:364] = i32(nxt)
    if stale:
        r[288] = 0x07  # in use, pool and heap bits
        for at in (292, 296, 300, 304, 312, 316, 336, 348, 352, 356, 448, 460):
            r[at:at + 4] = i32(0x7FFF0000 + at)
    return bytes(r)


def mtlset(*recs):
    return block('MS00', i32(len(recs), 0) + b''.join(recs))


def textures(n):
    return block('TST0', i32(n, 0) + b''.join(i32(16, 0, 0, 0) + bytes(16) for _ in range(n)))


def instances(n):
    ident = struct.pack('<16f', *(1.0 if i % 5 == 0 else 0.0 for i in range(16)))
    return block('INST', i32(n, 0) + b''.join(ident + i32(0, 0x10, 0, 0x0201FFFF) for _ in range(n)))


SEEDS = {
    'stale-material-updated': b'\1' + gsc(mtlset(material(stale=True))),
    'stale-material-unlisted': b'\0' + gsc(mtlset(material(stale=True))),
    'stale-then-bad-texture': b'\1' + gsc(mtlset(material(stale=True), material(tex=5))),
    'stale-then-bad-texture-unlisted': b'\0' + gsc(mtlset(material(stale=True), material(tex=5))),
    'stale-bad-texture': b'\1' + gsc(mtlset(material(tex=5, stale=True))),
    'textures-and-passes': b'\1' + gsc(block('NTBL', i32(8) + b'abc\0def\0') + textures(2)
                                      + mtlset(material(0, 2), material(1, 0), material(-1, 1))
                                      + instances(2)),
    'next-past-the-block': b'\1' + gsc(mtlset(material(-1, 3), material(-1, 0))),
}

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
if len(sys.argv) > 1:
    out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
