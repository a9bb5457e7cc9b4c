// The window that shows the progress of long work the interface thread does
// on a large sheet (platform/workprogress.h).
#pragma once

#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "platform/workprogress.h"

class QString;
class QWidget;

namespace stelk {

// From its making until it goes: once the work has taken half a second, a
// window with the caption, a bar and Stop (or Esc), shown at the first
// report after that. While the window is shown, each report that moves the
// bar, and at least one every few hundredths of a second, lets the events
// run; the window is
// modal, so that the user can do nothing but stop the work meanwhile. Work
// that ends within the half second shows nothing. The work stops also when
// the program ends.
class TWorkProgress : public TProgressListener {
public:
    TWorkProgress(QWidget* owner, const QString& caption);
    ~TWorkProgress() override;

    void progressed(int percent) override;
    bool stopasked() const override;

    // How long work runs before its window shows, in milliseconds (300;
    // tests show it at once); the time before.
    static int setShowAfter(int ms);

    class Window;

private:
    QWidget* owner_;
    QElapsedTimer clock_;
    // When the events last ran, on clock_.
    qint64 eventsAt_ = 0;
    std::unique_ptr<QString> caption_;
    // Made when the work has taken long enough.
    std::unique_ptr<Window> window_;
};

// Runs `work`, which reports its progress, with such a window over `owner`;
// false when the user stopped it (the work then ended at a report with
// ComputationStopped, which goes no further).
bool runwithprogress(QWidget* owner, const QString& caption, const std::function<void()>& work);

// Runs `work` on a thread of its own while the calling (interface) thread
// keeps running its events: work that only reads what the interface thread
// leaves as it is meanwhile (a large selection of a sheet) then holds
// nothing, also on a loaded machine, where every step it takes between two
// reports may last a while. The user's input waits until the work ends or,
// once the work has taken long enough, the modal window of the command's
// progress (the caller's, or one with `caption` over `owner` when the
// calling thread has none) shows and takes it; so the user can change
// nothing the work reads. The work's reports move that window's bar as
// reports of the calling thread would, and a Stop there, or a stop of the
// calling thread's computation, is heard at the work's next report: the
// work has ended when ComputationStopped is thrown here. An exception of the
// work is thrown on here.
void runaside(QWidget* owner, const QString& caption, const std::function<void()>& work);

}  // namespace stelk
