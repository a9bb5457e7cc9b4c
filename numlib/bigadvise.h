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

// Writes one byte of every page of the bytes at p on all cores, a piece
// each, so that the system finds and clears them together: on one core the
// first write to fresh memory runs below a gigabyte a second on some
// machines. Does nothing below half a megabyte. Defined in bigstore.cpp.
void bigfaultin(void* p, std::size_t bytes);

// Reserves room for n elements as bigreserve does and, where that took
// fresh room, faults it in before the elements are made in it (what the
// room beyond the elements holds is overwritten when they are made).
template <class T, class A>
void bigreservefaulted(std::vector<T, A>& v, std::size_t n) {
    if (n <= v.capacity()) return;
    bigreserve(v, n);
    bigfaultin(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace stelk
