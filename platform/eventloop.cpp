#include "eventloop.h"

#include <QCoreApplication>

#include "numlib/cpustate.h"

namespace stelk {

void letEventLoopRun() {
    QCoreApplication::processEvents();
    // Painting done meanwhile leaves the wide registers dirty; the
    // computation that called this goes on at full speed.
    cleanvectorstate();
}

}  // namespace stelk
