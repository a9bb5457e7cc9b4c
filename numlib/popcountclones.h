// Counting loops over bit sets are built a second time for processors
// with a popcount instruction (chosen when the program loads); without it
// std::popcount is a library call of many instructions per word. The
// counts are the same either way.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define STELK_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define STELK_POPCOUNT
#endif
