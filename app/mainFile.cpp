#include "app/mainUnit.h"
#include "platform/dialogs.h"

namespace stelk {

// No file format can be read yet: say so instead of pretending to open.
bool TmainForm::openfile(const QString& filename) {
    showError("Cannot open " + filename + ": no file format can be read yet.");
    return false;
}

}  // namespace stelk
