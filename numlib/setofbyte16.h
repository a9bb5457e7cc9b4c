// A fixed set of 4096 members (0..4095), the taxon, clique and UA sets of
// the stratigraphic windows. Member 0 is never used: the things a set holds
// are numbered from 1, so one set holds at most 4095 of them.
//
// The set is a value of fixed size (64 words of 64 bits): subset, union,
// intersection and equality cost a fixed 64 word operations, membership one
// bit test, and copying a set copies all of it. An element outside 0..4095
// given to inbigset, includebigset or subtractfrom is a range error
// (TarrayBoundsError).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "numlib/arrays.h"

namespace stelk {

inline constexpr int BIGSET_MEMBERS = 4096;

struct setofbyte16 {
    std::array<std::uint64_t, BIGSET_MEMBERS / 64> w{};
    bool operator==(const setofbyte16&) const = default;
};

namespace bigset_detail {
inline std::size_t checked(int element) {
    if (element < 0 || element >= BIGSET_MEMBERS)
        throw TarrayBoundsError(static_cast<std::size_t>(element < 0 ? BIGSET_MEMBERS : element), BIGSET_MEMBERS);
    return static_cast<std::size_t>(element);
}
}  // namespace bigset_detail

inline void clearbigset(setofbyte16& s) { s.w.fill(0); }

inline bool inbigset(int element, const setofbyte16& s) {
    const std::size_t e = bigset_detail::checked(element);
    return (s.w[e >> 6] >> (e & 63)) & 1u;
}

inline void includebigset(setofbyte16& s, int element) {
    const std::size_t e = bigset_detail::checked(element);
    s.w[e >> 6] |= std::uint64_t{1} << (e & 63);
}

inline void subtractfrom(setofbyte16& s, int element) {
    const std::size_t e = bigset_detail::checked(element);
    s.w[e >> 6] &= ~(std::uint64_t{1} << (e & 63));
}

// set1 is a subset of set2 (equal sets included).
inline bool setsetin(const setofbyte16& set1, const setofbyte16& set2) {
    for (std::size_t k = 0; k < set1.w.size(); ++k)
        if (set1.w[k] & ~set2.w[k]) return false;
    return true;
}

// set := set union addset
inline void addtoset(setofbyte16& s, const setofbyte16& addset) {
    for (std::size_t k = 0; k < s.w.size(); ++k) s.w[k] |= addset.w[k];
}

// sett := set1 union set2
inline void addsets(setofbyte16& sett, const setofbyte16& set1, const setofbyte16& set2) {
    for (std::size_t k = 0; k < sett.w.size(); ++k) sett.w[k] = set1.w[k] | set2.w[k];
}

// sett := set1 minus set2
inline void subtractsets(setofbyte16& sett, const setofbyte16& set1, const setofbyte16& set2) {
    for (std::size_t k = 0; k < sett.w.size(); ++k) sett.w[k] = set1.w[k] & ~set2.w[k];
}

// sett := set1 intersection set2 (sett may be set1 or set2)
inline void intersect(setofbyte16& sett, const setofbyte16& set1, const setofbyte16& set2) {
    for (std::size_t k = 0; k < sett.w.size(); ++k) sett.w[k] = set1.w[k] & set2.w[k];
}

inline bool empty(const setofbyte16& s) {
    for (std::uint64_t x : s.w)
        if (x) return false;
    return true;
}

inline bool equalset(const setofbyte16& set1, const setofbyte16& set2) { return set1 == set2; }

// set1 minus set2 is empty (the same answer as setsetin).
inline bool emptydiff(const setofbyte16& set1, const setofbyte16& set2) { return setsetin(set1, set2); }

// Number of members.
inline int bigsetcount(const setofbyte16& s) {
    int n = 0;
    for (std::uint64_t x : s.w) n += std::popcount(x);
    return n;
}

// Number of members in 1..n.
int bigsetcountupto(const setofbyte16& s, int n);

// Number of members of the intersection.
inline int bigsetcommon(const setofbyte16& a, const setofbyte16& b) {
    int n = 0;
    for (std::size_t k = 0; k < a.w.size(); ++k) n += std::popcount(a.w[k] & b.w[k]);
    return n;
}

// Calls f(member) for every member in ascending order.
template <class F>
void foreachmember(const setofbyte16& s, F&& f) {
    for (std::size_t k = 0; k < s.w.size(); ++k) {
        std::uint64_t x = s.w[k];
        while (x) {
            const int bit = std::countr_zero(x);
            f(static_cast<int>(k * 64) + bit);
            x &= x - 1;
        }
    }
}

}  // namespace stelk
