// The frame of the time-series windows. (The two-dimensional landmark
// windows keep a block copy and derive from the ordination frame.)
//
// What it gives a window, on top of TanalysisForm (Close, Copy, Print, Help,
// `processing`, the progress bar `TMSFNCProgressBar1` and Stop; Close
// during a computation asks it to stop and the window goes once it has
// unwound):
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
// * Long computations in the background: startbackground(work, finish,
//   controls) of the analysis frame (forms/analysisForm.h). Windows that
//   compute on the interface thread use TanalysisForm::runbusy.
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
    // The name of the series the window shows (its first column's name
    // cell), which names the axis of its values; empty before an execute.
    QString seriesname() const;

    using Progress = BusyProgress;

protected:
    TcolumnsP fetchcolumns();
    void refuse(TcolumnsP& fresh, const QString& message);
    using TtabbedForm::refuse;  // the getarray intake's, for windows that read a block
    void adoptcolumns(TcolumnsP fresh);

    TcolumnsP columns;

private:
};

}  // namespace stelk
