#include "numlib/vectorstate.h"

namespace stelk {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
void cleanvectorstate() {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper" ::: "memory");
}
#else
void cleanvectorstate() {}
#endif

}  // namespace stelk
