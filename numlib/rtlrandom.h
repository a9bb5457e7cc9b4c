// The second random generator of the program: seeded from the clock at
// start-up, so resampling and layouts that use it differ from run to run,
// unless a window sets its seed (box-plot jitter, dendrogram drawing, the
// k-means seed option). The library's reproducible stream is in random.h.
#pragma once

#include <cstdint>

namespace stelk {

// Seeds from the clock.
void rtlRandomize();
void rtlRandSeed(std::uint32_t seed);
// Uniform in [0, 1).
double rtlRandom();
// Uniform integer in [0, n); 0 when n <= 0.
int rtlRandom(int n);

// Standard normal deviates by the polar (Marsaglia) method on this
// generator: each accepted pair of uniforms gives two deviates, the second
// kept in gset (iset = 1) for the next call.
struct Tgasdev {
    int iset = 0;
    double gset = 0;
    double next();
};

}  // namespace stelk
