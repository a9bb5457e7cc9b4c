// What the user reads of an error that escaped a command or a computation.
// The standard library's own words ("std::bad_alloc") mean nothing to a
// user, so a failed allocation is said plainly; every other error of this
// program already carries a message written for the user.
#pragma once

#include <QString>
#include <exception>

namespace stelk {

// "Not enough memory for this command." for a failed allocation, else the
// error's own text (empty when it has none).
QString errortext(const std::exception& e);

}  // namespace stelk
