"""Reference values of the eigenshape analysis for the tests of
analyses/morphometrics/eigenshapesCompute: six outlines of thirty points
(printed with four decimals and pasted into the test), resampled by a numpy
walk along each polyline, their turning angles, and numpy.linalg.svd of the
column-centred angle matrix.

Run with /usr/bin/python3 tests/data/eigenshapes_reference.py.
"""
import numpy as np

rng = np.random.default_rng(11)
M, N2 = 6, 30
t = np.linspace(0, 2 * np.pi, N2, endpoint=False)
outlines = []
for r in range(M):
    a = 1 + 0.3 * r / M
    bump = 0.15 * rng.standard_normal()
    rad = 1 + bump * np.cos(3 * t) + 0.004 * rng.standard_normal(N2)
    xy = np.column_stack([a * rad * np.cos(t), rad * np.sin(t)])
    outlines.append(np.round(xy, 4))


def length(P):
    return np.sum(np.hypot(*np.diff(P, axis=0).T))


def resample(P, n, total):
    seg = np.hypot(*np.diff(P, axis=0).T)
    out = np.zeros((n, 2))
    out[0], out[-1] = P[0], P[-1]
    for i in range(1, n - 1):
        target = i * total / (n - 1)
        s, j = 0.0, 0
        while s < target and j < len(P) - 1:
            before = s
            s += seg[j]
            j += 1
        frac = (target - before) / seg[j - 1]
        out[i] = P[j - 1] + frac * (P[j] - P[j - 1])
    return out


def points(P):
    L = length(P)
    n = 3
    while True:
        if length(resample(P, n, L)) > 0.99 * L or n >= len(P):
            return n
        n += 1


def direction(P, Q):
    if Q[0] == P[0]:
        return np.pi / 2 if Q[1] > P[1] else -np.pi / 2
    return np.arctan2(Q[1] - P[1], Q[0] - P[0])


def turning(P, nang):
    n = len(P)
    out = np.zeros(nang)
    for i in range(nang):
        a, b, c = P[i], P[(i + 1) % n], P[(i + 2) % n]
        d = direction(b, c) - direction(a, b)
        while d < -np.pi:
            d += 2 * np.pi
        while d > np.pi:
            d -= 2 * np.pi
        out[i] = d
    return out


np.set_printoptions(precision=17, linewidth=120)
print("outlines:")
for P in outlines:
    print("    {" + ", ".join(f"{v:.4f}" for v in P.ravel()) + "},")
counts = [points(P) for P in outlines]
print("points per outline", counts)
mx = max(counts)
print("max", mx)
for closed in (False, True):
    nang = mx if closed else mx - 2
    A = np.array([turning(resample(P, mx, length(P)), nang) for P in outlines])
    Ac = A - A.mean(axis=0)
    U, s, Vt = np.linalg.svd(Ac, full_matrices=False)
    d = s ** 2 / (M - 1)
    V = Vt.T
    V = V * np.where(V.sum(axis=0) < 0, -1, 1)
    scores = Ac @ V
    print(f"closed={closed} nang={nang}")
    print("  eigenvalues", repr(d[:M - 1]))
    print("  V[:3,0]", repr(V[:3, 0]), "V[-1,1]", repr(V[-1, 1]))
    print("  scores row 1", repr(scores[0, :3]))
    print("  mean angles[:2]", repr(A.mean(axis=0)[:2]))
