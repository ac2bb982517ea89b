#!/usr/bin/python3
# Reference volumes for test_shadow.cpp's orientation cases, worked out with
# numpy independently of the drawing code: the outline of each shape, the
# outward normal of every extruded side and of the cap at the shape's end,
# and from the eye which of them face it (front faces increment the stencil,
# back faces decrement it). Prints the tables the test keeps.
import numpy as np

TURN = 65536.0
EYE = np.array([3.0, 4.0, 0.0])
DIR = np.array([0.5, -0.75, 0.25])
L = DIR * 8.0


def units(rad):
    return int(rad * TURN / (2 * np.pi))


def rad(u):
    return u * 2 * np.pi / TURN


def light_fan(d):
    yaw = units(np.arctan2(d[0], d[2]))
    pitch = units(np.arctan2(-d[1], np.hypot(d[0], d[2])))
    ca, sa, cb, sb = np.cos(rad(pitch)), np.sin(rad(pitch)), np.cos(rad(yaw)), np.sin(rad(yaw))
    fan = []
    for i in range(8):
        a = rad(i * TURN / 8)
        x, y, z = np.cos(a), -np.sin(a), 0.0
        y1, z1 = y * ca - z * sa, z * ca + y * sa
        fan.append(np.array([x * cb + z1 * sb, y1, z1 * cb - x * sb]))
    return fan


def ellipsoid(centre, axes):
    e = [a / np.linalg.norm(a) for a in axes]
    return [centre + sum(a * np.dot(f, u) for a, u in zip(axes, e)) for f in light_fan(DIR)]


def cylinder(centre, a0, a1, a2):
    n = np.cross(a0, L)
    n /= np.linalg.norm(n)
    r = np.hypot(np.dot(a1, n), np.dot(a2, n))
    h = np.sqrt(0.5)
    tmpl = [(1, 0, 1), (-1, 0, 1), (-1, -h, h), (-1, -1, 0), (-1, -h, -h), (-1, 0, -1), (1, 0, -1), (1, h, -h),
            (1, 1, 0), (1, h, h)]
    u = a0 / np.linalg.norm(a0)
    return [centre + a0 * i + u * r * j + n * r * k for i, j, k in tmpl], r


def volume(name, pts, centre):
    # The outline is flat; the volume is that face swept along L, so a side's
    # outward normal is perpendicular to its edge and to L and points away
    # from the centre, and the cap at the shape's end looks against L.
    m = len(pts)
    print(f"// {name}: outline point, 1 if the side from it to the next faces the eye")
    for i in range(m):
        a, b = pts[i], pts[(i + 1) % m]
        n = np.cross(b - a, L)
        if np.dot(n, (a + b) / 2 - centre) < 0:
            n = -n
        front = np.dot(n, a - EYE) < 0
        print(f"    {{{a[0]:.4f}f, {a[1]:.4f}f, {a[2]:.4f}f, {int(front)}}},")
    c = np.cross(pts[1] - pts[0], pts[2] - pts[0])
    if np.dot(c, L) > 0:
        c = -c
    area = 0.5 * np.linalg.norm(sum(np.cross(pts[i], pts[(i + 1) % m]) for i in range(m)))
    print(f"// cap faces the eye: {int(np.dot(c, pts[0] - EYE) < 0)}, area {area:.4f}")


volume("ellipsoid", ellipsoid(np.array([0.0, 1.0, 10.0]),
                              [np.array([1.0, 0, 0]), np.array([0, 0.5, 0]), np.array([0, 0, 1.5])]),
       np.array([0.0, 1.0, 10.0]))
c = np.array([0.0, 1.0, 10.0])
pts, r = cylinder(c, np.array([2.0, 0, 0]), np.array([0, 0.5, 0]), np.array([0, 0, 0.5]))
volume("rounded cylinder", pts, c)
print(f"// cylinder radius across {r:.4f}: its outline reaches {2 + r:.4f} past the centre at both ends")
