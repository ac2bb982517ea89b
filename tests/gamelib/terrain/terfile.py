#!/usr/bin/python3
"""Terrain files written from the format, for the terrain tests and the
benchmark, and numpy answers of ray, swept-sphere and ground queries on the
same geometry.

  terfile.py write DESC OUT       DESC: a JSON description (below) or "-" for stdin
  terfile.py fixture NAME OUT     a named level: hills, layers, bench, benchplats, longrows, scatter, extremes
  terfile.py hits NAME SEED N OUT random swept spheres and rays with their earliest hit
  terfile.py probes NAME SEED N OUT random ground probes with their answers

A JSON description:
  {"blocks": [block, ...], "W": words, "N": entries, "truncate": bytes,
   "patch": [[offset, "<i" | "<h" | "<I" | "<H" | "<f", value], ...]}
  group block: {"kind": "group", "type": 0 | 1, "pos": [x, y, z], "instance": i,
                "flags": f, "pickup": p, "runs": [[poly, ...], ...], "end": true}
  poly: {"v": [[x, y, z] x 3 or 4], "surface": s, "mask": m, "flags": f}
  wall block: {"kind": "wall", "points": [[x, y, z], ...], "magic": m, "count": P}
  raw block: {"kind": "raw", "type": t, "hex": "...", "words": n}
  special block (type 3): {"kind": "special", "objects": [object, ...], "count": n}
    object: {"instance": i, "flags": f, "radius": r, "size": bytes, "shapes": [shape, ...]}
    shape: {"type": 1, "id": i, "c": [x, y, z], "r": r} | {"type": 2, "id": i, "m": [16 floats],
            "min": [3], "max": [3]} | {"type": 3, "id": i, "c": [x, y, z], "h": h, "r": r} | {"type": t, "id": i}
Every block may give "words" (its directory length) in place of its size.
"""
import json
import math
import struct
import sys

import numpy as np

TRIANGLE_Y = 65536.0
# The polygon of each world triangle of the last level built (a quad is two).
OWNERS = []
WALL_MAGIC = 0x12345678
SKIN = 1e-5


def normal(a, b, c):
    # The file's normals follow (v2 - v0) x (v1 - v0).
    with np.errstate(invalid="ignore", divide="ignore"):
        n = np.cross(np.subtract(c, a), np.subtract(b, a))
        return n / np.linalg.norm(n)


def poly_bytes(p):
    v = [list(map(float, q)) for q in p["v"]]
    n1 = normal(v[0], v[1], v[2])
    if len(v) == 4:
        n2 = normal(v[3], v[2], v[1])
    else:
        n2 = [0.0, TRIANGLE_Y, 0.0]
        v = v + [v[2]]
    xs, ys, zs = zip(*v)
    out = struct.pack("<6f", min(xs), max(xs), min(ys), max(ys), min(zs), max(zs))
    for q in v:
        out += struct.pack("<3f", *q)
    out += struct.pack("<3f", *n1) + struct.pack("<3f", *n2)
    out += struct.pack("<4B", p.get("surface", 0), p.get("mask", 0), p.get("flags", 0), 0)
    return out


def run_bytes(polys, hid=0, count=None):
    vs = [q for p in polys for q in p["v"]]
    xs = [q[0] for q in vs] or [0.0]
    zs = [q[2] for q in vs] or [0.0]
    n = len(polys) if count is None else count
    head = struct.pack("<hh4f", hid, n, min(xs), max(xs), min(zs), max(zs))
    return head + b"".join(poly_bytes(p) for p in polys)


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def block_bytes(blk):
    kind = blk["kind"]
    if kind == "group":
        body = b"".join(run_bytes(r, i) for i, r in enumerate(blk.get("runs", [])))
        if blk.get("end", True):
            body += struct.pack("<hh", -1, 0)
        return pad4(body), blk.get("type", 0)
    if kind == "wall":
        pts = blk["points"]
        body = struct.pack("<IHH", blk.get("magic", WALL_MAGIC), blk.get("count", len(pts)), 0)
        for q in pts:
            body += struct.pack("<3f", *q)
        return pad4(body), 2
    if kind == "special":
        return pad4(special_bytes(blk)), 3
    return bytes.fromhex(blk.get("hex", "")), blk.get("type", 9)


