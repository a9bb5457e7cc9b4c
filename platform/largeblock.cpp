#include "platform/largeblock.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace stelk {

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Smaller blocks come from the ordinary heap, which reuses its memory.
constexpr std::size_t kLargeBlock = 2 * kLargePage;
}  // namespace

void* allocatelarge(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= kLargeBlock) {
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* p = std::aligned_alloc(kLargePage, rounded);
        if (!p) throw std::bad_alloc();
        // Only advice: where the system declines, the block has small pages.
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
#endif
    void* p = std::malloc(bytes > 0 ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void freelarge(void* p) noexcept { std::free(p); }

}  // namespace stelk
