// The frame of the time-series windows (and of the two-dimensional landmark
// windows of the Geometry menu).
//
// What it gives a window, on top of TanalysisForm (Close, Copy, Print, Help,
// `processing` with the refusal to close, the progress bar
// `TMSFNCProgressBar1`):
//
// * Tabs. `TabControl1` fills the window. addgridtab, addgraphtab and
//   addreporttab make the usual pages and record what Copy takes from each:
//   a grid as tab-separated text, a graph's bitmap, a report as plain text.
//   A page added with addtab(..., nullptr) copies nothing. A window without
//   tabs calls setsingleoutput(widget) instead and puts its grid or report
//   into contentLayout() itself (TabControl1 is then hidden).
//   A graph tab is a grpaintbox (bitmap at the given start size, repainting
//   and resizing handled by the box) with a side panel on the right; end the
//   panel with addgraphsettings(). The plot routine follows grpaintbox.h:
//       bool fresh;
//       grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
//       if (fresh) { g.axes = true; g.xlabeltext = ...; }
//       ... adders ...; autoscale(g, false, true); ...; PaintBox1->endplot();
//
// * The data copy `columns`. execute() is written as
//       if (processing) return;                 // background-task windows
//       TcolumnsP fresh = fetchcolumns();       // getcolumns; null after its message
//       if (!fresh) return;
//       if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
//       adoptcolumns(std::move(fresh));         // replaces `columns`
//   A refused selection releases only the new copy: a window that already
//   shows results keeps its copy and its results. The copy is released when
//   the window is destroyed.
//
// * Long computations in the background. startbackground(work, finish,
//   controls) disables Close and the given controls, shows the progress bar
//   at 0, sets `processing` and runs work(progress) as one task on the
//   global thread pool. The task must touch no control: it reports progress
//   through progress(percent), which sets the bar on the interface thread.
//   When the work is done, the busy state is left (bar hidden, controls and
//   Close enabled, `processing` cleared) on the interface thread, and then
//   finish() runs there to show the results. When the work threw, its
//   message is shown in an error dialog instead and finish() is skipped, so
//   a failure never leaves the window stuck in the busy state.
//   Windows that compute on the interface thread use TanalysisForm::setBusy.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "app/selection.h"
#include "forms/tabbedForm.h"

class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace stelk {

class TreportView;
class grpaintbox;

class TtimeseriesForm : public TtabbedForm {
    Q_OBJECT
public:
    TtimeseriesForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size);
    ~TtimeseriesForm() override;

    // The data copy of the selection (null until an execute succeeds).
    const Tcolumns* data() const { return columns.get(); }

    // ---- Background computation --------------------------------------------
    using Progress = std::function<void(int percent)>;
    void startbackground(std::function<void(const Progress&)> work, std::function<void()> finish,
                         std::vector<QWidget*> controls = {});

protected:
    TcolumnsP fetchcolumns();
    void refuse(TcolumnsP& fresh, const QString& message);
    using TtabbedForm::refuse;  // the getarray intake's, for windows that read a block
    void adoptcolumns(TcolumnsP fresh);

    TcolumnsP columns;

private:
};

}  // namespace stelk
