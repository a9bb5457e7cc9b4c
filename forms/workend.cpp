#include "forms/workend.h"

#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

void runcaught(Tworkend& end, const std::function<void(int)>& progress, const std::function<void()>& work) {
    end.stop = currentstoprequest();
    try {
        work();
        progress(-1);
    } catch (const ComputationStopped&) {
        end.halted = true;
    } catch (const StelkError& e) {
        end.refusal = QString::fromStdString(e.what());
    }
}

bool endedwithout(const Tworkend& end) {
    if (!end.refusal.isEmpty()) showError(end.refusal);
    return end.halted || (end.stop && end.stop->requested()) || !end.refusal.isEmpty();
}

}  // namespace stelk
