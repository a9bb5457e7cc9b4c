// Memory for large arrays, mapped apart from the heap and advised for huge
// pages where the system offers them. Touching tens of megabytes of fresh
// memory page by page (a fault per 4 KB page) can cost more than the
// computation that fills it, and the heap hands blocks this large straight
// to fresh mappings anyway; huge pages fault once per 2 MB.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

namespace stelk {

// Fresh zeroed memory of at least bytes bytes, aligned for any type; throws
// std::bad_alloc when the system refuses. Release with bigrelease and the
// same byte count.
void* bigallocate(std::size_t bytes);
void bigrelease(void* p, std::size_t bytes) noexcept;

// The size from which Tmatrix takes its storage from bigallocate: above the
// largest block the heap keeps for reuse, so that smaller matrices that are
// made and dropped again and again stay on the heap's warm memory.
inline constexpr std::size_t bigstorebytes = std::size_t(32) << 20;

// An allocator that takes blocks of at least From bytes from bigallocate and
// the others as std::allocator gives them. The matrices use it from
// bigstorebytes on; a graph's object list, which is built once per drawing
// rather than made and dropped in loops, from a few megabytes.
template <class T, std::size_t From = bigstorebytes>
struct BigAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = BigAllocator<U, From>;
    };
    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U, From>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= From) return static_cast<T*>(bigallocate(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) >= From)
            bigrelease(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const BigAllocator<U, From>&) const noexcept {
        return true;
    }
};

}  // namespace stelk
