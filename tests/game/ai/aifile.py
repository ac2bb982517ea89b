#!/usr/bin/python3
"""Writes the level AI files the AI tests read: python3 aifile.py CASE OUT.

Each case is a list of entries (name bytes, declared point count, points
actually written), after an entry count that may differ from the entries."""
import struct
import sys


def entry(name, declared, points):
    raw = name.encode() if isinstance(name, str) else name
    out = raw.ljust(16, b"\0")[:16] + struct.pack("<i", declared)
    for p in points:
        out += struct.pack("<3f", *p)
    return out


def pts(n, base=0.0):
    return [(base + k, 1.0, -k) for k in range(n)]


CASES = {
    # A match, the same name with the wrong count, a count above 8, a name
    # with bytes after its NUL, and a one-point type.
    "edge": (5, [entry("lizard a-b", 5, pts(5, 10)), entry("lizard a-b", 2, pts(2, 20)),
                 entry("seal", 9, pts(9, 30)), entry(b"crab\0garbage!!", 2, pts(2, 40)),
                 entry("bat", 1, pts(1, 50))]),
    # The last point ends exactly at the file's end.
    "exact": (1, [entry("seal", 2, pts(2))]),
    "truncated": (1, [entry("seal", 2, pts(1))]),
    # Fifteen bytes of a name and nothing after.
    "cut_name": (1, [b"seal" + b"\0" * 11]),
    "negative_count": (-1, []),
    "negative_points": (1, [entry("seal", -3, [])]),
    "huge_points": (1, [entry("seal", 0x7FFFFFFF, pts(2))]),
    "huge_count": (0x7FFFFFFF, [entry("seal", 2, pts(2))]),
    # One more matching entry than the table's 96 rows.
    "full": (97, [entry("bat", 1, pts(1, k)) for k in range(97)]),
    # One byte more than the reader's buffer of 90072 bytes.
    "too_big": (0, [b"\0" * (90072 - 4 + 1)]),
}


def main():
    count, entries = CASES[sys.argv[1]]
    with open(sys.argv[2], "wb") as f:
        f.write(struct.pack("<i", count) + b"".join(entries))


if __name__ == "__main__":
    main()
