#include "application.h"

#include <exception>

#include "numlib/cpustate.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"

namespace stelk {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Stelk");
    setApplicationDisplayName("Stelk");
    setApplicationVersion(STELK_VERSION);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Every handler starts with clean wide registers (see cpustate.h).
    cleanvectorstate();
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(errortext(e));
    } catch (...) {
        showError("An unexpected error occurred.");
    }
    return false;
}

}  // namespace stelk