def shape_bytes(sh):
    t = sh["type"]
    out = struct.pack("<ii", t, sh.get("id", 0))
    if t == 1:
        out += struct.pack("<4f", *sh["c"], sh["r"])
    elif t == 2:
        out += struct.pack("<16f", *sh["m"]) + struct.pack("<3f", *sh["min"]) + struct.pack("<3f", *sh["max"])
    elif t == 3:
        out += struct.pack("<5f", *sh["c"], sh["h"], sh["r"])
    return out


def special_bytes(blk):
    objs = blk.get("objects", [])
    out = struct.pack("<i", blk.get("count", len(objs)))
    for o in objs:
        body = b"".join(shape_bytes(sh) for sh in o.get("shapes", []))
        size = o.get("size", 16 + len(body))
        out += struct.pack("<ihBxfi", o.get("instance", 0), o.get("count", len(o.get("shapes", []))),
                           o.get("flags", 0), o.get("radius", 100.0), size) + body
    return out


def write(spec):
    blocks = []
    for blk in spec.get("blocks", []):
        body, btype = block_bytes(blk)
        blocks.append((blk, body, btype))
    data = b"".join(b for _, b, _ in blocks)
    words = (4 + len(data)) // 2
    out = struct.pack("<i", spec.get("W", words)) + data
    out += struct.pack("<I", spec.get("N", len(blocks)))
    for blk, body, btype in blocks:
        pos = blk.get("pos", [0.0, 0.0, 0.0])
        out += struct.pack("<i3fhh20xi2xh4x", blk.get("words", len(body) // 2), *pos, btype, blk.get("instance", 0),
                           blk.get("flags", 0), blk.get("pickup", 0))
    out = bytearray(out)
    for off, fmt, value in spec.get("patch", []):
        struct.pack_into(fmt, out, off, value)
    if "truncate" in spec:
        out = out[: spec["truncate"]]
    return bytes(out)


# ---------------------------------------------------------------- levels

def height(x, z, rng_bumps):
    h = 0.6 * math.sin(x * 0.7) + 0.4 * math.cos(z * 0.9) + 0.15 * math.sin((x + z) * 2.3)
    for (bx, bz, a) in rng_bumps:
        h += a * math.exp(-((x - bx) ** 2 + (z - bz) ** 2))
    return h


def field(nx, nz, cell, origin, tiles, bumps, triangles=False, mask=0, lift=0.0, surface=1):
    """A height field cut into tiles x tiles groups; each group's vertices
    are relative to its corner. Returns group blocks and world polygons."""
    ox, oz = origin
    blocks, world = [], []
    owner = OWNERS
    tx, tz = nx // tiles, nz // tiles
    for gi in range(tiles):
        for gj in range(tiles):
            gx, gz = ox + gi * tx * cell, oz + gj * tz * cell
            pos = [gx, 0.5, gz]
            runs = []
            for row in range(tz):
                polys = []
                for col in range(tx):
                    i, j = gi * tx + col, gj * tz + row
                    x0, x1 = ox + i * cell, ox + (i + 1) * cell
                    z0, z1 = oz + j * cell, oz + (j + 1) * cell
                    c = [(x0, z0), (x1, z0), (x0, z1), (x1, z1)]
                    w = [[x, height(x, z, bumps) + lift, z] for x, z in c]
                    rel = [[q[0] - pos[0], q[1] - pos[1], q[2] - pos[2]] for q in w]
                    if triangles:
                        tris = [([0, 1, 2], True), ([3, 2, 1], True)]
                        for idx, _ in tris:
                            polys.append({"v": [rel[k] for k in idx], "mask": mask, "surface": surface})
                            world.append([w[k] for k in idx])
                            owner.append(len(owner))
                    else:
                        polys.append({"v": rel, "mask": mask, "surface": surface})
                        world.append([w[0], w[1], w[2]])
                        world.append([w[3], w[2], w[1]])
                        owner += [len(owner), len(owner)]
                runs.append(polys)
            blocks.append({"kind": "group", "type": 0, "pos": pos, "runs": runs})
    return blocks, world


def level(name):
    """(spec, world triangles by layer: {"main": [...], "second": [...], "roof": [...]})"""
    del OWNERS[:]
    rng = np.random.default_rng(7)
    if name == "hills":
        bumps = [(float(rng.uniform(0, 8)), float(rng.uniform(0, 8)), float(rng.uniform(-1, 1))) for _ in range(4)]
        blocks, world = field(16, 16, 0.5, (0.0, 0.0), 2, bumps)
        return {"blocks": blocks}, {"main": world, "second": [], "roof": []}
    if name == "layers":
        bumps = [(3.0, 3.0, 1.0)]
        blocks, world = field(8, 8, 1.0, (0.0, 0.0), 2, bumps)
        # A second layer (a water surface, mask 4) over half the level.
        water, wworld = field(4, 8, 1.0, (0.0, 0.0), 1, [], mask=4, lift=0.0, surface=9)
        for b in water:
            for r in b["runs"]:
                for p in r:
                    for q in p["v"]:
                        q[1] = 1.8 - b["pos"][1]
        wworld = [[[q[0], 1.8, q[2]] for q in t] for t in wworld]
        # A roof over the right half, facing down, at 4.5.
        roof, roof_runs = [], []
        rpos = [4.0, 4.5, 0.0]
        for j in range(8):
            polys = []
            for i in range(4):
                x0, z0 = float(i), float(j)
                rel = [[x0, 0.0, z0], [x0, 0.0, z0 + 1], [x0 + 1, 0.0, z0], [x0 + 1, 0.0, z0 + 1]]
                polys.append({"v": rel, "surface": 5})
                w = [[q[0] + rpos[0], rpos[1], q[2] + rpos[2]] for q in rel]
                roof.append([w[0], w[1], w[2]])
                roof.append([w[3], w[2], w[1]])
            roof_runs.append(polys)
        blocks += water
        blocks.append({"kind": "group", "type": 0, "pos": rpos, "runs": roof_runs})
        return {"blocks": blocks}, {"main": world, "second": wworld, "roof": roof}
    if name == "benchplats":
        spec, layers = level("bench")
        # 32 moving platforms, quads 2 x 2 at a height of 3, over the level.
        for i in range(32):
            x, z = 4.0 + (i % 8) * 6.0, 6.0 + (i // 8) * 12.0
            spec["blocks"].append({"kind": "group", "type": 1, "instance": i, "flags": i % 4 == 3,
                                   "pos": [x, 3.0, z],
                                   "runs": [[{"v": [[-1, 0, -1], [1, 0, -1], [-1, 0, 1], [1, 0, 1]]}]]})
        return spec, layers
    if name == "bench":
        # 100 x 100 cells of two triangles: 20,000 polygons in 16 groups.
        bumps = [(float(rng.uniform(0, 50)), float(rng.uniform(0, 50)), float(rng.uniform(-2, 2))) for _ in range(12)]
        blocks, world = field(100, 100, 0.5, (0.0, 0.0), 4, bumps, triangles=True)
        return {"blocks": blocks}, {"main": world, "second": [], "roof": []}
    if name == "longrows":
        # One group of six rows of 640 triangles: a run longer than the
        # scan takes chunk masks of at a time.
        bumps = [(float(rng.uniform(0, 80)), float(rng.uniform(0, 1.5)), float(rng.uniform(-0.5, 0.5))) for _ in range(6)]
        blocks, world = field(320, 6, 0.25, (0.0, 0.0), 1, bumps, triangles=True)
        return {"blocks": blocks}, {"main": world, "second": [], "roof": []}
    if name == "scatter":
        return scatter(), {}
    if name == "extremes":
        return extremes(), {}
    raise SystemExit("terfile.py: no level %r" % name)


def f32(x):
    return float(np.float32(x))


def scatter():
    """Groups of uneven sizes strewn over an odd extent: runs of no polygons,
    groups with no runs, triangles and quads, crush polygons, platforms,
    two groups with the same box, one on the extent's far corner."""
    rng = np.random.default_rng(11)
    blocks = []

    def poly():
        n = 3 if rng.random() < 0.5 else 4
        v = [[f32(rng.uniform(-2.5, 2.5)), f32(rng.uniform(-3.1, 2.9)), f32(rng.uniform(-2.5, 2.5))] for _ in range(n)]
        return {"v": v, "surface": int(rng.choice([0, 3, 255])), "mask": int(rng.choice([0, 1, 4, 5])),
                "flags": int(rng.choice([0, 2]))}

    for g in range(183):
        pos = [f32(rng.uniform(-37.3, 91.7)), f32(rng.uniform(-6.6, 4.4)), f32(rng.uniform(-12.9, 55.1))]
        runs = [[poly() for _ in range(int(rng.integers(0, 7)))] for _ in range(int(rng.integers(0, 4)))]
        blocks.append({"kind": "group", "type": 0, "pos": pos, "runs": runs})
        if g == 60:
            blocks.append({"kind": "wall", "points": [[float(i), 0.0, float(i % 5)] for i in range(37)]})
    twin = {"kind": "group", "type": 0, "pos": [10.25, 0.0, 3.75], "runs": [[poly(), poly()]]}
    blocks += [twin, dict(twin), {"kind": "group", "type": 0, "pos": [94.2, 1.0, 57.6], "runs": [[poly()]]}]
    for i in range(7):
        runs = [[poly() for _ in range(i % 3)]] if i != 4 else []
        blocks.insert(17 * i + 3, {"kind": "group", "type": 1, "instance": i, "flags": i % 2,
                                   "pos": [f32(rng.uniform(0, 50)), 2.0, f32(rng.uniform(0, 50))], "runs": runs})
    return {"blocks": blocks}


def extremes():
    """Numbers at the edges of what the set-up converts: a NaN and an
    infinite vertex, heights past the 32-bit range, a group so far out that
    its grid product wraps, tiny sums that round by the float mode."""
    tri = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 0.0, 1.0]]
    groups = [
        ([0.0, 0.1, 0.0], [[{"v": [[0.0, 1e-8, 0.0], [1.0, -1e-8, 0.0], [0.0, 3e-8, 1.0]]}]]),
        ([3.0, -0.7, 2.0], [[{"v": [[0.0, float("nan"), 0.0], [1.0, 0.0, 0.0], [0.0, 0.2, 1.0]]}]]),
        ([6.0, 2.5, 1.0], [[{"v": [[0.0, -2.5000002, 0.0], [1.0, -0.9999999, 0.0], [0.0, 7.0, 1.0],
                                    [1.0, 1.5, 1.0]], "surface": 255, "mask": 3}]]),
        ([5e8, 0.0, 7.0], [[{"v": tri}]]),
        ([9.0, -3e9, 4.0], [[{"v": tri}], [{"v": tri}]]),
        ([2.5e8, 0.0, 30.0], [[{"v": tri}]]),
        ([1.0, 0.0, 9.0], [[{"v": [[0.0, 0.0, 0.0], [1.0, float("inf"), 0.0], [0.0, 0.0, 1.0]]}]]),
        ([2.0, 8e9, 3.0], [[{"v": tri}]]),
        ([-4.0, -16777217.0, -2.0], [[{"v": tri}]]),
    ]
    blocks = [{"kind": "group", "type": 0, "pos": p, "runs": r} for p, r in groups]
    blocks.append({"kind": "group", "type": 1, "instance": 0, "pos": [1e9, 1e9, 1e9], "runs": [[{"v": tri}]]})
    return {"blocks": blocks}


