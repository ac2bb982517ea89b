#!/usr/bin/python3
"""Unit leans of a wind group after some ticks, worked in numpy (single
precision) from the wind's rule: the slowly turning wind and its wave, the
lean easing toward it and shortening the unit, and for a reactive group with
the player in reach, the push of units under the player's push radius away
from it and their turn about it.

  wind_ref.py < cases.json > units.json

A case: {"units": [[x, y, z, scale], ...], "wind": w, "height": h,
         "reactive": 0 or 1, "player": [x, y, z], "ticks": n}
The answer for each case: per unit [lean x, lean z, vertical scale,
inverse shortening] after n ticks from a fresh wind state, the group drawn
and in view on every tick.
"""
import json
import sys

import numpy as np

f32 = np.float32

# The turn table: 65536 steps of float(pi) / 32768, each angle rounded to
# single precision before its sine.
_STEP = np.frombuffer(np.uint32(0x38C90FDB).tobytes(), dtype=f32)[0]
_TABLE = np.sin((np.arange(65536, dtype=np.float64) * np.float64(_STEP)).astype(f32).astype(np.float64)).astype(f32)


def sin(a):
    return _TABLE[a & 0xFFFF]


def cos(a):
    return _TABLE[(a + 0x4000) & 0xFFFF]


def s32(x):
    return int(x)  # toward zero, as the console's conversion


def k(v):
    return f32(v)


def wind_target(u, wx, wz, wave):
    phase = s32((u["t"][0] + u["t"][2]) * k(8192.0)) + wave
    h = u["h"]
    return ((k(0.5) * sin(phase) + k(1.0)) * h * wx, (k(0.5) * cos(phase) + k(1.0)) * h * wz)


def shorten(u, lx, lz, scale):
    f = k(1.0) - k(0.35) * np.sqrt(lx * lx + lz * lz)
    f = max(f, k(0.05))
    u["lx"], u["lz"] = lx * f, lz * f
    u["un"] = k(1.0) / f
    u["vs"] = scale * max(f, k(0.19))


def run(c):
    wind, height = k(c["wind"]), k(c["height"])
    units = []
    for x, y, z, s in c["units"]:
        s = k(s)
        units.append({"t": [k(x), k(y), k(z)], "s": s, "h": s * wind, "lx": k(0), "lz": k(0), "vs": s, "un": k(0)})
    pts = np.array([u["t"] for u in units], dtype=f32)
    centre = (pts.min(axis=0) + pts.max(axis=0)) * k(0.5)
    reach = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2] + k(1.0)
    p = np.array(c["player"], dtype=f32)
    d = centre - p
    near = c["reactive"] != 0 and d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach
    wdir = wdir2 = wave = 0
    for _ in range(c["ticks"]):
        wdir, wdir2, wave = wdir + 133, wdir2 + 377, wave + 501
        a = s32(k(8192.0) * sin(wdir))
        wx = k(0.75) * cos(a) + k(0.15) * cos(wdir2)
        wz = k(0.75) * sin(a) - k(0.15) * sin(wdir2)
        for u in units:
            scale = u["h"] / wind
            tx, ty, tz = u["t"]
            tgx, tgz = wind_target(u, wx, wz, wave)
            if not near:
                lx, lz = u["lx"], u["lz"]
                shorten(u, lx + (tgx - lx) * k(0.2), lz + (tgz - lz) * k(0.2), scale)
                continue
            dy = p[1] - ty
            f, r = k(0.2), k(0.0)
            if dy <= height * scale:
                f = k(0.5) * dy + k(0.2) if dy >= 0 else k(0.2)
                r = k(0.45)
            lever, lowest = scale * f, scale * k(0.2)
            if u["vs"] <= lowest:
                u["vs"] = lowest
                continue
            lx, lz = u["lx"] * u["un"], u["lz"] * u["un"]
            qx, qz = tx + lx * lever - p[0], tz + lz * lever - p[2]
            q = qx * qx + qz * qz
            if q > r * r:
                lx, lz = lx + (tgx - lx) * k(0.2), lz + (tgz - lz) * k(0.2)
            else:
                ox, oz = (qx * (r / np.sqrt(q)), qz * (r / np.sqrt(q))) if q != 0 else (r, k(0.0))
                lx = lx + ((p[0] + ox - tx) / lever - lx) * k(0.2)
                lz = lz + ((p[2] + oz - tz) / lever - lz) * k(0.2)
                lx, lz = lx + (tgx - lx) * k(0.05), lz + (tgz - lz) * k(0.05)
                turn = s32(k(-2048.0) * ((tgz * lever + tz - p[2]) * ox - (tgx * lever + tx - p[0]) * oz))
                cs, sn = cos(turn), sin(turn)
                lx = lx * cs - sn * lz
                lz = lz * cs + sn * lx
            shorten(u, lx, lz, scale)
    return [[float(u["lx"]), float(u["lz"]), float(u["vs"]), float(u["un"])] for u in units]


def main():
    cases = json.load(sys.stdin)
    json.dump([run(c) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
