#include "analyses/univariate/backgroundreports.h"

#include <QProgressBar>
#include <exception>
#include <memory>

#include "forms/analysisForm.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

void startreports(TanalysisForm& form, QProgressBar* indicator, std::size_t count,
                  std::function<QString(std::size_t)> build, std::function<void(const BackgroundReports&)> show,
                  std::vector<QWidget*> controls) {
    auto out = std::make_shared<BackgroundReports>();
    out->reports.resize(count);
    // Recorded rather than thrown, so that the finishing step always runs
    // and puts the indicator away.
    auto stopped = std::make_shared<bool>(false);
    form.startbackground(
        [count, build = std::move(build), out, stopped](const TanalysisForm::BusyProgress& progress) {
            try {
                for (std::size_t i = 0; i < count; ++i) {
                    out->reports[i] = build(i);
                    progress(static_cast<int>(100 * (i + 1) / count));
                }
            } catch (const ComputationStopped&) {
                *stopped = true;
            } catch (const std::exception& e) {
                out->error = errortext(e);
                if (out->error.isEmpty()) out->error = "The computation failed.";
            } catch (...) {
                out->error = "The computation failed.";
            }
        },
        [indicator, out, stopped, show = std::move(show)] {
            indicator->setVisible(false);
            indicator->setEnabled(false);
            if (!*stopped) show(*out);
        },
        std::move(controls));
    // The spinning indicator is the busy sign of these windows, not the bar.
    form.TMSFNCProgressBar1->setVisible(false);
    indicator->setVisible(true);
    indicator->setEnabled(true);
}

QString failedreport(const QString& error) { return "<b>The computation failed:</b> " + reporttext(error) + "<br>"; }

}  // namespace stelk
