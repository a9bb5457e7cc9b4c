// A hint for a long vector from the heap that is about to be filled for the
// first time: its whole 2 MB pages are asked for as huge pages, so that
// filling it faults once per 2 MB instead of once per 4 KB page
// (numlib/bigstore.h says why that matters). Nothing where the system has
// no huge pages. Defined in bigstore.cpp.
#pragma once

#include <cstddef>
#include <vector>

namespace stelk {

void bigadvise(void* p, std::size_t bytes) noexcept;

// Reserves room for n elements and advises it.
template <class T, class A>
void bigreserve(std::vector<T, A>& v, std::size_t n) {
    v.reserve(n);
    bigadvise(v.data(), v.capacity() * sizeof(T));
}

}  // namespace stelk
