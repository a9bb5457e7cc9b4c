// A look at Stop while fresh memory for a large array is first touched.
// The first touch of tens of megabytes can take a good part of a second on
// a loaded machine (each page is faulted in from the system), all inside
// one allocation where a computation cannot look at Stop itself; with a
// check set on the calling thread, bigallocate touches a fresh block by
// pieces of a huge page and calls the check after each. A check that
// throws (the computation was stopped) ends the allocation: the block is
// released and the exception passed on.
#pragma once

#include <cstddef>

namespace stelk {

using BigTouchCheck = void (*)();

// Sets the check of the calling thread (nullptr: none) and returns the one
// it replaces.
BigTouchCheck setbigtouchcheck(BigTouchCheck check) noexcept;

// Fresh memory as bigallocate gives it (numlib/bigstore.h; release it with
// bigrelease), faulted in by all cores together before it is returned. The
// first write to a fresh page makes the system find and clear it, which on
// some machines runs below a gigabyte a second on one core: a list built in
// tens of megabytes at once would spend most of its building on the faults.
void* bigallocatetouched(std::size_t bytes);

}  // namespace stelk
