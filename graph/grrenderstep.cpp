#include "graph/grrenderstep.h"

#include <algorithm>
#include <utility>

#include "platform/eventloop.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

// The graph an export renders, how far the render is, and whether the user
// stopped it; set by the exporting thread, read by the render's thread.
std::atomic<grrenderwatch::state*> watched{nullptr};

// The stop flag of the renders on this thread (grrenderstop), or none.
thread_local const std::atomic<bool>* renderstopflag = nullptr;

thread_local renderparts* partsofrender = nullptr;

}  // namespace

grrenderwatch::grrenderwatch(const grcontext& g) : state_(std::make_unique<state>()) {
    state_->g = &g;
    watched.store(state_.get());
}

grrenderwatch::~grrenderwatch() { watched.store(nullptr); }

grrenderwatch::state* watchedexport() { return watched.load(); }

bool exportrenders(const grcontext& g) {
    const grrenderwatch::state* w = watched.load();
    return w && w->g == &g && w->rendering.load();
}

grrenderstop::grrenderstop(const std::atomic<bool>& stop) : saved_(renderstopflag) { renderstopflag = &stop; }
grrenderstop::~grrenderstop() { renderstopflag = saved_; }

void renderstep(const grcontext& g, double fraction) {
    if (renderstopflag && renderstopflag->load(std::memory_order_relaxed)) throw ComputationStopped();
    grrenderwatch::state* w = watched.load();
    if (!w || w->g != &g) return;
    if (std::this_thread::get_id() == w->owner) {
        reportprogress(fraction);
        return;
    }
    w->fraction.store(fraction);
    if (w->stop.load()) throw ComputationStopped();
}

void renderstopcheck(const grcontext& g) {
    if (renderstopflag && renderstopflag->load(std::memory_order_relaxed)) throw ComputationStopped();
    const grrenderwatch::state* w = watched.load();
    if (w && w->g == &g && w->stop.load()) throw ComputationStopped();
}

renderpartsscope::renderpartsscope(renderparts& parts) : saved_(std::exchange(partsofrender, &parts)) {}
renderpartsscope::~renderpartsscope() { partsofrender = saved_; }

void renderpart(const grcontext& g, double done, double of) {
    const renderparts* p = partsofrender;
    const double f = of > 0 ? std::clamp(done / of, 0.0, 1.0) : 1.0;
    renderstep(g, p ? p->from + (p->to - p->from) * f : 0);
}

}  // namespace stelk
