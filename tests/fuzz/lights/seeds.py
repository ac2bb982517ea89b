#!/usr/bin/env python3
"""Writes the light file fuzzer's seeds into corpus/: light files of every
type, counts past the table and below zero, and files cut inside a record."""
import os
import struct
import sys


def light(kind, pos, radius, rgb, bright, scope, direction=(0.0, 0.0, 1.0)):
    b = struct.pack("<i7f", kind, *pos, 0.0, 0.0, 0.0, radius) + bytes(rgb) + struct.pack("<3f", 0.0, 0.0, 0.0)
    if kind in (1, 2):
        b += struct.pack("<3f", *direction)
    return b + struct.pack("<ii", scope, bright)


def file(count, lights):
    return struct.pack("<4i", count, 0, 0, 0) + b"".join(lights)


def main(out):
    every = [light(t, (t, 0, 1), 10.0, (200, 100, 50), 6 + t % 2, 4 if t < 2 else 0) for t in range(5)]
    seeds = {
        "every_type": file(5, every),
        "count_300": file(300, every * 60),
        "count_negative": file(-5, every),
        "cut_record": file(5, every)[:-7],
        "zero_radius": file(2, [light(1, (0, 0, 0), 0.0, (1, 2, 3), 7, 0), light(3, (0, 0, 0), 0.0, (0, 0, 0), 7, 0)]),
        "header_only": file(9, []),
    }
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
