# Generates the figure walk's fixtures of short names and mixed units
# (python3, standard library only; the seed fixes every value).
import math, random
R = random.Random(20261214)

def poisson(mu):
    L, k, p = math.exp(-mu), 0, 1.0
    while True:
        p *= R.random()
        if p <= L: return k
        k += 1

# Wetlands: 24 sites, 14 environmental variables of very different units,
# 36 plant species counted as responses to two gradients.
kinds = ["Bog", "Fen", "Marsh", "Carr", "Mire", "Swamp"]
sites = [f"{kinds[i % 6]} {i // 6 + 1}" for i in range(24)]
g1 = [R.uniform(-2, 2) for _ in range(24)]
g2 = [R.uniform(-2, 2) for _ in range(24)]
N = lambda s: R.gauss(0, s)
clip = lambda v, lo, hi: min(max(v, lo), hi)
env = {
    "pH": [6 + a + N(.3) for a in g1],
    "Depth": [60 + 25 * b + N(10) for b in g2],
    "Conductivity": [math.exp(5 + .8 * a + N(.3)) for a in g1],
    "Calcium": [math.exp(2.5 + .9 * a + N(.4)) for a in g1],
    "Nitrate": [math.exp(-1 + .5 * a - .4 * b + N(.5)) for a, b in zip(g1, g2)],
    "Phosphate": [math.exp(-3 + .3 * a + N(.6)) for a in g1],
    "Organic": [clip(50 - 15 * a + 10 * b + N(8), 3, 97) for a, b in zip(g1, g2)],
    "Shade": [clip(40 + N(20), 0, 100) for _ in g1],
    "Altitude": [300 - 80 * a + N(60) for a in g1],
    "Temperature": [13 + .5 * a + N(1) for a in g1],
    "Water table": [-15 + 12 * b + N(5) for b in g2],
    "Iron": [math.exp(1 + .6 * b + N(.5)) for b in g2],
    "Sulphate": [math.exp(3 + .4 * a + .3 * b + N(.4)) for a, b in zip(g1, g2)],
    "Grazing": [clip(round(2.5 + N(1.2)), 0, 5) for _ in g1],
}
genera = ["Carex", "Juncus", "Sphagnum", "Eriophorum", "Menyanthes", "Potentilla", "Caltha", "Filipendula",
          "Phragmites", "Typha", "Molinia", "Drosera", "Erica", "Calluna", "Mentha", "Lythrum", "Iris", "Galium"]
epithets = ["nigra", "acutiformis", "effusus", "articulatus", "palustre", "cuspidatum", "angustifolium",
            "trifoliata", "palustris", "ulmaria", "australis", "latifolia", "caerulea", "rotundifolia",
            "tetralix", "vulgaris", "aquatica", "salicaria", "pseudacorus", "uliginosum", "rostrata", "panicea"]
species = []
while len(species) < 36:
    name = f"{R.choice(genera)} {R.choice(epithets)}"
    if name not in species: species.append(name)
counts = [[0] * 36 for _ in range(24)]
for j in range(36):
    o1, o2, t, top = R.uniform(-2.2, 2.2), R.uniform(-2.2, 2.2), R.uniform(.7, 1.5), R.uniform(5, 40)
    for i in range(24):
        counts[i][j] = poisson(top * math.exp(-((g1[i] - o1) ** 2 + (g2[i] - o2) ** 2) / (2 * t * t)))
    if sum(counts[i][j] for i in range(24)) == 0: counts[R.randrange(24)][j] = 1
for i in range(24):
    if sum(counts[i]) == 0: counts[i][R.randrange(36)] = 2
with open("wetlands.csv", "w") as f:
    f.write("site," + ",".join(env) + "," + ",".join(species) + "\n")
    for i in range(24):
        f.write(sites[i] + "," + ",".join([f"{env[k][i]:.3g}" for k in env] + [str(c) for c in counts[i]]) + "\n")

# Stations: 50 weather stations with names of 4 to 14 characters and four
# measurements in different units.
onsets = ["Ab", "Bar", "Cal", "Dun", "El", "Fen", "Gar", "Hol", "In", "Kel", "Lor", "Mar", "Nor", "Os", "Pen", "Ros",
          "Sel", "Tor", "Ul", "Ven", "Wes", "Yar"]
middles = ["", "a", "en", "ing", "ol", "ber", "ton", "ley", "wick", "ford", "moor", "dale"]
ends = ["", "by", "ham", "ness", "ton", "wold", " Head", " Cross", " Bridge"]
names = []
while len(names) < 50:
    n = R.choice(onsets) + R.choice(middles) + R.choice(ends)
    if 4 <= len(n) <= 14 and n not in names: names.append(n)
with open("stations.csv", "w") as f:
    f.write("station,Elevation,Rainfall,Temperature,Wind\n")
    for i in range(50):
        z1, z2 = R.gauss(0, 1), R.gauss(0, 1)
        elev = clip(400 + 500 * z1 + N(150), 2, 2800)
        rain = clip(900 + 0.6 * elev + 250 * z2 + N(120), 250, 3500)
        temp = 12 - 0.0065 * elev + N(1)
        wind = clip(15 + 0.01 * elev + 4 * z2 + N(3), 3, 60)
        f.write(f"{names[i]},{elev:.0f},{rain:.0f},{temp:.1f},{wind:.1f}\n")

# Soils: 40 named cores, sand, silt and clay percentages in three clusters
# (summing to 100) and organic matter.
with open("soils.csv", "w") as f:
    f.write("core,Sand,Silt,Clay,Organic\n")
    for i in range(40):
        centre = [(70, 20, 10), (25, 55, 20), (20, 30, 50)][i % 3]
        v = [max(1.0, c + N(6)) for c in centre]
        a, b = round(100 * v[0] / sum(v), 1), round(100 * v[1] / sum(v), 1)
        f.write(f"{['Loam', 'Silt', 'Clay'][i % 3]} {i + 1},{a},{b},{round(100 - a - b, 1)},{R.uniform(0.5, 12):.1f}\n")
