// A progress bar that never stands still for long: long work whose next
// percentage is far off (a first step that counts nothing, a step of one
// percent that takes a minute) shows that it goes on. While the bar's
// percentage has not moved for a few seconds the bar shows the busy
// animation without a percentage; the next percentage shows again.
#pragma once

#include <QObject>
#include <functional>

class QProgressBar;
class QTimer;

namespace stelk {

class TstallWatch : public QObject {
public:
    // How long a percentage may stand before the bar shows the animation.
    static constexpr qint64 stallms = 3000;
    using Tclock = std::function<qint64()>;  // milliseconds

    // Watches the bar while it is shown (it is the watch's parent); `now`
    // reads the time (a steady clock; a test's own clock).
    explicit TstallWatch(QProgressBar* bar, Tclock now = {});

    // What the watch's timer does several times a second: turns a bar
    // whose percentage has stood for stallms into the busy animation.
    void look();
    // Whether the bar shows the animation in place of its percentage.
    bool stalled() const { return stalled_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void moved(int value);
    // Back to the percentage, as it was before the bar stood still.
    void resume();

    QProgressBar* bar_;
    Tclock now_;
    qint64 since_ = 0;  // when the percentage last moved, or the bar showed
    bool stalled_ = false;
    int value_ = 0, minimum_ = 0, maximum_ = 100;
    QTimer* timer_;
};

}  // namespace stelk
