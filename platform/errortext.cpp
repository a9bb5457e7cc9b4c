#include "platform/errortext.h"

#include <new>

namespace stelk {

QString errortext(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("Not enough memory for this command.");
    return QString::fromUtf8(e.what());
}

}  // namespace stelk
