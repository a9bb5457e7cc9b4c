// How much memory the machine has: what the sheet may grow to and what Undo
// may keep are shares of it.
#pragma once

#include <cstddef>

namespace stelk {

// The machine's physical memory in bytes; 0 where the system does not say.
std::size_t physicalmemory();

}  // namespace stelk
