// The text with which a compute half refuses its input.
#pragma once

#include <functional>
#include <string>

#include "numlib/nlmessage.h"

namespace stelk::test {

// What f throws as StelkError, or an empty text when it throws nothing.
inline std::string refusedwith(const std::function<void()>& f) {
    try {
        f();
    } catch (const StelkError& e) {
        return e.what();
    }
    return {};
}

}  // namespace stelk::test
