# The engine's sine table from first principles: angle i is the console's
# single-precision product i * float(pi)/32768, cut to 24 bits toward zero;
# its sine is taken at 80 bits and rounded to a double, then to a float.
# Also the arctangent table. Prints one hex pattern per line.
import struct
import sys

from mpmath import mp, mpf, sin, atan, pi, nint

mp.prec = 80
step_bits = 0x38C90FDB
mant = (step_bits & 0x7FFFFF) | 0x800000
exp = ((step_bits >> 23) & 0xFF) - 150  # step = mant * 2^exp

what = sys.argv[1]
if what == "sine":
    for i in range(65536):
        p = i * mant
        if p == 0:
            x = mpf(0)
        else:
            cut = max(p.bit_length() - 24, 0)
            x = mpf((p >> cut) << cut) * mpf(2) ** exp
        d = float(sin(x))
        print("%08X" % struct.unpack("<I", struct.pack("<f", d))[0])
else:
    for i in range(513):
        print(int(nint(atan(mpf(i) / 512) * 32768 / pi)))
