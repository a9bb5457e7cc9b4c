#include "nlmessage.h"

#include <mutex>

namespace stelk {

namespace {
std::mutex sinkMutex;
NlMessageSink currentSink;
}  // namespace

NlMessageSink setNlMessageSink(NlMessageSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    std::swap(sink, currentSink);
    return sink;
}

void nlmessage(const std::string& text) {
    NlMessageSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = currentSink;
    }
    if (sink) sink(text);
}

}  // namespace stelk
