// The library's one shared pseudo-random stream and the deviates drawn from
// it. Every routine that wants reproducible random numbers (permutation and
// Monte Carlo tests, bootstraps, simulations, the expression evaluator and the
// scripts) draws from here. The program seeds it once at start-up, so a fresh
// run repeats the whole sequence; within a run each analysis continues the
// stream where the previous draw left it.
//
// The state is process-wide and every draw is serialised. A long loop takes
// a RandomStreamLock around each batch of its draws (one replicate's, say),
// not around its whole run, and leaves the work between batches (sorting,
// statistics) outside the lock. The lock is fair: threads are served in the
// order they asked, and a holder that others queue for hands the stream on
// after a short turn of draws, so a background simulation keeps the
// interface thread waiting for the rest of that turn only: microseconds,
// unless the machine's scheduler holds one of the two threads back. A
// thread that draws alone gets exactly the same numbers whatever its batches.
#pragma once

#include <cstdint>

namespace stelk {

// Holds the stream for a batch of draws. Draws made by the holding thread
// (through uniform(), normal() or the functions below) go through; draws
// from other threads queue, and at the end of the holder's turn they draw
// before the holder's next draw.
class RandomStreamLock {
public:
    RandomStreamLock();
    ~RandomStreamLock();
    // The next uniformdeviate() or normaldeviate() of the stream, without
    // taking the lock again: for the inner loops of simulations.
    double uniform();
    double normal();
    // The next count uniform draws into out[0 .. count - 1], as count calls
    // of uniform() would give them, in less time.
    void uniforms(double* out, int count);
    RandomStreamLock(const RandomStreamLock&) = delete;
    RandomStreamLock& operator=(const RandomStreamLock&) = delete;
};

// Stores the congruential seed. A negative seed makes the next draw rebuild
// the shuffle table from -seed; a positive one continues the generator from it
// with the table as it is.
void setrandseed(std::int32_t seed);

// Stores the normal cache flag; 0 discards a cached normal deviate, so the
// next normaldeviate starts from a fresh pair of uniforms.
void setgausscache(std::int32_t flag);

// Uniform deviate in (0, 0.9999999]. Method: the minimal-standard
// multiplicative congruential generator (multiplier 16807, modulus 2^31 - 1),
// each step computed exactly (as Schrage's decomposition does in 32-bit
// arithmetic), its outputs passed through
// a 32-slot Bays-Durham shuffle; results above 0.9999999 are capped there.
// Reference: Park & Miller, Comm. ACM 31 (1988) 1192; Bays & Durham, ACM TOMS
// 2 (1976) 59.
double uniformdeviate();

// Standard normal deviate by the polar (Marsaglia) method; each accepted pair
// returns one deviate and caches its partner for the next call.
double normaldeviate();

// Binomial deviate with n >= 0 trials and success probability p: inversion
// for a mean n min(p, 1-p) up to 30, else the BTPE rejection method
// (Kachitvichyanukul & Schmeiser, Comm. ACM 31 (1988) 216). p >= 0.9999999
// gives n; p <= 1e-7 or n = 0 gives 0.
std::int64_t binomialdeviate(std::int64_t n, double p);

// Gamma deviate of integer order k and scale 1: the sum of k exponentials for
// k <= 5, rejection from a Lorentzian for k >= 6. k < 1 gives 0.
double gammadeviate(std::int32_t k);

}  // namespace stelk
