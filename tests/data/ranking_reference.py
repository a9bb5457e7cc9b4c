# The reference values of RankingScaling.TwelveWellsAgainstIndependentTranscription
# (tests/analyses/test_stratigraphy_ranking.cpp): a NumPy transcription of the
# ranking of events (pair frequencies, presort, exchanges with the breaking and
# restoring of cycles, ranges) and of their scaling by z-value distances
# (unweighted and weighted distances, sorting of the scale, reordering passes),
# written from the description of the method, not from our C++.
#
# Run:  /usr/bin/python3 tests/data/ranking_reference.py
#
# The wells are the table the test holds: twelve wells of fifteen events whose
# depths were drawn at random (seed 13) around true depths; the drawing is not
# repeated here, the drawn table is copied as it stands. The options are the
# window's defaults, as in the test: well threshold 1, tolerance 0, pair
# threshold 1, scaling threshold 1.
#
# The normal distribution function is the handbook polynomial 26.2.17 with the
# constant 6.283185308 for 2 pi; the normal quantile is the handbook rational
# approximation 26.2.23 applied twice, the second time at the probability
# corrected by the error of the first. Both are written out below.
#
# Output: the values the test checks, in its order: N, whether the ranking ran
# to its end, exchanges, cycles, scaling iterations; then per position the
# ranked order, the scaled order, the two range bounds, the cumulative
# distances, and per interval the standard deviation, the weight and the
# sample size. All arrays are 1-based (entry 0 unused).
import math

import numpy as np

WELLS = [
    [281, 274, 306, 0, 0, 324, 0, 222, 0, 276, 245, 276, 203, 257, 0],
    [297, 278, 0, 0, 0, 298, 265, 208, 290, 297, 0, 295, 0, 238, 0],
    [296, 0, 292, 235, 193, 0, 255, 196, 0, 0, 230, 0, 215, 0, 0],
    [299, 0, 278, 221, 210, 291, 282, 0, 0, 303, 0, 0, 0, 0, 268],
    [271, 0, 294, 228, 0, 281, 245, 196, 0, 336, 241, 281, 0, 0, 249],
    [300, 282, 295, 233, 213, 290, 262, 0, 292, 0, 229, 0, 215, 0, 0],
    [299, 0, 0, 189, 0, 0, 276, 0, 273, 0, 0, 281, 191, 259, 0],
    [0, 0, 0, 230, 0, 0, 270, 0, 0, 327, 212, 302, 170, 224, 283],
    [267, 283, 277, 253, 212, 279, 258, 208, 306, 0, 225, 305, 238, 0, 0],
    [0, 283, 0, 212, 217, 293, 239, 0, 297, 0, 238, 281, 0, 0, 283],
    [0, 250, 0, 0, 211, 273, 266, 0, 314, 299, 260, 285, 211, 0, 0],
    [278, 0, 280, 0, 195, 291, 263, 0, 264, 0, 241, 283, 222, 250, 288],
]

KC, TOL, MC1, MC2 = 1, 0.0, 1, 1
AAA = 1.645
TWOPI = 6.283185308
MAXEXCHANGES = 90000


def ztof(z):
    """Normal lower tail, handbook polynomial 26.2.17."""
    x = abs(z)
    t = 1.0 / (1.0 + 0.2316419 * x)
    poly = t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))))
    p = 1.0 - math.exp(-x * x / 2.0) / math.sqrt(TWOPI) * poly
    return p if z >= 0 else 1.0 - p


def _a2623(q):
    b = min(q, 1.0 - q)
    t = math.sqrt(math.log(1.0 / (b * b)))
    a = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) / (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t ** 3)
    return -a if q <= 0.5 else a


def normalinv(p):
    """Rational approximation 26.2.23, evaluated again at 2p - Phi(first)."""
    return _a2623(2.0 * p - ztof(_a2623(p)))


