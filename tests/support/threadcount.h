// The thread count of the parallel loops for the length of a test: a test
// that compares runs on several counts ends with the processor count again,
// also when an assertion returns early.
#pragma once

#include "numlib/parallel.h"

namespace stelk::test {

class ThreadCount {
public:
    ThreadCount() = default;
    explicit ThreadCount(int n) { setparallelthreads(n); }
    ~ThreadCount() { setparallelthreads(0); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;
    void set(int n) { setparallelthreads(n); }
};

}  // namespace stelk::test
