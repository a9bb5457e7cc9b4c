// A hint for a long vector from the heap that is about to be filled for the
// first time: its whole 2 MB pages are asked for as huge pages, so that
// filling it faults once per 2 MB instead of once per 4 KB page
// (numlib/bigstore.h says why that matters). Nothing where the system has
// no huge pages. Defined in bigstore.cpp, as the rest of this header.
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

// Gives the whole 2 MB pages within [p, p + bytes) of a block still held
// back to the system: values used up (numbers already written into the
// sheet, the lines of a file already read) stop taking memory before their
// block goes. Whole huge pages only, so that no huge page is split in two
// (which costs more than it saves); the pages read as zero afterwards. A
// block used up from its start is best given back from its start each time:
// what went already costs nothing to ask for again.
void bigdiscard(void* p, std::size_t bytes) noexcept;

// Hands the memory that the heap keeps free back to the system: after a
// command that made and dropped gigabytes of small pieces, the heap holds
// on to the pages between the pieces still in use, which only an explicit
// trim gives back.
void bigtrim() noexcept;

}  // namespace stelk
