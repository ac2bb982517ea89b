#!/usr/bin/env python3
"""The sound chip's published reverb formula, one core, frame by frame.

Reads one line of numbers on standard input: the 32 reverb registers in the
published order (addresses as word offsets, volumes signed), ESA, EEA, the
effect-enable switch, EVOLL, EVOLR, MVOLL, MVOLR, the number of the first
frame, then the effect input of each frame as left, right pairs. Prints each
frame's output as "left right".

The reverb runs at half the output rate: on even frames the left side, on
odd frames the right; its input is the 39-tap half-band filter over the
last 39 inputs of that side, and each side's output is interpolated back to
the full rate with the same filter, doubled, over a history that holds the
side's results and zeros between them. Work-area addresses turn once every
two frames.
"""
import sys

FIR = [-0x0001, 0, 0x0002, 0, -0x000A, 0, 0x0023, 0, -0x0067, 0, 0x010A, 0, -0x0268, 0,
       0x0534, 0, -0x0B90, 0, 0x2806, 0x4000]
FIR = FIR + FIR[-2::-1]
FIR2 = [2 * k for k in FIR]
FIR2[19] = 0x7FFF

(dAPF1, dAPF2, vIIR, vCOMB1, vCOMB2, vCOMB3, vCOMB4, vWALL, vAPF1, vAPF2, mLSAME, mRSAME, mLCOMB1,
 mRCOMB1, mLCOMB2, mRCOMB2, dLSAME, dRSAME, mLDIFF, mRDIFF, mLCOMB3, mRCOMB3, mLCOMB4, mRCOMB4,
 dLDIFF, dRDIFF, mLAPF1, mRAPF1, mLAPF2, mRAPF2, vLIN, vRIN) = range(32)


def clamp(v):
    return -32768 if v < -32768 else 32767 if v > 32767 else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def fir(history, taps):
    window = ([0] * 39 + history[-39:])[-39:]
    return clamp(sum(a * b for a, b in zip(window, taps)) >> 15)


def main():
    words = [int(w) for w in sys.stdin.read().split()]
    reg, rest = words[:32], words[32:]
    esa, eea, enable, evoll, evolr, mvoll, mvolr, first = rest[:8]
    inputs = rest[8:]
    start = (esa // 2) & 0xFFFFF
    end = ((eea // 2) & 0xF0000) + 0x10000
    size = end - start
    ram = {}
    ins, outs = [[], []], [[], []]
    lines = []
    for k in range(len(inputs) // 2):
        frame = first + k
        xin = inputs[2 * k:2 * k + 2]
        ins[0].append(xin[0])
        ins[1].append(xin[1])
        side = frame & 1
        result = 0
        if start < end - 1:
            def at(offset):
                return start + (offset + frame // 2) % size

            def rd(offset):
                return ram.get(at(offset), 0)

            def wr(offset, value):
                if enable:
                    ram[at(offset)] = clamp(value)

            x = (fir(ins[side], FIR) * reg[vRIN if side else vLIN]) >> 15
            # Same-side and different-side reflections.
            for m, d in ((mRSAME if side else mLSAME, dRSAME if side else dLSAME),
                         (mRDIFF if side else mLDIFF, dLDIFF if side else dRDIFF)):
                prev = rd(reg[m] - 1)
                wr(reg[m], clamp((((x + ((rd(reg[d]) * reg[vWALL]) >> 15) - prev) * reg[vIIR]) >> 15) + prev))
            # Early echo: the four combs.
            combs = ((mRCOMB1, vCOMB1), (mRCOMB2, vCOMB2), (mRCOMB3, vCOMB3), (mRCOMB4, vCOMB4)) if side else \
                    ((mLCOMB1, vCOMB1), (mLCOMB2, vCOMB2), (mLCOMB3, vCOMB3), (mLCOMB4, vCOMB4))
            out = clamp(sum((rd(reg[m]) * reg[v]) >> 15 for m, v in combs))
            # Late reverb: two all-pass filters.
            for m, d, v in ((mRAPF1 if side else mLAPF1, dAPF1, vAPF1), (mRAPF2 if side else mLAPF2, dAPF2, vAPF2)):
                old = rd(reg[m] - reg[d])
                out = clamp(out - ((old * reg[v]) >> 15))
                wr(reg[m], out)
                out = clamp(((out * reg[v]) >> 15) + old)
            result = out
        outs[side].append(result)
        outs[side ^ 1].append(0)
        frame_out = []
        for s, evol, mvol in ((0, evoll, mvoll), (1, evolr, mvolr)):
            wet = fir(outs[s], FIR2)
            v = clamp((wet * s16(evol)) >> 15)
            frame_out.append(clamp((v * s16(mvol * 2)) >> 15))
        lines.append("%d %d" % tuple(frame_out))
    print("\n".join(lines))


main()
