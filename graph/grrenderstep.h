// The steps of a render: how far it is, told to an export that watches it,
// and whether it is to stop (given up by its paint box, or stopped by the
// user during an export). The render pass (grrender.h) and the long steps
// within it (the drawers of many parts, the file writers, the label
// placement) look here between their parts.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "graph/grcontext.h"

namespace stelk {

// While an object of this class lives, the renders of g on the thread that
// made it (an export to a file) tell how far they are (platform/
// workprogress.h) and end at Stop with ComputationStopped, also while a
// pool thread draws them; the renders of other graphs meanwhile (windows
// painting while the progress window lets the events run) are not watched.
class grrenderwatch {
public:
    explicit grrenderwatch(const grcontext& g);
    ~grrenderwatch();
    grrenderwatch(const grrenderwatch&) = delete;
    grrenderwatch& operator=(const grrenderwatch&) = delete;
    // The graph watched, the thread that watches, how far its render is,
    // whether the user stopped it, and whether the export's render runs (a
    // window painting g meanwhile leaves it be).
    struct state {
        const grcontext* g;
        std::thread::id owner = std::this_thread::get_id();
        std::atomic<double> fraction{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> rendering{false};
    };

private:
    std::unique_ptr<state> state_;
};

// The export that watches a render now (grrenderwatch), or none.
grrenderwatch::state* watchedexport();

// While an object of this class lives on a thread, the renders on that
// thread end with ComputationStopped at their next step once `stop` is
// set: a paint box gives up a picture that a newer plot or size replaces.
// A render stopped so leaves the graph's text size as it found it.
class grrenderstop {
public:
    explicit grrenderstop(const std::atomic<bool>& stop);
    ~grrenderstop();
    grrenderstop(const grrenderstop&) = delete;
    grrenderstop& operator=(const grrenderstop&) = delete;

private:
    const std::atomic<bool>* saved_;
};

// Ends the render of g in progress with ComputationStopped where it was
// given up (grrenderstop) or its export stopped: the long steps of a
// render (placing labels) look between their rounds.
void renderstopcheck(const grcontext& g);

// An export renders g now (grrenderwatch): the events it lets run leave g
// and its bitmap to it.
bool exportrenders(const grcontext& g);

// The render of g has done this fraction of its parts: told where the
// export waits (a report that may end the work), or left for it to tell.
// A render given up on this thread ends here.
void renderstep(const grcontext& g, double fraction);

// How far the render on this thread is, in the parts it draws and writes
// (a point, a segment, a vertex of a polyline, a cell of a matrix): its
// report is the share of those done, so that a graph whose points are all
// in one polyline reports as steadily as one of many symbols. The step
// under way spans [from, to] of the whole; a drawer of many parts tells how
// far it is through them (renderpart).
struct renderparts {
    double from = 0, to = 0;
};
// While an object of this class lives, the render on this thread takes its
// step under way from `parts`.
class renderpartsscope {
public:
    explicit renderpartsscope(renderparts& parts);
    ~renderpartsscope();
    renderpartsscope(const renderpartsscope&) = delete;
    renderpartsscope& operator=(const renderpartsscope&) = delete;

private:
    renderparts* saved_;
};

// A drawer or a writer of many parts (a polyline of many vertices, a large
// PDF stream) tells the render how far it is through its step: `done` of
// `of`. The render reports its progress by the parts of all its objects
// (every vertex, point and segment) while an export watches it
// (grrenderwatch), and a render given up or stopped ends here with
// ComputationStopped. Cheap enough to call every few thousand parts.
void renderpart(const grcontext& g, double done, double of);

}  // namespace stelk
