// The vector registers' state between computations. Code compiled for the
// plain x86-64 instruction set runs many times slower while the upper
// halves of the wide (AVX) registers hold values that some other code left
// there: every scalar or 128-bit operation then waits on those stale halves.
// Qt's painting and text shaping leave them so on the interface thread, which
// made the computations that run there (with the event loop let run, or in
// an event handler) some ten times slower. A computation, or the event loop
// before dispatching to a handler, clears them here.
#pragma once

namespace stelk {

// Clears the upper halves of the AVX registers (vzeroupper) on processors
// that have them; nothing elsewhere. Cheap enough to call per event.
void cleanvectorstate();

}  // namespace stelk
