#include "eventloop.h"

#include <QCoreApplication>

namespace stelk {

void letEventLoopRun() { QCoreApplication::processEvents(); }

}  // namespace stelk
