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
// time from the lowest; a byte that every key shares costs nothing beyond
// the one pass that counts every byte. spare is the working room (its
// contents are lost): a caller that sorts often keeps it, as memory fresh
// from the system costs more than the sort. passed(k) is called after each
// of the nine passes over v (k = 1..9), for work that tells how far it is
// on millions of elements.
template <class T, class Key, class Passed>
void radixsort(std::vector<T>& v, Key key, std::vector<T>& spare, Passed passed) {
    std::vector<std::size_t> count(8 * 257, 0);
    for (const T& e : v) {
        const std::uint64_t k = key(e);
        for (int b = 0; b < 8; ++b) ++count[b * 257 + ((k >> (8 * b)) & 0xFF) + 1];
    }
    passed(1);
    spare.resize(v.size());
    for (int b = 0; b < 8; ++b) {
        std::size_t* c = count.data() + b * 257;
        if (!std::any_of(c + 1, c + 257, [&](std::size_t n) { return n == v.size(); })) {
            for (int i = 1; i <= 256; ++i) c[i] += c[i - 1];
            const int shift = 8 * b;
            for (const T& e : v) spare[c[(key(e) >> shift) & 0xFF]++] = e;
            v.swap(spare);
        }
        passed(b + 2);
    }
}

template <class T, class Key>
void radixsort(std::vector<T>& v, Key key, std::vector<T>& spare) {
    radixsort(v, key, spare, [](int) {});
}

template <class T, class Key>
void radixsort(std::vector<T>& v, Key key) {
    std::vector<T> spare;
    radixsort(v, key, spare);
}

}  // namespace stelk
