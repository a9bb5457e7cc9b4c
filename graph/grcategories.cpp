#include "graph/grcategories.h"

#include <map>
#include <mutex>

#include "graph/grcontext.h"

namespace stelk {

namespace {

// The room each graph's category names asked at its last render; graphs
// are drawn on pool threads too.
std::mutex categoryroomlock;
std::map<const grcontext*, QSizeF> categoryrooms;

}  // namespace

QSizeF categoryroom(const grcontext& g) {
    const std::lock_guard<std::mutex> hold(categoryroomlock);
    const auto it = categoryrooms.find(&g);
    return it == categoryrooms.end() ? QSizeF(0, 0) : it->second;
}

void setcategoryroom(const grcontext& g, QSizeF room) {
    static const bool forgotten = (forgetwhenfreed(forgetcategoryroom), true);
    (void)forgotten;
    const std::lock_guard<std::mutex> hold(categoryroomlock);
    categoryrooms[&g] = room;
}

void forgetcategoryroom(const grcontext* g) {
    const std::lock_guard<std::mutex> hold(categoryroomlock);
    categoryrooms.erase(g);
}

}  // namespace stelk