def eventfilter(wells):
    d = np.array(wells, dtype=float)
    keep = [c for c in range(d.shape[1]) if np.count_nonzero(d[:, c]) >= KC]
    ev = np.zeros((d.shape[0], len(keep) + 1))
    ev[:, 1:] = d[:, keep]
    return ev, [0] + [c + 1 for c in keep]


def frequencies(ev, order, threshold):
    """s[p][q]: wells holding both events at p and q where p's is higher,
    plus one half per well with equal depths; pairs shared by fewer than
    `threshold` wells are cleared, entry by entry in row order."""
    n = len(order) - 1
    s = np.zeros((n + 1, n + 1))
    for p in range(1, n + 1):
        for q in range(1, n + 1):
            if p == q:
                continue
            a, b = ev[:, order[p]], ev[:, order[q]]
            both = (a != 0) & (b != 0)
            s[p, q] = np.count_nonzero(both & (a < b)) + 0.5 * np.count_nonzero(both & (a == b))
    for p in range(1, n + 1):
        for q in range(1, n + 1):
            if s[p, q] + s[q, p] < threshold:
                s[p, q] = 0.0
    return s


def presort(s):
    n = s.shape[0] - 1
    ai = [0.0] * (n + 1)
    for i in range(1, n + 1):
        score, f = 0.0, 0
        for j in range(1, n + 1):
            if j == i or (s[i, j] == 0 and s[j, i] == 0):
                continue
            p = s[i, j] / (s[i, j] + s[j, i])
            score += 1.0 if p > 0.5 else (0.5 if p == 0.5 else 0.0)
            f += 1
        ai[i] = score * (n - 1) / f if f else 0.0
    rank = list(range(n + 1))
    for p in range(1, n):
        for q in range(p + 1, n + 1):
            if ai[q] > ai[p]:
                rank[p], rank[q] = rank[q], rank[p]
                ai[p], ai[q] = ai[q], ai[p]
    return rank


def exchange(s2, rank, j, l):
    s2[[j, l], :] = s2[[l, j], :]
    s2[:, [j, l]] = s2[:, [l, j]]
    rank[j], rank[l] = rank[l], rank[j]


def rankevents(s2, rank):
    """Exchanges positions whose frequencies contradict their order; a
    repeating circle of exchanges is broken at its weakest link, and the
    removed links are put back at the end."""
    n = len(rank) - 1
    removed = []  # (event a, event b, s2 a-b, s2 b-a)
    total = 0
    done = True

    def pos(e):
        return rank.index(e, 1)

    j = 1
    while j <= n:
        wvec = [0] * 11
        atpos = 0
        restart = False
        while True:
            l = next((l for l in range(j + 1, n + 1) if s2[j, l] < s2[l, j] - TOL), None)
            if l is None:
                break
            exchange(s2, rank, j, l)
            wvec[1:10] = wvec[2:11]
            wvec[10] = rank[j]
            total += 1
            if total >= MAXEXCHANGES:
                return total, len(removed), False, removed
            atpos += 1
            if atpos <= 100 or wvec[1] == 0:
                continue
            e = next((e for e in range(4, 11) if wvec[e] == wvec[1]), None)
            if e is None:
                continue
            icyc = e - 1
            ps = [0] + [pos(wvec[k]) for k in range(1, icyc + 1)]
            d = [0.0] * (icyc + 1)
            for k in range(1, icyc + 1):
                a, b = ps[k], ps[k % icyc + 1]
                d[k] = abs(s2[a, b] - s2[b, a])
            o = min(range(1, icyc + 1), key=lambda k: (d[k], k))
            o2 = o % icyc + 1
            a, b = ps[o], ps[o2]
            removed.append((wvec[o], wvec[o2], s2[a, b], s2[b, a]))
            s2[a, b] = s2[b, a] = 0.0
            if 2 * len(removed) + 1 > 3000:
                return total, len(removed), False, removed
            restart = True
            break
        if not restart:
            j += 1
    for ea, eb, cab, cba in removed:
        a, b = pos(ea), pos(eb)
        s2[a, b], s2[b, a] = cab, cba
    return total, len(removed), done, removed