# ---------------------------------------------------------------- numpy answers

def sweep(tris, s, m, r):
    """Earliest fraction of m at which a sphere of radius r starting at s
    touches a triangle, for the system's rule: a triangle face is tested
    when the sphere starts in front of its plane and ends within r (plus the
    skin) of it; its edges and corners only then. Returns (t, normal) pairs
    for all features that touch, sorted."""
    T = np.asarray(tris, dtype=np.float64)
    v0, v1, v2 = T[:, 0], T[:, 1], T[:, 2]
    n = np.cross(v2 - v0, v1 - v0)
    n /= np.linalg.norm(n, axis=1)[:, None]
    d0 = np.einsum("ij,ij->i", n, s - v0)
    d1 = np.einsum("ij,ij->i", n, s + m - v0)
    lo = np.minimum(s, s + m) - r - 0.01
    hi = np.maximum(s, s + m) + r + 0.01
    near = np.all((T.min(axis=1) <= hi) & (T.max(axis=1) >= lo), axis=1)
    face = (d1 - r - SKIN < 0) & (d0 > 0)
    own = np.asarray(OWNERS[: len(T)]) if len(OWNERS) >= len(T) else np.arange(len(T))
    # A polygon is tested whole when either of its faces can be hit.
    cand = np.isin(own, own[face & near])
    hits = []
    L = np.linalg.norm(m)
    for k in np.nonzero(cand)[0]:
        a, b, c, nk = v0[k], v1[k], v2[k], n[k]
        if d0[k] > r and d1[k] - r - SKIN < 0:
            t = (d0[k] - r) / (d0[k] - d1[k])
            q = s + m * t - r * nk
            # Inside the triangle, boundary included.
            w = [np.dot(np.cross(b - a, q - a), -nk), np.dot(np.cross(c - b, q - b), -nk),
                 np.dot(np.cross(a - c, q - c), -nk)]
            if min(w) >= -1e-9 or max(w) <= 1e-9:
                hits.append((t, nk))
        if r == 0:
            continue
        for p0, p1 in ((a, b), (b, c), (c, a)):
            e = p1 - p0
            el = np.linalg.norm(e)
            e = e / el
            # |(s + m t - p0) x e| = r
            w0 = s - p0
            A = m - np.dot(m, e) * e
            B = w0 - np.dot(w0, e) * e
            qa, qb, qc = np.dot(A, A), 2 * np.dot(A, B), np.dot(B, B) - r * r
            if qa < 1e-12:
                continue
            disc = qb * qb - 4 * qa * qc
            if disc < 0:
                continue
            t = (-qb - math.sqrt(disc)) / (2 * qa)
            if 0 <= t <= 1:
                cpt = s + m * t
                sp = np.dot(cpt - p0, e)
                if 0 < sp <= el:
                    nn = cpt - (p0 + sp * e)
                    hits.append((t, nn / np.linalg.norm(nn)))
        for p in (a, b, c):
            w0 = s - p
            qa, qb, qc = np.dot(m, m), 2 * np.dot(m, w0), np.dot(w0, w0) - r * r
            disc = qb * qb - 4 * qa * qc
            if disc < 0:
                continue
            t = (-qb - math.sqrt(disc)) / (2 * qa)
            if 0 <= t <= 1:
                nn = s + m * t - p
                hits.append((t, nn / np.linalg.norm(nn)))
    hits.sort(key=lambda h: h[0])
    return hits, L


