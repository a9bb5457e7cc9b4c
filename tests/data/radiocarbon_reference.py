# The reference values of RadiocarbonCalibration.AgainstDirectCalibration
# (tests/analyses/test_stratigraphy_radiocarbon.cpp): a direct calibration of
# each age over every calendar year the curve covers (1 to 54950 cal BP), with
# no window at all, on the curves as the program ships them
# (resources/intcal20.csv, resources/marine20.csv), written from the
# description of the method, not from our C++.
#
# Run:  /usr/bin/python3 tests/data/radiocarbon_reference.py
#
# Density of calendar year k: the curve's radiocarbon age mu(k) and its error
# sc(k) by linear interpolation between the rows around k (numpy.interp), then
# exp(-(mu - a)^2 / (2 (s^2 + sc^2))) / sqrt(s^2 + sc^2), with a the age less
# delta R and s^2 = error^2 + sdR^2. Years run from the young end. The mode is
# the youngest year of greatest density; the median and the 2.5 % and 97.5 %
# limits are the first years whose cumulative density reaches half, 2.5 % and
# 97.5 % of the total.
#
# Output per case: age, error, dR, sdR, curve, mode, median, lower, upper (cal
# BP).
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def curve(name):
    rows = np.loadtxt(os.path.join(HERE, "..", "..", "resources", name + ".csv"), delimiter=",", comments="#")
    order = np.argsort(rows[:, 0])
    return rows[order, 0], rows[order, 1], rows[order, 2]


CURVES = {"intcal20": curve("intcal20"), "marine20": curve("marine20")}


def calibrate(age, error, dR, sdR, name):
    cal, c14, sig = CURVES[name]
    k = np.arange(1, 54951, dtype=float)
    mu = np.interp(k, cal, c14)
    sc = np.interp(k, cal, sig)
    a = age - dR
    s2 = error**2 + sdR**2
    v = s2 + sc**2
    p = np.exp(-((mu - a) ** 2) / (2 * v)) / np.sqrt(v)
    total = p.sum()
    C = np.cumsum(p)
    first = lambda q: int(k[np.argmax(C >= q * total)])
    return int(k[np.argmax(p)]), first(0.5), first(0.025), first(0.975)


CASES = [
    (500, 20, 0, 0, "marine20"),
    (150, 20, 0, 0, "marine20"),
    (700, 25, -50, 40, "marine20"),
    (250, 30, 0, 0, "intcal20"),
    (3000, 30, 0, 0, "intcal20"),
    (12000, 50, 0, 0, "intcal20"),
    (3000, 30, 100, 30, "marine20"),
]

for case in CASES:
    print(*case, *calibrate(*case))
