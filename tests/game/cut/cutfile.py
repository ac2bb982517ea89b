#!/usr/bin/python3
"""Cutscene (.cut) files written from the format, for the cut-movie tests and
the fixture disc's movie parts.

  cutfile.py LENGTH OUT      OUT: a path, or "-" for stdout

A file of this writer is the cutscene header alone: the format's version, the
base address that the file's stored addresses count from, the length (the
end time, in frames of 1/30 s) and the six system addresses and the names'
address, all 0 (a part that plays for its length and moves nothing).
"""
import struct
import sys

VERSION = 1
BASE = 0x00400000
NO_RECORD = 0
# names, cameras, rigid objects, characters, locators, bounds, triggers
RECORDS = 7


def write(length):
    return struct.pack("<iIf", VERSION, BASE, length) + struct.pack("<I", NO_RECORD) * RECORDS


def main(argv):
    if len(argv) != 2:
        print("usage: cutfile.py LENGTH OUT", file=sys.stderr)
        return 2
    data = write(float(argv[0]))
    if argv[1] == "-":
        sys.stdout.buffer.write(data)
    else:
        with open(argv[1], "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
