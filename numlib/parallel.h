// Loops whose iterations are independent of each other, spread over the
// processor's cores by one small pool of worker threads that lives for the
// whole program. The library uses it where one result is made of many equal
// pieces of work: the statistics of a batch of permutations, the rows of a
// distance matrix. Each iteration writes only its own results, so a loop
// gives the same numbers on any number of threads.
#pragma once

#include <functional>

namespace stelk {

// The number of threads a loop uses: the processor count unless set.
int parallelthreads();
// Sets it; 1 runs every loop on the calling thread, 0 returns to the
// processor count. Tests use it to compare a serial with a parallel run.
void setparallelthreads(int threads);

// Runs body(k) for k = 0..count-1 on the pool's threads and the calling
// thread, and returns when every iteration has finished. Iterations are
// handed out one at a time in increasing k, so that uneven ones balance.
// The first exception thrown by an iteration stops the handing out and is
// rethrown here. A loop started while the pool serves another one (from a
// second thread, or from inside an iteration) runs on its calling thread,
// and so does every loop once the program's statics are being destroyed;
// a loop in flight then is finished by its calling thread.
void parallelfor(int count, const std::function<void(int k)>& body);

// Runs make(k) for k = 0..count-1 as parallelfor does, and take(k) for
// every k in increasing order, one at a time, each as soon as make(0..k)
// have finished, on whichever thread finished the last of them: the takes
// go on while later iterations are still being made. Results made but not
// yet taken wait only for those before them. The first exception thrown by
// make or take stops the loop (no take runs after it) and is rethrown here.
void parallelordered(int count, const std::function<void(int k)>& make, const std::function<void(int k)>& take);

// One look more of an iteration that waits for what another one is doing:
// for the first looks (some tens of microseconds) it only pauses the
// processor briefly, so that a wait of a few microseconds ends at once;
// later it gives the core away between looks. looks counts the looks of
// this wait and starts at 0.
void parallelpause(unsigned& looks);

}  // namespace stelk
