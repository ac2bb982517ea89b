#!/usr/bin/python3
"""Plank heights of a rope bridge after some ticks, worked in numpy from the
bridge's rule: the ropes' inner points damped, pulled down by gravity and by
a body's weight on the sections under it (leaning toward one rope by the
body's place across), and pulled toward their neighbours by a spring that
stiffens with the stretch; the end points fixed; inner planks at their
section's middle, the end planks at the mean height of their own and the
next section.

  bridge_ref.py < cases.json > heights.json

A case: {"a": [x, y, z], "b": [x, y, z], "width": w, "tension": t,
         "damping": d, "gravity": g, "weight": k, "sections": n,
         "ticks": m, "body": [x, y, z] or null}
The answer for each case: the n plank heights after m ticks, the body's
weight acting on every tick (as while it stands on a plank).
"""
import json
import sys

import numpy as np

f32 = np.float32


def heights(c):
    n = c["sections"]
    a = np.array(c["a"], dtype=f32)
    b = np.array(c["b"], dtype=f32)
    d = b - a
    half = f32(c["width"]) / (f32(2.0) * np.sqrt(d[0] * d[0] + d[2] * d[2]))
    side = np.array([-d[2] * half, 0.0, d[0] * half], dtype=f32)
    pos = np.array([a + d * (f32(i) / f32(n - 1)) for i in range(n)], dtype=f32)
    rope = np.stack([pos - side, pos + side], axis=1)  # [section, left/right, xyz]
    vel = np.zeros_like(rope)
    g, damp, ten, k = f32(c["gravity"]), f32(c["damping"]), f32(c["tension"]), f32(c["weight"])
    body = c.get("body")
    for _ in range(c["ticks"]):
        if body is not None:
            p = np.array(body, dtype=f32)
            m0 = (rope[0, 0] + rope[0, 1]) * f32(0.5)
            mn = (rope[n - 1, 0] + rope[n - 1, 1]) * f32(0.5)
            sx, sz = mn[0] - m0[0], mn[2] - m0[2]
            len2 = sx * sx + sz * sz
            t = f32(n - 1) * (((p[0] - m0[0]) * sx + (p[2] - m0[2]) * sz) / len2)
            t = min(max(t, f32(0.0)), f32(n - 1))
            i = int(t)
            frac = t - f32(i)
            s = ((p[0] - m0[0]) * sz + (m0[2] - p[2]) * sx) * f32(2.0) / (np.sqrt(len2) * f32(c["width"]))
            s = min(max(s, f32(-1.0)), f32(1.0))
            w = [(f32(3.0) - s) * g * f32(0.25) * k, (f32(3.0) + s) * g * f32(0.25) * k]
            shares = [(i, f32(1.0))] if frac == 0 else [(i, f32(1.0) - frac)] + ([(i + 1, frac)] if i + 1 < n - 1 else [])
            for sec, share in shares:
                if 0 < sec < n - 1:
                    for r in range(2):
                        vel[sec, r, 1] += w[r] * share
        if n > 2:
            for i in range(1, n - 1):
                for r in range(2):
                    v = vel[i, r]
                    v[0] -= v[0] * damp
                    v[1] += g - v[1] * damp
                    v[2] -= v[2] * damp
                    for nb in (i - 1, i + 1):
                        for ax in range(3):
                            dd = rope[nb, r, ax] - rope[i, r, ax]
                            stiff = float(abs(dd) * dd * ten) * 0.5
                            v[ax] = f32(float(v[ax]) + (float(dd * ten) + stiff))
            for i in range(1, n - 1):
                rope[i] += vel[i]
    out = []
    for i in range(n):
        if i == 0 or i == n - 1:
            a0, a1 = (0, 1) if i == 0 else (n - 2, n - 1)
            out.append(float((rope[a0, 0, 1] + rope[a0, 1, 1] + rope[a1, 0, 1] + rope[a1, 1, 1]) * f32(0.25)))
        else:
            out.append(float((rope[i, 0, 1] + rope[i, 1, 1]) * f32(0.5)))
    return out


def main():
    cases = json.load(sys.stdin)
    json.dump([heights(c) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
