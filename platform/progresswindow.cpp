#include "platform/progresswindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <utility>

#include "platform/eventloop.h"
#include "platform/stallwatch.h"

namespace stelk {

namespace {
// Work shorter than this finishes without a window; until the window shows
// the events do not run, so with the gap to the next report this bounds
// how long the program holds before it answers again (under half a
// second, also on a loaded machine).
constexpr int kShowAfterMs = 300;
// While the window shows, the events run at least this often, so that Stop
// answers at once also while the bar stands still.
constexpr qint64 kEventsEveryMs = 40;
int showAfterMs = kShowAfterMs;
}  // namespace

int TWorkProgress::setShowAfter(int ms) { return std::exchange(showAfterMs, ms); }

class TWorkProgress::Window : public QDialog {
public:
    Window(QWidget* owner, const QString& caption) : QDialog(owner) {
        setObjectName("workProgress");
        setWindowTitle(caption);
        setWindowModality(Qt::ApplicationModal);
        auto* label = new QLabel(caption);
        bar = new QProgressBar;
        bar->setRange(0, 100);
        new TstallWatch(bar);
        stopButton = new QPushButton(QStringLiteral("Stop"));
        stopButton->setObjectName("stopButton");
        connect(stopButton, &QPushButton::clicked, this, [this] { reject(); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(stopButton);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->addLayout(buttons);
        setMinimumWidth(360);
    }
    // Stop, Esc and closing the window all ask the work to stop.
    void reject() override {
        stopped = true;
        hide();
    }

    QProgressBar* bar = nullptr;
    QPushButton* stopButton = nullptr;
    bool stopped = false;
};

TWorkProgress::TWorkProgress(QWidget* owner, const QString& caption)
    : owner_(owner), caption_(std::make_unique<QString>(caption)) {
    clock_.start();
}

TWorkProgress::~TWorkProgress() = default;

void TWorkProgress::progressed(int percent) {
    // Reports come every few hundredths of a second; the clock is read at
    // each, the events run only when the bar moves or a while has passed.
    const qint64 now = clock_.elapsed();
    if (!window_) {
        if (now < showAfterMs) return;
        window_ = std::make_unique<Window>(owner_, *caption_);
        window_->bar->setValue(percent);
        window_->show();
    } else {
        // After Stop the window stays closed, also while a part that may
        // not stop runs on.
        if (window_->stopped) return;
        if (percent == window_->bar->value() && now - eventsAt_ < kEventsEveryMs) return;
        window_->bar->setValue(percent);
    }
    eventsAt_ = now;
    QCoreApplication::processEvents();
}

bool TWorkProgress::stopasked() const { return (window_ && window_->stopped) || stoprequested(); }

bool runwithprogress(QWidget* owner, const QString& caption, const std::function<void()>& work) {
    try {
        const TWorkProgress progress(owner, caption);
        work();
    } catch (const ComputationStopped&) {
        return false;
    }
    return true;
}

}  // namespace stelk
