// A look at Stop while fresh memory for a large array is first touched.
// The first touch of tens of megabytes can take a good part of a second on
// a loaded machine (each page is faulted in from the system), all inside
// one allocation where a computation cannot look at Stop itself; with a
// check set on the calling thread, bigallocate touches a fresh block by
// pieces of a huge page and calls the check after each. A check that
// throws (the computation was stopped) ends the allocation: the block is
// released and the exception passed on.
#pragma once

namespace stelk {

using BigTouchCheck = void (*)();

// Sets the check of the calling thread (nullptr: none) and returns the one
// it replaces.
BigTouchCheck setbigtouchcheck(BigTouchCheck check) noexcept;

}  // namespace stelk
