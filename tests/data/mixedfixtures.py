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

# n plants with binomial names, counted at the sites as Gaussian responses
# to the two gradients a and b.
def plants(genera, epithets, n, a, b):
    names = []
    while len(names) < n:
        name = f"{R.choice(genera)} {R.choice(epithets)}"
        if name not in names: names.append(name)
    rows = len(a)
    counts = [[0] * n for _ in range(rows)]
    for j in range(n):
        o1, o2, t, top = R.uniform(-2.2, 2.2), R.uniform(-2.2, 2.2), R.uniform(.7, 1.5), R.uniform(5, 40)
        for i in range(rows):
            counts[i][j] = poisson(top * math.exp(-((a[i] - o1) ** 2 + (b[i] - o2) ** 2) / (2 * t * t)))
        if sum(counts[i][j] for i in range(rows)) == 0: counts[R.randrange(rows)][j] = 1
    for i in range(rows):
        if sum(counts[i]) == 0: counts[i][R.randrange(n)] = 2
    return names, counts

def writeconstrained(file, sites, env, species, counts):
    with open(file, "w") as f:
        f.write("site," + ",".join(env) + "," + ",".join(species) + "\n")
        for i in range(len(sites)):
            f.write(sites[i] + "," + ",".join([f"{env[k][i]:.3g}" for k in env] + [str(c) for c in counts[i]]) + "\n")

species, counts = plants(genera, epithets, 36, g1, g2)
writeconstrained("wetlands.csv", sites, env, species, counts)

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

# Harbours: 50 named rows with names of 4 to 14 characters, unlike the
# stations' in their sounds, and four measurements in units far apart.
starts = ["Ash", "Bry", "Cor", "Dal", "Esk", "Fal", "Gul", "Hav", "Isl", "Jor", "Kin", "Lun", "Mor", "Nev", "Orm",
          "Pol", "Quin", "Rav", "Sto", "Tre", "Usk", "Wyn"]
joins = ["", "e", "an", "is", "ock", "mer", "sund", "vik", "haven", "mouth"]
tails = ["", "s", "ey", "ore", " Bay", " Quay", " Point", " Sound"]
harbours = []
while len(harbours) < 50:
    n = R.choice(starts) + R.choice(joins) + R.choice(tails)
    if 4 <= len(n) <= 14 and n not in harbours and n not in names: harbours.append(n)
with open("harbours.csv", "w") as f:
    f.write("harbour,Depth,Traffic,Salinity,Tide\n")
    for i in range(50):
        z1, z2 = R.gauss(0, 1), R.gauss(0, 1)
        depth = clip(12 + 6 * z1 + N(2), 1.5, 40)
        traffic = clip(math.exp(7 + 0.8 * z1 + 0.5 * z2 + N(0.4)), 30, 90000)
        salinity = clip(31 - 3 * z2 + N(1.5), 5, 36)
        tide = clip(3 + 1.5 * z2 + N(0.6), 0.2, 12)
        f.write(f"{harbours[i]},{depth:.1f},{traffic:.0f},{salinity:.1f},{tide:.2f}\n")

# Cities: 21 named places on a plane (kilometres) in two clusters and a
# scatter, written as the square matrix of their distances in thousands of
# kilometres.
places = ["Arlon", "Brest", "Cadiz", "Dijon", "Essen", "Faro", "Genk", "Hamar", "Ieper", "Jena", "Kiel", "Lugo",
          "Metz", "Nancy", "Oslo", "Pavia", "Reims", "Siena", "Tours", "Ulm", "Varna"]
xy = []
for i in range(21):
    cx, cy = [(0, 0), (900, 300), (400, -700)][i % 3]
    xy.append((cx + N(250), cy + N(250)))
with open("cities.csv", "w") as f:
    f.write("city," + ",".join(places) + "\n")
    for i in range(21):
        f.write(places[i] + "," + ",".join(f"{math.hypot(xy[i][0] - xy[j][0], xy[i][1] - xy[j][1]) / 1000:.3f}" for j in range(21)) + "\n")

# Meadows: 24 sites, 14 environmental variables in units far apart and 44
# plants counted along two gradients, for a constrained ordination with
# more names than the wetlands'.
msites = [f"{['Lea', 'Mead', 'Hay', 'Fen'][i % 4]} {i // 4 + 1}" for i in range(24)]
h1 = [R.uniform(-2, 2) for _ in range(24)]
h2 = [R.uniform(-2, 2) for _ in range(24)]
menv = {
    "pH": [6.2 + .8 * a + N(.3) for a in h1],
    "Moisture": [clip(45 + 15 * b + N(6), 5, 95) for b in h2],
    "Nitrogen": [math.exp(1 + .6 * a + N(.4)) for a in h1],
    "Phosphorus": [math.exp(2.5 + .5 * a - .3 * b + N(.5)) for a, b in zip(h1, h2)],
    "Potassium": [math.exp(4.5 + .4 * a + N(.4)) for a in h1],
    "Slope": [clip(8 + N(6), 0, 40) for _ in h1],
    "Aspect": [R.uniform(0, 360) for _ in h1],
    "Altitude": [350 - 90 * b + N(50) for b in h2],
    "Mowing": [clip(round(1.5 + .6 * a + N(.7)), 0, 3) for a in h1],
    "Grazing": [clip(round(2 - .5 * b + N(1)), 0, 5) for b in h2],
    "Soil depth": [clip(40 + 12 * b + N(10), 5, 120) for b in h2],
    "Organic": [clip(8 - 2 * a + 3 * b + N(2), 1, 40) for a, b in zip(h1, h2)],
    "Sand": [clip(45 - 10 * b + N(8), 2, 95) for b in h2],
    "Manure": [clip(math.exp(.5 * a + N(.8)) - 1, 0, 30) for a in h1],
}
mgenera = ["Festuca", "Poa", "Trifolium", "Ranunculus", "Plantago", "Rumex", "Lotus", "Achillea", "Briza",
           "Lolium", "Holcus", "Dactylis", "Leontodon", "Cynosurus", "Bellis", "Vicia", "Luzula", "Anthoxanthum"]
mepithets = ["rubra", "pratensis", "repens", "acris", "lanceolata", "acetosa", "corniculatus", "millefolium",
             "media", "perenne", "lanatus", "glomerata", "hispidus", "cristatus", "cracca", "campestris",
             "odoratum", "trivialis", "bulbosus", "major", "ovina", "dubium"]
mspecies, mcounts = plants(mgenera, mepithets, 44, h1, h2)
writeconstrained("meadows.csv", msites, menv, mspecies, mcounts)
