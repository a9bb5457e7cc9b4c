// Holds the test process to a small address space for as long as it lives,
// as a machine with strict accounting of memory (or a user's ulimit -v)
// holds the program: what the process has mapped now, and a headroom on
// top. A step that asks the system for address space far beyond what it
// needs (a buffer laid out for the most a file may hold) fails under it,
// however little of that space it would have touched. The limit is lifted
// again at the end; a sanitizer build, which maps terabytes of shadow
// memory of its own, is not limited (active() says so).
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace stelk::test {

class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(std::size_t headroom) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        (void)headroom;
#else
        const std::size_t mapped = mappedbytes();
        if (mapped == 0 || getrlimit(RLIMIT_AS, &before_) != 0) return;
        rlimit held = before_;
        held.rlim_cur = static_cast<rlim_t>(mapped + headroom);
        if (before_.rlim_max != RLIM_INFINITY && held.rlim_cur > before_.rlim_max) return;
        active_ = setrlimit(RLIMIT_AS, &held) == 0;
#endif
    }
    ~TAddressSpaceLimit() {
        if (active_) setrlimit(RLIMIT_AS, &before_);
    }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;
    bool active() const { return active_; }

    // The process's address space now (VmSize), 0 where the system does
    // not tell.
    static std::size_t mappedbytes() {
        std::ifstream status("/proc/self/status");
        std::string key;
        std::size_t kb = 0;
        while (status >> key) {
            if (key == "VmSize:" && status >> kb) return kb * 1024;
            status.ignore(1 << 12, '\n');
        }
        return 0;
    }

private:
    rlimit before_{};
    bool active_ = false;
};

}  // namespace stelk::test
