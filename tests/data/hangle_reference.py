"""Reference values of the tangent-angle (Hangle) coefficients for the tests
of analyses/morphometrics/hangleCompute: an independent transcription of the
method in numpy (the spline through the points with five-point Lobatto
quadrature, sampling at equal arc length, numpy.fft.fft for the transform).

Run with /usr/bin/python3 tests/data/hangle_reference.py; it prints the
coefficients the tests compare with.
"""
import numpy as np

R = np.sqrt(3 / 7)
POS = np.array([0, (1 - R) / 2, 0.5, (1 + R) / 2, 1])
W = np.array([1 / 20, 49 / 180, 16 / 45, 49 / 180, 1 / 20])
NFFT = 1024


def angle(a0, a1, dda, t):
    return a0 * (1 - t) + a1 * t - dda * t * (1 - t) / 2


def fit(a0, a1):
    dda = 6 * (a0 + a1)
    g = POS * (1 - POS) / 2
    while True:
        a = angle(a0, a1, dda, POS)
        S = np.sum(W * np.sin(a))
        D = -np.sum(W * g * np.cos(a))
        if 1 + S * S == 1:
            return dda, np.sum(W * np.cos(a))
        f = min(1.0, 124 * D * D / abs(S))
        dda -= f * S / D


def tangent_samples(xy, nadj):
    pts = [tuple(p) for p in xy]
    keep = [pts[0]]
    for p in pts[1:]:
        if p != keep[-1]:
            keep.append(p)
    if keep[-1] == keep[0]:
        keep.pop()
    P = np.array(keep, dtype=float)
    nm = len(P)
    if nadj > 0:
        passes = max(nadj, int(2 * (nm / NFFT) ** 2))
        for _ in range(passes):
            mid = (np.roll(P, 1, axis=0) + np.roll(P, -1, axis=0)) / 2
            P = (P + mid) / 2
    # segment j ends at point j; segment 0 is the closing one
    seg = P - np.roll(P, 1, axis=0)
    ds = np.hypot(seg[:, 0], seg[:, 1])
    direction = np.arctan2(seg[:, 1], seg[:, 0])
    # unwrapped directions of segments 0..nm (segment nm = segment 0 again)
    amean = np.zeros(nm + 1)
    amean[0] = direction[0]
    aval = np.zeros(nm + 1)
    u = seg[0] / ds[0]
    for j in range(1, nm + 1):
        v = seg[j % nm] / ds[j % nm]
        c = u @ v
        s = u[0] * v[1] - u[1] * v[0]
        t = np.arctan2(s, c)
        amean[j] = amean[j - 1] + t
        p = j - 1
        dp, dj = ds[p % nm], ds[j % nm]
        a = amean[p] + t / 2 + np.arctan(np.tan(t / 2) * (dp - dj) / (dp + dj))
        a = max(a, max(amean[p], amean[j]) - np.pi / 2)
        a = min(a, min(amean[p], amean[j]) + np.pi / 2)
        aval[p] = a
        u = v
    aval[nm] = aval[0] + amean[nm] - amean[0]
    # spline segments 1..nm from point j-1 to point j
    dda = np.zeros(nm + 1)
    arc = np.zeros(nm + 1)
    for j in range(1, nm + 1):
        m = amean[j]
        dda[j - 1], C = fit(aval[j - 1] - m, aval[j] - m)
        arc[j] = ds[j % nm] / C
    s_at = np.concatenate([[0.0], np.cumsum(arc[1:])])
    L = s_at[-1]
    out = np.zeros(NFFT)
    k = 1
    for p in range(NFFT):
        s = L / NFFT * p
        while k < nm and s >= s_at[k]:
            k += 1
        m = amean[k]
        T = (s - s_at[k - 1]) / arc[k]
        out[p] = m + angle(aval[k - 1] - m, aval[k] - m, dda[k - 1], T)
    k0 = int(np.rint((aval[nm] - aval[0]) / (2 * np.pi)))
    if k0 == -1:
        out = -out
    return out


def coefficients(xy, nadj, index=0):
    a = tangent_samples(xy, nadj)
    c = np.fft.fft(a - 2 * np.pi / NFFT * np.arange(NFFT)) / NFFT
    if index > 0:
        D = c[index]
        r = np.arctan2(-D.real, -D.imag) / index
        f = np.arange(2, 512)
        c[2:512] *= np.exp(1j * f * r)
    return c[2:25]


# A lopsided, dented outline of twelve points, counter-clockwise.
outline = [(0, 0), (2, -0.5), (4, 0), (5.5, 1), (6, 3), (5, 4.5),
           (3.5, 4), (2.5, 5), (1, 4.8), (-0.5, 3.5), (-1, 2), (-0.8, 0.8)]
np.set_printoptions(precision=17)
for nadj, index in [(0, 0), (5, 0), (1, 2)]:
    c = coefficients(outline, nadj, index)
    print(f"nadj={nadj} index={index}")
    for f in (2, 3, 5, 10, 24):
        print(f"  f={f}: {c[f - 2].real!r}, {c[f - 2].imag!r}")
