// The reports a window builds in one background task (the two-sample and the
// paired tests), with its spinning indicator as the busy sign: each report is
// built in turn; a failure keeps the reports built before it and gives its
// text to the reports not built; Stop, Esc or Close leaves every report the
// window showed before.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QProgressBar;
class QWidget;

namespace stelk {

class TanalysisForm;

struct BackgroundReports {
    std::vector<QString> reports;  // empty where no report was built
    QString error;                 // the failure's text, for the user
};

// Builds reports 0..count-1 with build(i) on a pool thread (build touches no
// control and hears a stop through checkstop), with the controls disabled
// and the indicator shown instead of the bar; then, on the interface thread,
// show(out) unless the work was stopped.
void startreports(TanalysisForm& form, QProgressBar* indicator, std::size_t count,
                  std::function<QString(std::size_t)> build, std::function<void(const BackgroundReports&)> show,
                  std::vector<QWidget*> controls = {});

// What a report says when its test failed.
QString failedreport(const QString& error);

}  // namespace stelk
