// A private copy of the run-time library's generator for a window that sets
// its seed and must repeat its results exactly: the 32-bit linear
// congruential generator seed := seed * 134775813 + 1 (mod 2^32), whose draw
// for a range n is the whole number (seed * n) / 2^32, truncated (0..n-1).
// The window owns the stream, so draws made by other windows while it lets
// the event loop run never shift its sequence.
#pragma once

#include <cstdint>

namespace stelk {

class TrtlStream {
public:
    explicit TrtlStream(std::uint32_t seed = 0) : seed_(seed) {}
    void setseed(std::uint32_t seed) { seed_ = seed; }
    std::uint32_t seed() const { return seed_; }
    // A whole number from 0 to n - 1; 0 when n <= 0 (the seed still steps).
    int next(int n) {
        seed_ = seed_ * 134775813u + 1u;
        if (n <= 0) return 0;
        return static_cast<int>((static_cast<std::uint64_t>(seed_) * static_cast<std::uint32_t>(n)) >> 32);
    }

private:
    std::uint32_t seed_;
};

}  // namespace stelk
