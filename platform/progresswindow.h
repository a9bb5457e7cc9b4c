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

}  // namespace stelk
