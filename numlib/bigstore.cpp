#include "bigstore.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace stelk {

namespace {

#if defined(__linux__)
constexpr std::size_t hugepage = std::size_t(2) << 20;
// Whole huge pages, so that the end of the block is not left in small ones.
std::size_t mappedsize(std::size_t bytes) { return (bytes + hugepage - 1) / hugepage * hugepage; }
#endif

}  // namespace

void* bigallocate(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
#if defined(__linux__)
    const std::size_t mapped = mappedsize(bytes);
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, mapped, MADV_HUGEPAGE);
    return p;
#else
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
#endif
}

void bigrelease(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (bytes == 0) bytes = 1;
#if defined(__linux__)
    munmap(p, mappedsize(bytes));
#else
    std::free(p);
#endif
}

}  // namespace stelk
