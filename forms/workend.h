// How background work ended that its window answers for itself: a Stop or
// a refusal leaves what the window showed before (or no window, when it
// showed nothing yet), and only a finished computation replaces it.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace stelk {

class StopRequest;

struct Tworkend {
    bool halted = false;  // a Stop was heard
    QString refusal;      // the text of a StelkError
    // The computation's own request: a Stop clicked after the work's last
    // look, while its results wait for the interface thread, still counts.
    std::shared_ptr<const StopRequest> stop;
};

// Runs work inside the work of TanalysisForm::startbackground with a Stop
// (ComputationStopped) and a StelkError caught into end. progress is looked
// at once more when work is done, so that a Stop clicked until the very end
// is never overtaken by the results.
void runcaught(Tworkend& end, const std::function<void(int)>& progress, const std::function<void()>& work);

// In the finishing step: shows the refusal, if any; true when the work
// ended without results, or was asked to stop before this step.
bool endedwithout(const Tworkend& end);

}  // namespace stelk
