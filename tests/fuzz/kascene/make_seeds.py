#!/usr/bin/env python3
"""Writes the seed scenes of corpus/: node scenes and instanced scenes of
every block kind, one that includes itself, and a few cut or damaged ones."""
import os
import struct
import sys


def i32(*v):
    return b''.join(struct.pack('<i', x) for x in v)


def f32(*v):
    return b''.join(struct.pack('<f', x) for x in v)


def block(tag, payload):
    return tag.encode() + struct.pack('<i', 8 + len(payload)) + payload


def materials(*tex):
    return block('MS00', i32(len(tex)) + b''.join(bytes(80) + i32(t) for t in tex))


def triangle(mtl=0, prim=5, skin=(0, 3)):
    vtx = b''.join(f32(*p) + i32(0, 0, 0, 0x04030201, 0, 0) for p in ((0, 0, 0), (4, 0, 0), (0, 2, 0)))
    return (i32(mtl, 3) + vtx + i32(1) + f32(1, 1, 1) + i32(1, prim, 3) + struct.pack('<3h', 0, 1, 2)
            + i32(1) + b'\0' + i32(*skin, 1, 7) + f32(1, 1, 1) + i32(1, 0, 36) + bytes(36) + b'\1')


def gobjs(*lists):
    body = i32(len(lists))
    for objs in lists:
        body += i32(len(objs))
        for geoms in objs:
            body += i32(0) + f32(0, 0, 0) + i32(len(geoms)) + b''.join(geoms)
    return block('GST0', body)


def faceons():
    return block('GST0', i32(1, 1, 1, 1, 0, 2, 7) + f32(0.5) + f32(1, 2, 3, 1, 1) + i32(0) + f32(-1, 0, 0, 2, 2)
                 + i32(0))


def names(*v):
    text = b''.join(n.encode() + b'\0' for n in v)
    offs, at = [], 0
    for n in v:
        offs.append(at)
        at += len(n) + 1
    return block('NST0', i32(len(v), len(text)) + text + i32(*offs))


def splines():
    recs = i32(2) + i32(2) + bytes(56) + i32(1) + bytes(56)
    return block('SST0', recs + i32(3) + f32(*range(9)))


def top(tag, blocks):
    return block(tag, blocks)


def gsc_splines():
    data = struct.pack('<hh', 2, 0) + i32(0) + f32(0, 1, 2, 3, 4, 5)
    return block('SST0', i32(1, len(data)) + data)


def instances():
    body = i32(2)
    for k in range(2):
        body += f32(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, k, 0, 0, 1) + i32(0, 5, k, 0)
    return block('INST', body + i32(1) + bytes(96))


SEEDS = {
    'node-scene': top('KA20', materials(-1, 0) + gobjs([[triangle(1)], [triangle(0), triangle(1, 6)]])
                      + names('arm', 'head') + splines() + block('NNR0', i32(0)) + block('TST0', i32(0))
                      + block('QQQQ', i32(1))),
    'faceons': top('KA20', materials(-1) + faceons()),
    'include-self': top('KA20', block('INC0', i32(6) + b'inc.ka') + materials(-1)),
    'include-long': top('KA20', block('INC0', i32(2000) + b'x' * 40)),
    'gsc-scene': top('GSC0', block('NTBL', i32(5) + b'rail\0') + materials(-1, 2) + gobjs([[triangle(1)]])
                     + gsc_splines() + block('ALIB', b'\2\0\0') + block('INID', i32(2) + struct.pack('<2h', 0, 1))
                     + instances() + block('TAS0', i32(0)) + block('TST0', i32(0))
                     + block('INC0', i32(6) + b'inc.ka')),
    'two-gobj-sets': top('KA20', gobjs() + gobjs()),
    'cut-vertices': top('KA20', materials(-1) + gobjs([[triangle()]]))[:120],
    'bad-prim': top('KA20', materials(-1) + gobjs([[triangle(0, 9)]])),
    # A skin whose first vertex and count sum past INT32_MAX.
    'skin-end-past-int-max': top('KA20', materials(-1) + gobjs([[triangle(0, 5, (2, 0x7FFFFFFF))]])),
    'empty': b'',
    'other-top': top('HGOF', materials(-1)),
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
