// A program that ends while a window computes in the background with loops
// on all cores, as a test program ends when a test left its work running:
// the message loop ends once the work is under way, and the program then
// ends as the program and the test programs do. The work's progress points
// lie far apart, as in a computation of large steps, so that the work is
// still inside its loops when the program's statics go, unless the program
// waits for it. The argument says which of the two pools of threads is
// made first, and so which one the statics destroy last: "tasks-first"
// (the pool of background tasks) or "loops-first" (the pool of the
// parallel loops). Exit code 0: ended with the work under way; 2: the work
// had ended before the loop did, so nothing was shown.
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "forms/analysisForm.h"
#include "numlib/parallel.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

using namespace stelk;

namespace {

// Static, since the work may outlive main's variables.
std::atomic<bool> underway{false};

void largesteps(const TanalysisForm::BusyProgress& progress) {
    for (int point = 0; point < 1000; ++point) {
        progress(-1);
        for (int loop = 0; loop < 200; ++loop) {
            parallelfor(64, [](int k) {
                volatile double x = 0;
                for (int i = 0; i < 2000; ++i) x = x + std::sqrt(static_cast<double>(i + k));
            });
            underway.store(true);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    setDialogHandler([](const DialogRequest&) { return DialogAnswer{}; });
    // Loops on more than one thread, also where one core is allowed.
    setparallelthreads(std::max(2, parallelthreads()));
    if (QCoreApplication::arguments().value(1) == "loops-first")
        parallelfor(2, [](int) {});
    else
        backgroundpool();

    TanalysisForm window(nullptr, "Loops", "x.html", QSize(300, 200));
    window.show();
    window.startbackground(largesteps, {});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&window] {
        if (underway.load() || !window.processing) QCoreApplication::quit();
    });
    poll.start(10);
    const bool going = app.exec() == 0 && window.processing;
    endbackgroundwork();
    return going ? 0 : 2;
}
