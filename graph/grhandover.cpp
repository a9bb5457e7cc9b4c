#include "graph/grhandover.h"

#include <QThreadPool>
#include <iterator>
#include <memory>

#include "graph/grpaintbox.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {
// Fewer objects than this are destroyed at once: the pool would cost more.
constexpr std::size_t releasedlater = 20000;
}  // namespace

void releaseonpool(grobjectlist&& objects) {
    if (objects.size() < releasedlater) {
        grobjectlist().swap(objects);
        return;
    }
    // The pool takes copyable work: the list travels in a shared holder.
    auto held = std::make_shared<grobjectlist>(std::move(objects));
    backgroundpool().start([held] { grobjectlist().swap(*held); });
}

void takeobjects(grcontext& g, grobjectlist& made) {
    grobjectlist own;
    own.swap(g.grobjects);
    g.grobjects.swap(made);
    g.grobjects.insert(g.grobjects.begin(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    grobjectlist().swap(made);
}

grcontext& beginplotwith(grpaintbox& box, Tprocedure replot, grobjectlist&& made, bool* fresh) {
    // The worker that draws the graph reads its objects: it is stopped
    // before they leave.
    box.giveuppicture();
    if (grcontextP old = box.grc()) {
        grobjectlist gone;
        gone.swap(old->grobjects);
        releaseonpool(std::move(gone));
    }
    grcontext& g = box.beginplot(std::move(replot), fresh);
    g.grobjects.swap(made);
    releaseonpool(std::move(made));
    return g;
}

}  // namespace stelk
