#include "bigstore.h"

#include "bigadvise.h"
#include "bigtouch.h"
#include "parallel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace stelk {

namespace {

thread_local BigTouchCheck touchcheck = nullptr;

#if defined(__linux__)
constexpr std::size_t hugepage = std::size_t(2) << 20;
// Whole huge pages, so that the end of the block is not left in small ones.
std::size_t mappedsize(std::size_t bytes) { return (bytes + hugepage - 1) / hugepage * hugepage; }
#endif

}  // namespace

BigTouchCheck setbigtouchcheck(BigTouchCheck check) noexcept {
    const BigTouchCheck before = touchcheck;
    touchcheck = check;
    return before;
}

void* bigallocate(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
#if defined(__linux__)
    const std::size_t mapped = mappedsize(bytes);
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, mapped, MADV_HUGEPAGE);
    if (touchcheck) {
        // One write per small page faults the block in, a huge page at a
        // time where the system gives them; the check comes after each.
        try {
            for (std::size_t at = 0; at < mapped; at += hugepage) {
                for (std::size_t b = at; b < at + hugepage; b += 4096) static_cast<volatile char*>(p)[b] = 0;
                touchcheck();
            }
        } catch (...) {
            munmap(p, mapped);
            throw;
        }
    }
    return p;
#else
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
#endif
}

void* bigallocatetouched(std::size_t bytes) {
    void* p = bigallocate(bytes);
    bigfaultin(p, bytes);
    return p;
}

void bigadvise(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + hugepage - 1) / hugepage * hugepage;
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) / hugepage * hugepage;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p, (void)bytes;
#endif
}

void bigfaultin(void* p, std::size_t bytes) {
    // Pieces of a huge page on tens of megabytes; smaller ones, for all
    // cores to share, on a block of a few hundred kilobytes.
    constexpr std::size_t small = std::size_t(256) << 10, large = std::size_t(2) << 20, page = 4096;
    if (bytes < 2 * small) return;
    const std::size_t piece = bytes >= 8 * large ? large : small;
    auto* base = static_cast<volatile char*>(p);
    parallelfor(static_cast<int>((bytes + piece - 1) / piece), [base, bytes, piece](int k) {
        const std::size_t from = static_cast<std::size_t>(k) * piece, to = std::min(bytes, from + piece);
        for (std::size_t at = from; at < to; at += page) base[at] = 0;
    });
}

void bigdiscard(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + hugepage - 1) / hugepage * hugepage;
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) / hugepage * hugepage;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)p, (void)bytes;
#endif
}

void bigtrim() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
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