def ranges(s2):
    n = s2.shape[0] - 1
    r = [(0, 0)]
    for i in range(1, n + 1):
        a = i
        while a > 1 and s2[a - 1, i] - s2[i, a - 1] <= 0:
            a -= 1
        b = i
        while b < n and s2[i, b + 1] - s2[b + 1, i] <= 0:
            b += 1
        r.append((a - 1, b + 1))
    return r


def compute_z(z):
    n = z.shape[0] - 1
    for p in range(1, n + 1):
        for q in range(p + 1, n + 1):
            m = z[p, q] + z[q, p]
            if m == 0:
                z[p, q] = 9.0
                continue
            r = z[p, q] / m
            if r == 1:
                z[p, q], z[q, p] = AAA, ztof(-AAA) * m
            elif r == 0:
                z[p, q], z[q, p] = -AAA, ztof(AAA) * m
            else:
                z[p, q] = normalinv(r)


def inrange(v):
    return -3.0 <= v <= 3.0


def terms(z, k):
    """The two directions of interval k as lists of (x, xi, xj, y, yi, yj, sign):
    values, their cells and the sign of y - x in the difference."""
    n = z.shape[0] - 1
    up = [(z[l, k], l, k, z[l, k + 1], l, k + 1, 1.0) for l in range(k - 1, 0, -1)]
    down = [(z[k, l], k, l, z[k + 1, l], k + 1, l, -1.0) for l in range(k + 2, n + 1)]
    return up, down


def dist(z):
    n = z.shape[0] - 1
    qdar = np.zeros(n + 2)
    mpair = [0] * (n + 1)
    for k in range(1, n):
        total, count = 0.0, 0
        up, down = terms(z, k)
        for direction in (up, down):
            run = 0
            for x, _, _, y, _, _, sign in direction:
                if not (inrange(x) and inrange(y)):
                    continue
                if x == AAA and y == AAA:
                    run += 1
                    if run == 5:
                        count -= 4
                        run = 0
                        break
                else:
                    run = 0
                count += 1
                total += sign * (y - x)
            count -= run
        v = z[k, k + 1]
        if -AAA <= v <= AAA:
            count += 1
            total += v
        qdar[k + 1] = qdar[k] + (total / count if count else 0.0)
        mpair[k] = int(math.floor(count))
    return qdar, mpair


def weight(z, i, j, adjust):
    v, c = z[i, j], z[j, i]
    if adjust:
        n = c / ztof(-AAA)
        p = (n - 0.5) / n
        v = normalinv(p)
    else:
        p = ztof(v)
        n = c / (1.0 - p)
    return v, n * math.exp(-v * v) / (TWOPI * p * (1.0 - p))


def wdist(z, mpair):
    n = z.shape[0] - 1
    qdar = np.zeros(n + 2)
    st = [0.0] * (n + 1)
    wgt = [0.0] * (n + 1)
    ssize = [0] * (n + 1)
    for k in range(1, n):
        s1 = s2 = sw = 0.0
        up, down = terms(z, k)
        for direction in (up, down):
            run = 0
            for x, xi, xj, y, yi, yj, sign in direction:
                if not (inrange(x) and inrange(y)):
                    continue
                if x == AAA and y == AAA:
                    run += 1
                    if run == 5:
                        break
                else:
                    run = 0
                moved = (y - x) != 0
                xv, wx = weight(z, xi, xj, moved and x == AAA)
                yv, wy = weight(z, yi, yj, moved and y == AAA)
                d = sign * (yv - xv)
                w = wx * wy / (wx + wy)
                s1 += w * d
                s2 += w * d * d
                if not (w * d == 0 and x == AAA):
                    sw += w
        v = z[k, k + 1]
        if -AAA <= v <= AAA:
            vv, w = weight(z, k, k + 1, v == AAA)
            s1 += w * vv
            s2 += w * vv * vv
            if not (w * vv == 0 and v == AAA):
                sw += w
        t = s1 / sw if sw else 0.0
        dd = (mpair[k] - 1) * sw
        var = (s2 - t * t * sw) / dd if dd else 0.0
        if dd == 0 or mpair[k] == 1:
            sd = 999.9999
        elif var >= 0:
            sd = math.sqrt(var)
        else:
            sd = -111.1111
        qdar[k + 1] = qdar[k] + t
        st[k], wgt[k], ssize[k] = sd, sw, mpair[k]
    return qdar, st, wgt, ssize


