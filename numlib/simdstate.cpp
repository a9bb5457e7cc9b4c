/*
 * Asks the processor for AVX once, then issues vzeroupper, on x86-64 builds only.
 */
#include "simdstate.h"

namespace stelk {

void clearsimdupper() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace stelk
