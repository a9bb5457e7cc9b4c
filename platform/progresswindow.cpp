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

namespace stelk {

namespace {
constexpr int kShowAfterMs = 500;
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
    if (!window_) {
        if (clock_.elapsed() < showAfterMs) return;
        window_ = std::make_unique<Window>(owner_, *caption_);
        window_->show();
    }
    // After Stop the window stays closed, also while a part that may not
    // stop runs on.
    if (window_->stopped) return;
    window_->bar->setValue(percent);
    QCoreApplication::processEvents();
}

bool TWorkProgress::stopasked() const { return (window_ && window_->stopped) || stoprequested(); }

}  // namespace stelk
