#include "support/testdialogs.h"

namespace stelk::test {

DialogLog& dialogs() {
    static DialogLog log;
    return log;
}

QStringList DialogLog::texts() const {
    QStringList out;
    for (const DialogRequest& r : requests) out << r.text;
    return out;
}

void installRecordingDialogs() {
    setDialogHandler([](const DialogRequest& r) {
        DialogLog& log = dialogs();
        log.requests.push_back(r);
        if (!log.answers.empty()) {
            DialogAnswer a = log.answers.front();
            log.answers.pop_front();
            return a;
        }
        return DialogAnswer{true, r.value, QString()};
    });
    installLibraryMessageSink();
}

}  // namespace stelk::test