def seg_dist(p, a, b):
    ab = b - a
    t = np.clip(np.einsum("ij,ij->i", p - a, ab) / np.einsum("ij,ij->i", ab, ab), 0.0, 1.0)
    return np.linalg.norm(p - (a + ab * t[:, None]), axis=1)


def clearance(tris, s):
    """Smallest distance from the point s to the triangles."""
    T = np.asarray(tris, dtype=np.float64)
    a, b, c = T[:, 0], T[:, 1], T[:, 2]
    n = np.cross(b - a, c - a)
    n /= np.linalg.norm(n, axis=1)[:, None]
    P = np.broadcast_to(s, a.shape)
    d = np.einsum("ij,ij->i", n, P - a)
    q = P - d[:, None] * n
    w = [np.einsum("ij,ij->i", np.cross(y - x, q - x), n) for x, y in ((a, b), (b, c), (c, a))]
    inside = ((w[0] >= 0) & (w[1] >= 0) & (w[2] >= 0)) | ((w[0] <= 0) & (w[1] <= 0) & (w[2] <= 0))
    dist = np.where(inside, np.abs(d), np.minimum(np.minimum(seg_dist(P, a, b), seg_dist(P, b, c)), seg_dist(P, c, a)))
    return float(dist.min())


def surface_y(tris, x, z):
    """Heights of the triangles over (x, z) with their normal's Y."""
    out = []
    for a, b, c in np.asarray(tris, dtype=np.float64):
        def e(p, q):
            return (q[2] - p[2]) * (x - p[0]) + (p[0] - q[0]) * (z - p[2])
        w = [e(b, a), e(a, c), e(c, b)]
        if min(w) >= 0 or max(w) <= 0:
            n = normal(a, b, c)
            if n[1] == 0:
                continue
            out.append((a[1] + ((x - a[0]) * n[0] + (z - a[2]) * n[2]) / -n[1], n[1]))
    return out


