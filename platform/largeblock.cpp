#include "platform/largeblock.h"

#include <cstdlib>
#include <new>

#include "numlib/bigstore.h"

namespace stelk {

namespace {
// Smaller blocks come from the ordinary heap, which reuses its memory; larger
// ones are mapped in huge pages where the system offers them.
constexpr std::size_t kLargeBlock = std::size_t(4) << 20;
}  // namespace

void* allocatelarge(std::size_t bytes) {
    if (bytes >= kLargeBlock) return bigallocate(bytes);
    void* p = std::malloc(bytes > 0 ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void freelarge(void* p, std::size_t bytes) noexcept {
    if (bytes >= kLargeBlock)
        bigrelease(p, bytes);
    else
        std::free(p);
}

}  // namespace stelk