def order(qdar, ircode):
    """Bubble sort of the scale; equal values keep their order. Returns the
    permutation (new position -> position before)."""
    n = len(ircode) - 1
    perm = list(range(n + 1))
    qdar[1] = 0.0
    moved = True
    while moved:
        moved = False
        for i in range(1, n):
            if qdar[i] > qdar[i + 1]:
                qdar[i], qdar[i + 1] = qdar[i + 1], qdar[i]
                ircode[i], ircode[i + 1] = ircode[i + 1], ircode[i]
                perm[i], perm[i + 1] = perm[i + 1], perm[i]
                moved = True
    return perm


def reord(z, perm):
    """z-values back to frequencies, then into the new order."""
    n = z.shape[0] - 1
    for p in range(1, n + 1):
        for q in range(p + 1, n + 1):
            v = z[p, q]
            if v >= 3:
                z[p, q] = z[q, p] = 0.0
            elif v == AAA:
                z[p, q], z[q, p] = z[q, p] / ztof(-AAA), 0.0
            elif v == -AAA:
                z[q, p], z[p, q] = z[q, p] / ztof(AAA), 0.0
            else:
                z[p, q] = z[q, p] * ztof(v) / (1.0 - ztof(v))
    idx = np.array(perm)
    return z[np.ix_(idx, idx)].copy()


def scalingpass(z, jircod):
    ircode = list(jircod)
    qdar, mpair = dist(z)
    order(qdar, ircode)
    ircode = list(jircod)
    qdar, st, wgt, ssize = wdist(z, mpair)
    perm = order(qdar, ircode)
    return ircode, perm, qdar, st, wgt, ssize


def main():
    ev, _ = eventfilter(WELLS)
    n = ev.shape[1] - 1
    identity = list(range(n + 1))
    s = frequencies(ev, identity, MC1)
    rank = presort(s)
    s2 = s[np.ix_(rank, rank)].copy()
    exchanges, cycles, done, _ = rankevents(s2, rank)
    irange = ranges(s2)

    z = frequencies(ev, rank, MC2)
    compute_z(z)
    jircod = list(rank)
    ircode, perm, qdar, st, wgt, ssize = scalingpass(z, jircod)
    e = 1
    while True:
        converged = ircode[1:] == jircod[1:] or e == 5
        if not converged:
            z = reord(z, perm)
            jircod = list(ircode)
            compute_z(z)
        ircode, perm, qdar, st, wgt, ssize = scalingpass(z, jircod)
        if converged:
            break
        e += 1

    print("N", n)
    print("rankingdone", done)
    print("exchanges", exchanges)
    print("cycles", cycles)
    print("scalingiterations", e)
    print("rank", *rank[1:])
    print("ircode", *ircode[1:])
    print("irange", *(f"{a},{b}" for a, b in irange[1:]))
    print("qdar", *(repr(float(v)) for v in qdar[1 : n + 1]))
    print("st", *(repr(float(v)) for v in st[1:n]))
    print("wgt", *(repr(float(v)) for v in wgt[1:n]))
    print("ssize", *ssize[1:n])


if __name__ == "__main__":
    main()
