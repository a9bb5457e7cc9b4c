# Generates the figure walk's fixtures of monthly series, directions,
# scattered points, landmark specimens and taxon ranges (python3, standard
# library only; the seed fixes every value). Long names throughout, as a
# user's own tables have them.
import math, random
R = random.Random(20261215)
N = lambda s: R.gauss(0, s)

def write(name, header, rows):
    with open(name, "w", newline="\n") as f:
        f.write(",".join(header) + "\n")
        for r in rows:
            f.write(",".join(r) + "\n")

# Twelve monthly series over 30 years (360 months): an annual cycle, a
# slow trend and noise; then a thirteenth with a run of missing months and
# one spike.
stations = ["Uppsala", "Abisko", "Lund", "Visby", "Kiruna", "Falun", "Umeå", "Göteborg", "Östersund", "Karlstad",
            "Växjö", "Haparanda"]
series = [f"Air temperature {s} (degrees C)" for s in stations]
months = [f"{1991 + m // 12}-{m % 12 + 1:02d}" for m in range(360)]
cols = []
for k in range(12):
    amp, base, phase = 6 + 6 * R.random(), 2 + 6 * R.random(), R.uniform(-0.4, 0.4)
    cols.append([base + amp * math.sin(2 * math.pi * m / 12 + phase) + 0.004 * m + N(1.5) for m in range(360)])
gap = [20 + 8 * math.sin(2 * math.pi * m / 12) + N(2) for m in range(360)]
gap[200] = 140.0
rows = []
for m in range(360):
    cells = [months[m]] + [f"{c[m]:.2f}" for c in cols]
    cells.append("" if 150 <= m < 162 else f"{gap[m]:.2f}")
    rows.append(cells)
write("monthly.csv", ["month"] + series + ["River discharge Dalälven with a gap (m3/s)"], rows)

# 300 palaeocurrent directions in two modes (about 60 and 235 degrees).
def vonmises(mu, kappa):
    # Best and Fisher's rejection sampler.
    a = 1 + math.sqrt(1 + 4 * kappa * kappa)
    b = (a - math.sqrt(2 * a)) / (2 * kappa)
    r = (1 + b * b) / (2 * b)
    while True:
        z = math.cos(math.pi * R.random())
        f = (1 + r * z) / (r + z)
        c = kappa * (r - f)
        u = R.random()
        if c * (2 - c) - u > 0 or math.log(c / u) + 1 - c >= 0:
            return (mu + math.copysign(math.acos(f), R.random() - 0.5)) % (2 * math.pi)
dirs = [vonmises(math.radians(60), 6) if i % 5 < 3 else vonmises(math.radians(235), 4) for i in range(300)]
dirs2 = [vonmises(math.radians(80), 3) for _ in range(300)]
write("directions.csv", ["bed", "Palaeocurrent azimuth lower member (degrees)", "Palaeocurrent azimuth upper member (degrees)"],
      [[f"Bed {i + 1}", f"{math.degrees(a):.1f}", f"{math.degrees(b):.1f}"] for i, (a, b) in enumerate(zip(dirs, dirs2))])

# 500 points in five clusters with five far outliers, and a value at each.
centres = [(120, 340), (410, 200), (260, 90), (520, 460), (300, 520)]
pts = []
for i in range(495):
    cx, cy = centres[i % 5]
    pts.append((cx + N(25), cy + N(25)))
pts += [(2400, 180), (-1500, 900), (700, 2900), (-900, -1700), (2100, 2600)]
vals = [50 + 0.05 * x - 0.03 * y + N(4) for x, y in pts]
write("scatter.csv", ["find", "Easting from datum (m)", "Northing from datum (m)", "Phosphate in soil (ppm)"],
      [[f"Find {i + 1}", f"{x:.1f}", f"{y:.1f}", f"{v:.2f}"] for i, ((x, y), v) in enumerate(zip(pts, vals))])

# 40 specimens with long names: 10 landmarks in 2D and 7 in 3D, a mean
# shape with two independent modes of variation and noise.
genera = ["Hipparion", "Merychippus", "Equus", "Anchitherium", "Mesohippus", "Parahippus", "Pliohippus", "Hippidion"]
names = [f"{genera[i % 8]} specimen {i + 1:02d}" for i in range(40)]
ring = [(math.cos(2 * math.pi * k / 10) * (1 + 0.3 * (k % 2)), math.sin(2 * math.pi * k / 10)) for k in range(10)]
rows = []
for i in range(40):
    a, b = N(0.08), N(0.04)
    cells = [names[i]]
    for k, (x, y) in enumerate(ring):
        cells += [f"{x * (1 + a) + b * y + N(0.01):.4f}", f"{y * (1 - a) + b * math.cos(k) + N(0.01):.4f}"]
    rows.append(cells)
write("specimens2d.csv", ["specimen"] + [f"{c}{k + 1}" for k in range(10) for c in "xy"], rows)
cube = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0.6, 0.6, -0.8), (-0.5, 0.4, -0.7)]
rows = []
for i in range(40):
    a, b, c = N(0.08), N(0.05), N(0.03)
    cells = [names[i]]
    for (x, y, z) in cube:
        cells += [f"{x * (1 + a) + N(0.01):.4f}", f"{y * (1 - a) + b * z + N(0.01):.4f}", f"{z + c * x + N(0.01):.4f}"]
    rows.append(cells)
write("specimens3d.csv", ["specimen"] + [f"{c}{k + 1}" for k in range(7) for c in "xyz"], rows)

# 30 taxa with binomial names: each column the levels (metres above the
# section's base) at which that taxon was found, from 6 to 25 finds.
taxa = ["Globigerinoides ruber", "Globigerinoides sacculifer", "Orbulina universa", "Globorotalia menardii",
        "Globorotalia truncatulinoides", "Globorotalia inflata", "Neogloboquadrina dutertrei",
        "Neogloboquadrina pachyderma", "Pulleniatina obliquiloculata", "Sphaeroidinella dehiscens",
        "Globigerina bulloides", "Globigerina falconensis", "Globigerinella siphonifera", "Hastigerina pelagica",
        "Candeina nitida", "Globoturborotalita rubescens", "Globoturborotalita tenella", "Turborotalita quinqueloba",
        "Beella digitata", "Globorotaloides hexagonus", "Tenuitella iota", "Dentigloborotalia anfracta",
        "Globigerinita glutinata", "Globigerinita uvula", "Orcadia riedeli", "Berggrenia pumilio",
        "Globorotalia scitula", "Globorotalia hirsuta", "Globorotalia crassaformis", "Globorotalia tumida"]
ranges = []
for t in taxa:
    lo = R.uniform(0, 120)
    hi = min(150, lo + R.uniform(8, 80))
    n = R.randint(6, 25)
    ranges.append(sorted(round(R.uniform(lo, hi), 1) for _ in range(n)))
depth = max(len(r) for r in ranges)
rows = [[f"Find {i + 1}"] + [f"{r[i]:.1f}" if i < len(r) else "" for r in ranges] for i in range(depth)]
write("ranges.csv", ["find"] + taxa, rows)
