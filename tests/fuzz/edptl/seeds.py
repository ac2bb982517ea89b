#!/usr/bin/env python3
"""Writes the particle-effect fuzzer's seed corpus: files of several
versions in the editor's layout (see tests/gamelib/edptl/ptlfile.h)."""
import os
import struct
import sys


def type_rec(v, name, gsort=0, genrate=2, ontime=5, offtime=3, life=0.5, ncoll=0, sound=-1, gravity=-1.0):
    o = name.encode().ljust(16, b'\0')[:16]
    o += struct.pack('<7h', genrate, 0, 0, ontime, 1, offtime, 1)
    o += struct.pack('<4b', gsort, gsort % 7, 1, 0) + struct.pack('<f', 40000.0)
    if v <= 5:
        o += struct.pack('<2i', 0, 0)
    else:
        o += struct.pack('<2f', 0.0, 100.0)
        if v == 6:
            o += struct.pack('<2i', 0, 0)
        elif v >= 10:
            o += struct.pack('<f', 0.0)
    o += struct.pack('<f', 2.0)                       # emitspeed
    o += struct.pack('<12f', *([0.1] * 3 + [1e-9] * 3 + [0.0] * 3 + [1e-9] * 3))
    o += struct.pack('<12f', *([1e-9] * 12))
    o += struct.pack('<2f', gravity, life)
    o += struct.pack('<h2b', 2, 1, 1) + struct.pack('<5f', 0, 1, 0.1, 1, 0.1)
    o += struct.pack('<32f', *[0, 64, 64, 64, 1, 0, 0, 0] + [0] * 24)
    o += struct.pack('<16f', *[0, 64, 1, 0] + [0] * 12)
    o += struct.pack('<2f', 0, 500)
    o += struct.pack('<32f', *([0, 300, 1, 300] + [0] * 12) * 2)
    o += struct.pack('<2f', -360, 360)
    o += struct.pack('<48f', *[0, 0, 1, 9000] + [0] * 44)
    o += struct.pack('<4f', 0, 0, 256, 256)
    if v >= 3:
        o += struct.pack('<16f', *[0, 0.5, 1, 1.5] + [0] * 12) + struct.pack('<b', ncoll)
    if v >= 11:
        for i in range(4):
            o += struct.pack('<2i2h', sound if i == 0 else -1, 1 + i % 4, 3, 0)
    return o


def emitter(v, name, x):
    o = struct.pack('<3f', x, 0, 0)
    if v <= 6:
        o += struct.pack('<2i', 0, 0)
    else:
        o += struct.pack('<4h', 0, 0, 0, 0)
        if v >= 8:
            o += struct.pack('<i', 3)
    o += name.encode().ljust(16, b'\0')
    if v >= 9:
        o += struct.pack('<2if', 0, -1, 0)
    if v >= 12:
        o += struct.pack('<2hf', 0, 0x4000, 2.0)
    if v >= 13:
        o += struct.pack('<f', 0.6)
    if v >= 15:
        o += struct.pack('<h', 0)
    return o


def level(v, names, emitters, harmless=False):
    """harmless: no type has collision points, so no particle hurts the player."""
    o = struct.pack('<i', v)
    if v <= 1:
        recs = [type_rec(v, names[i] if i < len(names) else 'null') for i in range(128)]
        o += b''.join(recs) + struct.pack('<128i', *[1 if i < len(names) else 0 for i in range(128)])
    elif v <= 3:
        o += struct.pack('<i', len(names)) + b''.join(type_rec(v, n) for n in names)
        o += struct.pack('<128i', *[1 if i < len(names) else 0 for i in range(128)])
    else:
        o += struct.pack('<i', len(names))
        o += b''.join(type_rec(v, n, gsort=i % 11, ncoll=0 if harmless else i % 3, sound=i) for i, n in enumerate(names))
    if v <= 4:
        for i in range(256):
            o += struct.pack('<3f5i', i, 0, 0, 1 + i % 3, 0 if i < emitters else -1, 0, 0, 0)[:28]
    else:
        o += struct.pack('<i', emitters) + b''.join(emitter(v, names[i % len(names)], i) for i in range(emitters))
    return o


def main(out):
    os.makedirs(out, exist_ok=True)
    names = ['Fire', 'Smoke', 'Splash', 'Bounce', 'Wall', 'Ring', 'Orb', 'Fall', 'Tree', 'Spark', 'Rock']
    seeds = {
        'v1_all_slots': level(1, names[:3], 4),
        'v3_slot_table': level(3, names[:4], 3),
        'v4_old_emitters': level(4, names[:5], 6),
        'v6_ignored_words': level(6, names[:2], 2),
        'v11_sounds': level(11, names, 11),
        'v15_every_generator': level(15, names, 20),
        'bad_count': struct.pack('<2i', 15, 100000) + type_rec(15, 'Only'),
        'bad_version': struct.pack('<2i', 16, 1),
        # The count of an 8-byte file: half a billion types, none of them there.
        'huge_count_no_types': struct.pack('<2i', 4, 553648128),
        # Every frame asks for 32767 shots of the one type.
        'huge_rate': struct.pack('<2i', 15, 1) + type_rec(15, 'Hose', genrate=32767, ontime=1, offtime=0),
        'short': level(15, names[:2], 2)[:900],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus'))
