# The reference values of the elliptic Fourier window tests
# (tests/analyses/test_morphometrics_efa.cpp), made offline with
# /usr/bin/python3 (numpy, scipy) and Rscript.
#
# 1. Ten outlines of twelve points, in two groups of five: an ellipse whose
#    aspect grows with the logarithm of its size, three lobes (deeper in the
#    second group), noise, a small turn and a shift; printed to 3 decimals
#    (numpy.random.default_rng(30)). The test holds them as printed.
# 2. A numpy transcription of the outline routines: the steps of the closed
#    outline, the coefficients by chord length with 2 pi taken as 6.283185,
#    the normalisation by the first harmonic's ellipse. With the exact 2 pi
#    it agrees with scipy.integrate.quad of the polygon parametrised by arc
#    length to 1e-14 (checkquad).
# 3. The coefficient matrices of 6 harmonics (24 columns), with the
#    normalisation of rotation and start off (coef0.csv) and on (coef1.csv),
#    and the sizes (size0.csv), for R:
#      C <- as.matrix(read.csv("coef0.csv", header = FALSE)); p <- prcomp(C)
#      p$sdev^2; p$rotation (each column times the sign of its sum)
#      E <- scan("size0.csv"); g <- factor(rep(1:2, each = 5))
#      a <- coef(lm(C ~ g + log(E)))["log(E)", ]; a / sqrt(sum(a^2))
import numpy as np
from scipy.integrate import quad


def outlines():
    rng = np.random.default_rng(30)
    M, n = 10, 12
    groups = [1] * 5 + [2] * 5
    rows = []
    for i in range(M):
        size = float(np.exp(rng.normal(1.0, 0.35)))
        aspect = 0.55 + 0.12 * np.log(size)
        lobes = 0.12 + (0.06 if groups[i] == 2 else 0)
        turn = rng.normal(0, 0.15)
        phi = 2 * np.pi * np.arange(n) / n + rng.normal(0, 0.05, n)
        r = size * (1 + lobes * np.cos(3 * phi) + rng.normal(0, 0.02, n))
        x, y = r * np.cos(phi), aspect * r * np.sin(phi)
        X = np.cos(turn) * x - np.sin(turn) * y + rng.normal(5, 1)
        Y = np.sin(turn) * x + np.cos(turn) * y + rng.normal(-2, 1)
        rows.append(np.round(np.column_stack([X, Y]).ravel(), 3))
    return np.array(rows)


def coefficients(x, y, H, twopi=6.283185):
    dx = np.append(x[1:] - x[:-1], x[0] - x[-1])
    dy = np.append(y[1:] - y[:-1], y[0] - y[-1])
    step = np.hypot(dx, dy)
    cs, sn = dx / step, dy / step
    t = np.cumsum(step)
    tp = np.append(0, t[:-1])
    T = t[-1]
    Sx, Sy = np.append(0, np.cumsum(dx)[:-1]), np.append(0, np.cumsum(dy)[:-1])
    xi, de = Sx - cs * tp, Sy - sn * tp
    A0 = (x[0] - x.mean()) + np.sum(cs * 0.5 * (t**2 - tp**2) + xi * step) / T
    C0 = (y[0] - y.mean()) + np.sum(sn * 0.5 * (t**2 - tp**2) + de * step) / T
    a, b, c, d = (np.zeros(H + 1) for _ in range(4))
    for k in range(1, H + 1):
        w = k * twopi / T
        phi = np.cumsum(step * w)
        php = np.append(0, phi[:-1])
        D = w * k * np.pi
        a[k] = np.sum(cs * (np.cos(phi) - np.cos(php))) / D
        b[k] = np.sum(cs * (np.sin(phi) - np.sin(php))) / D
        c[k] = np.sum(sn * (np.cos(phi) - np.cos(php))) / D
        d[k] = np.sum(sn * (np.sin(phi) - np.sin(php))) / D
    return a, b, c, d, A0, C0, T


def normalize(H, a, b, c, d, A0, C0, rot):
    th = 0.5 * np.arctan2(2 * (a[1] * b[1] + c[1] * d[1]), a[1]**2 + c[1]**2 - b[1]**2 - d[1]**2)
    ast = a[1] * np.cos(th) + b[1] * np.sin(th)
    cst = c[1] * np.cos(th) + d[1] * np.sin(th)
    psi, E = np.arctan2(cst, ast), np.hypot(ast, cst)
    if E == 0:
        E = 1
    if not rot:
        psi, th = 0, 0
    A, B, C, D = a.copy(), b.copy(), c.copy(), d.copy()
    for k in range(1, H + 1):
        F = a[k] * np.cos(psi) + c[k] * np.sin(psi)
        G = b[k] * np.cos(psi) + d[k] * np.sin(psi)
        P = c[k] * np.cos(psi) - a[k] * np.sin(psi)
        Q = d[k] * np.cos(psi) - b[k] * np.sin(psi)
        A[k] = (np.cos(k * th) * F + np.sin(k * th) * G) / E
        B[k] = (np.cos(k * th) * G - np.sin(k * th) * F) / E
        C[k] = (np.cos(k * th) * P + np.sin(k * th) * Q) / E
        D[k] = (np.cos(k * th) * Q - np.sin(k * th) * P) / E
    return A, B, C, D, E, (np.cos(psi) * A0 + np.sin(psi) * C0) / E, (-np.sin(psi) * A0 + np.cos(psi) * C0) / E


def row(v, H, rot):
    a, b, c, d, A0, C0, T = coefficients(v[0::2], v[1::2], H)
    A, B, C, D, E, a0, c0 = normalize(H, a, b, c, d, A0, C0, rot)
    return np.array([[A[k], B[k], C[k], D[k]] for k in range(1, H + 1)]).ravel(), E, a0, c0


def checkquad(v, H):
    x, y = v[0::2], v[1::2]
    a, b, c, d, A0, C0, T = coefficients(x, y, H, twopi=2 * np.pi)
    xs, ys = np.append(x, x[0]), np.append(y, y[0])
    L = np.append(0, np.cumsum(np.hypot(np.diff(xs), np.diff(ys))))
    X = lambda t: np.interp(t, L, xs)
    Y = lambda t: np.interp(t, L, ys)
    err = 0
    for k in range(1, H + 1):
        def f(g, trig):
            return 2 / T * quad(lambda t: g(t) * trig(2 * np.pi * k * t / T), 0, T, points=L[1:-1], limit=200,
                                epsabs=1e-14, epsrel=1e-14)[0]
        for mine, ref in ((a[k], f(X, np.cos)), (b[k], f(X, np.sin)), (c[k], f(Y, np.cos)), (d[k], f(Y, np.sin))):
            err = max(err, abs(mine - ref))
    return err


if __name__ == "__main__":
    V = outlines()
    print("largest difference from quad:", max(checkquad(v, 6) for v in V))
    for rot in (False, True):
        rows = [row(v, 6, rot) for v in V]
        np.savetxt("coef%d.csv" % rot, np.array([r[0] for r in rows]), delimiter=",", fmt="%.17g")
        np.savetxt("size%d.csv" % rot, np.array([r[1] for r in rows]), fmt="%.17g")
    r = row(V[-1], 6, False)
    print("A0, C0 of the last outline:", repr(r[2]), repr(r[3]))
    print("sizes:", [repr(row(v, 6, False)[1]) for v in V])
    print("row 1:", [repr(x) for x in row(V[0], 6, False)[0][:8]])
