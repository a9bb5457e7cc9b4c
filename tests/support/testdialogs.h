// The dialog layer as tests see it: every request is recorded, and answered
// from a queue of prepared answers (or accepted with its default value when
// the queue is empty).
#pragma once

#include <deque>
#include <vector>

#include "platform/dialogs.h"

namespace stelk::test {

struct DialogLog {
    std::vector<DialogRequest> requests;
    std::deque<DialogAnswer> answers;
    // The texts of the recorded requests, for compact assertions.
    QStringList texts() const;
    void clear() {
        requests.clear();
        answers.clear();
    }
};

DialogLog& dialogs();
void installRecordingDialogs();

// Queues answers for the next requests. A Yes/No/Cancel question takes
// accepted false as Cancel and otherwise the value "Yes" or "No"; with no
// queued answer it gets its default button.
inline void answerNext(bool accepted, const QString& value = QString()) {
    dialogs().answers.push_back({accepted, value, QString()});
}

}  // namespace stelk::test
