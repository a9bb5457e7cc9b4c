// Radix sort by 64-bit keys, and the keys of doubles: for long vectors of
// numbers a sort in linear time, where a comparison sort spends most of its
// time on mispredicted branches.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace stelk {

// Bits of x that order as x does when compared as unsigned integers (-0
// before +0). Not for NaN.
inline std::uint64_t orderbits(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// The double whose orderbits are k.
inline double fromorderbits(std::uint64_t k) {
    return std::bit_cast<double>(k >> 63 ? k & ~(std::uint64_t(1) << 63) : ~k);
}

// Stable sort of v by key(element) ascending, eight bits of the key at a
// time from the lowest; a byte that every key shares costs one counting pass.
template <class T, class Key>
void radixsort(std::vector<T>& v, Key key) {
    std::vector<T> spare(v.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::size_t count[257] = {};
        for (const T& e : v) ++count[((key(e) >> shift) & 0xFF) + 1];
        if (std::any_of(std::begin(count) + 1, std::end(count), [&](std::size_t c) { return c == v.size(); }))
            continue;
        for (int b = 1; b <= 256; ++b) count[b] += count[b - 1];
        for (const T& e : v) spare[count[(key(e) >> shift) & 0xFF]++] = e;
        v.swap(spare);
    }
}

}  // namespace stelk
