#include "platform/progresswindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QThreadPool>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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

namespace {

// What the work's thread and the interface thread share.
struct TAside {
    std::atomic<bool> halt{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
    // The percentages the work reported, each once, that the interface
    // thread has not handed on yet: the bar goes through the same values
    // as if the work reported on the interface thread.
    std::vector<int> reported;
    int last = -1;
};

// The work's own listener: its reports wait for the interface thread, and
// a stop asked there ends the work at its next report.
class TAsideListener final : public TProgressListener {
public:
    explicit TAsideListener(TAside& a) : aside_(a) {}
    void progressed(int percent) override {
        const std::lock_guard<std::mutex> hold(aside_.lock);
        if (percent == aside_.last) return;
        aside_.last = percent;
        aside_.reported.push_back(percent);
    }
    bool stopasked() const override { return aside_.halt.load(std::memory_order_relaxed); }

private:
    TAside& aside_;
};

// How often the interface thread looks at the work between two runs of its
// events, and how often at least it hands the work's progress on (where
// the command's window may show, and hears Stop).
constexpr auto kLookEvery = std::chrono::milliseconds(2);
constexpr qint64 kReportEveryMs = 20;

}  // namespace

void runaside(QWidget* owner, const QString& caption, const std::function<void()>& work) {
    std::optional<TWorkProgress> own;
    if (!progresslistened()) own.emplace(owner, caption);
    auto aside = std::make_shared<TAside>();
    // Threads of its own, not those of the computations' pool, which they
    // may hold for minutes: the work starts at once, whatever runs. The
    // caller waits for the work, so none is left running at the end.
    static QThreadPool pool;
    pool.start([aside, &work] {
        {
            const TAsideListener listener(*aside);
            try {
                work();
            } catch (...) {
                aside->error = std::current_exception();
            }
        }
        const std::lock_guard<std::mutex> hold(aside->lock);
        aside->done = true;
        aside->ended.notify_all();
    });
    const auto waitabit = [&aside] {
        std::unique_lock<std::mutex> hold(aside->lock);
        aside->ended.wait_for(hold, kLookEvery, [&aside] { return aside->done; });
        return aside->done;
    };
    // The work runs on the caller's data: it has ended before anything
    // leaves, a stop included.
    const auto waitended = [&] {
        aside->halt = true;
        do
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        while (!waitabit());
    };
    QElapsedTimer since;
    since.start();
    std::vector<int> reported;
    double last = 0;
    try {
        bool ended = false;
        do {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            ended = waitabit();
            checkstop();
            {
                const std::lock_guard<std::mutex> hold(aside->lock);
                reported.swap(aside->reported);
            }
            for (const int percent : reported) {
                last = percent / 100.0;
                reportprogress(last);
                since.restart();
            }
            reported.clear();
            if (since.elapsed() >= kReportEveryMs) {
                reportprogress(last);
                since.restart();
            }
        } while (!ended);
    } catch (...) {
        waitended();
        throw;
    }
    if (aside->error) std::rethrow_exception(aside->error);
}

}  // namespace stelk
