// Memory for blocks of many megabytes: the cells of a large sheet, the bytes
// of a data file being opened. Bringing a fresh page of memory into the
// process costs about the same whatever the page's size, so such blocks are
// laid out, where the system offers them on request, in pages of 2 MB
// rather than 4 KB: a sheet of millions of cells would otherwise spend most
// of its loading time on the pages of its memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace stelk {

// Hands the memory that the heap keeps free back to the system
// (numlib/bigadvise.h, bigtrim) once what was handed to releaseinbackground
// (platform/eventloop.h) before is let go: a command that used gigabytes of
// small pieces for a while calls it as it ends, so that its memory does not
// stay with the program.
void givebackmemory();
// Waits until the memory handed back so far has gone back (what a
// measurement of the memory a command leaves behind waits for).
void waitgivenback();

// At least bytes of memory (throws std::bad_alloc), released by freelarge
// with the same byte count.
void* allocatelarge(std::size_t bytes);
void freelarge(void* p, std::size_t bytes) noexcept;

// A buffer of bytes in such memory, of a fixed size, not initialised.
class TLargeBytes {
public:
    TLargeBytes() = default;
    explicit TLargeBytes(std::size_t size) : data_(static_cast<char*>(allocatelarge(size)), Free{size}), size_(size) {}
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    // No member initialiser: the pointer's default constructor value-
    // initialises its deleter (bytes 0), and a nested class with one would
    // not count as default-constructible inside this class.
    struct Free {
        std::size_t bytes;
        void operator()(char* p) const noexcept { freelarge(p, bytes); }
    };
    std::unique_ptr<char, Free> data_;
    std::size_t size_ = 0;
};

}  // namespace stelk
