// Records the texts the numerical library hands to nlmessage() while it is
// alive, and restores the previous sink afterwards.
#pragma once

#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

namespace stelk::testing {

class MessageRecorder {
public:
    MessageRecorder() {
        previous_ = setNlMessageSink([this](const std::string& text) { messages.push_back(text); });
    }
    ~MessageRecorder() { setNlMessageSink(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::string> messages;

private:
    NlMessageSink previous_;
};

// An n x n TarrayDD (slot 0 unused) from rows of values.
inline TarrayDD matrixOf(std::initializer_list<std::initializer_list<double>> rows) {
    const std::size_t r = rows.size(), c = rows.begin()->size();
    TarrayDD m(r + 1, c + 1);
    std::size_t i = 1;
    for (const auto& row : rows) {
        std::size_t j = 1;
        for (double x : row) m[i][j++] = x;
        ++i;
    }
    return m;
}

}  // namespace stelk::testing
