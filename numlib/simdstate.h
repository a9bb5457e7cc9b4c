// Code compiled for SSE (all of this library) runs many times slower on
// recent x86 processors while the upper halves of the AVX registers still
// hold what AVX code left there without clearing it: every SSE instruction
// then waits on the stale upper half. Qt's raster painting leaves that state
// behind on the thread that paints, so a numerical loop on the interface
// thread after a repaint can run twenty times slower (the functions of the
// maths library are hit hardest). Long loops that may run there clear the
// state first, and again after each time they let the event loop run.
#pragma once

namespace stelk {

// Clears the upper halves of the AVX registers (vzeroupper) where the
// processor has them; does nothing elsewhere. Cheap: a few cycles.
void clearsimdupper();

}  // namespace stelk