def hits_cmd(name, seed, count, path):
    spec, layers = level(name)
    tris = layers["main"]
    rng = np.random.default_rng(seed)
    lines = []
    while len(lines) < count:
        r = float(rng.choice([0.0, 0.0, 0.2, 0.35, 0.5]))
        x, z = rng.uniform(1.0, 7.0, 2)
        top = max(y for y, _ in surface_y(tris, x, z))
        s = np.array([x, top + r + rng.uniform(0.05, 1.5), z])
        m = rng.normal(size=3) * rng.uniform(0.2, 2.0)
        m[1] = -abs(m[1]) - 0.3
        s, m = s.astype(np.float32).astype(np.float64), m.astype(np.float32).astype(np.float64)
        if clearance(tris, s) <= r + 0.01:
            continue
        hits, _ = sweep(tris, s, m, r)
        if hits:
            t, n = hits[0]
            t2, n2 = hits[1] if len(hits) > 1 else (9.0, n)
        else:
            t, n, t2, n2 = 999.9, np.zeros(3), 999.9, np.zeros(3)
        lines.append(" ".join(["%r"] * 15) %
                     (float(s[0]), float(s[1]), float(s[2]), float(m[0]), float(m[1]), float(m[2]), r, t, *n, t2, *n2))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def probes_cmd(name, seed, count, path):
    spec, layers = level(name)
    rng = np.random.default_rng(seed)
    lines = []
    for _ in range(count):
        x, z = rng.uniform(0.05, 7.95, 2)
        y = float(rng.uniform(-2.0, 7.0))
        x, y, z = (float(np.float32(v)) for v in (x, y, z))
        out = [x, y, z]
        for layer in ("main", "second"):
            tris = layers[layer] + (layers["roof"] if layer == "main" else [])
            hs = surface_y(tris, x, z)
            above = [(h, ny) for h, ny in hs if h > y and h < y + 5.0]
            above.sort()
            ground, roof = 2000000.0, 2000000.0
            if above and above[0][1] < 0:
                roof = above[0][0]
            if above and above[0][1] > 0:
                ground = above[0][0]
            else:
                below = [h for h, ny in hs if h <= y and ny > 0]
                if below:
                    ground = max(below)
            out += [ground, roof]
        lines.append(" ".join(repr(v) for v in out))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    if len(argv) >= 3 and argv[0] == "write":
        text = sys.stdin.read() if argv[1] == "-" else argv[1]
        data = write(json.loads(text))
    elif len(argv) >= 3 and argv[0] == "fixture":
        data = write(level(argv[1])[0])
    elif len(argv) >= 5 and argv[0] == "hits":
        return hits_cmd(argv[1], int(argv[2]), int(argv[3]), argv[4])
    elif len(argv) >= 5 and argv[0] == "probes":
        return probes_cmd(argv[1], int(argv[2]), int(argv[3]), argv[4])
    else:
        raise SystemExit(__doc__)
    with open(argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
