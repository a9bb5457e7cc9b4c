# Generates the figure walk's tables of uneven shape (python3, standard
# library only; the seed fixes every value): samples of very different
# sizes, many long-named taxa in zones, survival times with many censored
# rows, and doses spanning eight decades.
import math, random
R = random.Random(20261215)
N = lambda s: R.gauss(0, s)

# Outcrops: shell lengths (mm) from five facies, 41, 17, 6, 3 and 1
# specimens: the last facies has a single shell.
facies = [("Shallow shelf", 41, 24.0, 4.0), ("Deep basin", 17, 15.5, 2.5), ("Patch reef", 6, 31.0, 6.0),
          ("Tidal channel", 3, 20.0, 3.0), ("Lagoon", 1, 27.0, 0.0)]
cols = [[f"{m + N(s):.1f}" for _ in range(n)] for _, n, m, s in facies]
with open("outcrops.csv", "w") as f:
    f.write("specimen," + ",".join(name for name, *_ in facies) + "\n")
    for i in range(max(len(c) for c in cols)):
        f.write(f"Shell {i + 1}," + ",".join(c[i] if i < len(c) else "" for c in cols) + "\n")

# Zones: counts of 12 benthic foraminifera with binomial names of 18 to 29
# characters in 30 samples from three zones of 14, 11 and 5 samples.
taxa = ["Ammonia tepida", "Elphidium excavatum clavatum", "Haynesina germanica", "Cribroelphidium williamsoni",
        "Quinqueloculina seminulum", "Bolivina pseudoplicata", "Bulimina marginata aculeata", "Cassidulina laevigata",
        "Nonionella turgida", "Trochammina inflata", "Jadammina macrescens", "Miliammina fusca"]
zones = ["Intertidal flat"] * 14 + ["Subtidal channel"] * 11 + ["Salt marsh"] * 5
optimum = {"Intertidal flat": 0.0, "Subtidal channel": 1.0, "Salt marsh": -1.0}
def poisson(mu):
    # Events of a unit-rate process before time mu.
    t, k = R.expovariate(1.0), 0
    while t < mu:
        t, k = t + R.expovariate(1.0), k + 1
    return k
with open("zones.csv", "w") as f:
    f.write("sample,Zone," + ",".join(taxa) + "\n")
    for i, z in enumerate(zones):
        g = optimum[z] + N(0.3)
        counts = [poisson(30 * math.exp(-((g - (j / 5.5 - 1)) ** 2) / 0.6)) for j in range(len(taxa))]
        f.write(f"Core {i + 1},{z}," + ",".join(map(str, counts)) + "\n")

# Survival: days to failure of 36 treated and 30 control specimens, an
# event (1) or censored (0); about half of the rows are censored.
def survival(n, scale):
    rows = []
    for _ in range(n):
        t, c = R.expovariate(1 / scale), R.uniform(20, 400)
        rows.append((round(min(t, c), 1), 1 if t <= c else 0))
    return rows
a, b = survival(36, 260), survival(30, 120)
with open("survival.csv", "w") as f:
    f.write("specimen,Days treated,Event treated,Days control,Event control\n")
    for i in range(36):
        rb = (f"{b[i][0]},{b[i][1]}" if i < len(b) else ",")
        f.write(f"Specimen {i + 1},{a[i][0]},{a[i][1]},{rb}\n")

# Doses: 40 named doses from 1e-4 to 1e4 (log-uniform) and a response that
# follows a power of the dose with a log-normal scatter.
with open("doses.csv", "w") as f:
    f.write("dose,Concentration,Response\n")
    for i in range(40):
        x = 10 ** (-4 + 8 * i / 39 + N(0.05))
        f.write(f"Dose {i + 1},{x:.4g},{5 * x ** 0.35 * math.exp(N(0.2)):.4g}\n")
