// How the numerical library reaches the user without knowing about windows.
// Routines whose failure style is "an error dialog" call nlmessage(); the
// program installs a sink that shows the text through the dialog layer, and
// tests install one that records it. Without a sink the text is dropped.
//
// StelkError is the one exception type that carries a message meant for the
// user: compute halves throw it to refuse their input, and windows show its
// text.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace stelk {

class StelkError : public std::runtime_error {
public:
    explicit StelkError(const std::string& userMessage) : std::runtime_error(userMessage) {}
};

// The refusal of data whose sums, products or distances would leave the
// range of doubles (values such as 1e308).
inline constexpr const char* toolargemessage = "The values are too large to compute with.";

using NlMessageSink = std::function<void(const std::string&)>;

// Installs the sink and returns the previous one (so a test can restore it).
NlMessageSink setNlMessageSink(NlMessageSink sink);
// Hands one message to the installed sink; safe to call from any thread (the
// sink decides how to reach the interface thread).
void nlmessage(const std::string& text);

// A long-running routine calls this at its fixed points. The answer false
// asks the routine to stop early. The default does nothing and answers true.
using NlProgress = std::function<bool(double fraction)>;

}  // namespace stelk
