#include "numlib/setofbyte16.h"

namespace stelk {

int bigsetcountupto(const setofbyte16& s, int n) {
    if (n <= 0) return 0;
    if (n >= BIGSET_MEMBERS - 1) return bigsetcount(s) - static_cast<int>(s.w[0] & 1u);
    const std::size_t last = static_cast<std::size_t>(n) >> 6;
    int count = 0;
    for (std::size_t k = 0; k < last; ++k) count += std::popcount(s.w[k]);
    // Bits 0..(n mod 64) of the last word.
    const unsigned keep = static_cast<unsigned>(n & 63) + 1;
    const std::uint64_t mask = keep == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << keep) - 1;
    count += std::popcount(s.w[last] & mask);
    // Member 0 is not a member of 1..n.
    return count - static_cast<int>(s.w[0] & 1u);
}

}  // namespace stelk
