# Writes torus.csv: a ring torus (radii 2 and 1) sampled on a 17 x 17 grid,
# one sheet row per step around the ring and one x, y, z triplet of columns
# per step around the tube, as a parametric surface reads it.
import math

n = 17
with open("torus.csv", "w") as f:
    f.write("ring," + ",".join(f"x{j + 1},y{j + 1},z{j + 1}" for j in range(n)) + "\n")
    for i in range(n):
        u = 2 * math.pi * i / (n - 1)
        cells = []
        for j in range(n):
            v = 2 * math.pi * j / (n - 1)
            cells += [(2 + math.cos(v)) * math.cos(u), (2 + math.cos(v)) * math.sin(u), math.sin(v)]
        f.write(f"u{i + 1}," + ",".join(f"{c:.4f}" for c in cells) + "\n")
