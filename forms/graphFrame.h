// The frame every Plot window shares: a graph shown in a paint box, the
// option panel on the right with "Graph settings" at its foot, and the
// Close/Copy/Print(/Help) buttons at the bottom.
//
// How a plot window uses it:
//   class TxForm : public TgraphFrame {
//       TxForm(QWidget* owner)
//           : TgraphFrame(owner, "Caption", "" /* help page or empty */,
//                         QSize(540, 400), QSize(392, 360)) {
//           fooCheck = addoption("fooCheck", "Foo", false);   // re-plots on change
//           finishpanel();                                     // Graph settings at the foot
//       }
//       void execute() {
//           startexecute();                 // frees the old graph and data copies
//           if (!mainForm->getcolumns(columns)) return;
//           ... checks (showError + return) ...
//           columnsplot();
//           show();
//       }
//       void columnsplot() override {
//           bool fresh;
//           grcontext& g = beginplot(&fresh);   // axes on, plotcallback bound
//           if (fresh) { ... first-time settings ... }
//           g.flipaxes = ...; setscale(g); ... objects ...; autoscale(g, ...);
//           endplot();                          // renders and repaints
//       }
//   };
// Data copies besides `columns` are released by overriding releasedata()
// (call the base). Option handlers that switch another box off use
// setchecksilently so that one user action gives one re-plot.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "graph/grpaintbox.h"

class QCheckBox;
class QVBoxLayout;
class QHBoxLayout;

namespace stelk {

class TgraphFrame : public TanalysisForm {
    Q_OBJECT
public:
    // clientsize: the window's start size; bitmapsize: the graph bitmap's
    // start size (a fixed value of each window). An empty helppage hides Help.
    TgraphFrame(QWidget* owner, const QString& caption, const QString& helppage, QSize clientsize,
                QSize bitmapsize);
    ~TgraphFrame() override;

    // The paint box and the option panel side by side; windows with tabs
    // move it onto their graph tab.
    QWidget* graphPage = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QWidget* Panel2 = nullptr;  // the option panel, 148 wide
    QPushButton* graphsetButton = nullptr;

    // The graph, or nullptr before the first plot of a run.
    grcontextP grc() const { return PaintBox1->grc(); }

    // Column copy of the selection, from execute to destruction.
    TcolumnsP columns;

    // Rebuilds the graph from the kept data and the options, renders and
    // repaints; also the graph's re-plot callback.
    virtual void columnsplot() = 0;

    void graphsetButtonClick();

protected:
    // A check box on the option panel (or in `box`'s layout when given),
    // whose change re-plots.
    QCheckBox* addoption(const char* name, const char* text, bool checked, QVBoxLayout* box = nullptr);
    QVBoxLayout* panellayout() const { return panel_; }
    // Ends the option panel with the Graph settings button (call once, after
    // the options). With onbottom the button goes onto the bottom panel.
    void finishpanel(bool onbottom = false);
    // Sets a box without running its change handler.
    static void setchecksilently(QCheckBox* box, bool checked);

    // First step of execute: the earlier run's graph and data copies go, so
    // the run starts with a new graph with the default settings.
    void startexecute();
    // Releases the data copies (columns here; windows with more extend it).
    virtual void releasedata();

    // The frame's steps of a plot: clears the graph, or makes it (axes on,
    // plotcallback bound to columnsplot); *fresh tells whether it is new.
    grcontext& beginplot(bool* fresh = nullptr);
    // Renders the graph and repaints.
    void endplot();

    QWidget* currentOutput() const override { return PaintBox1; }

private:
    QVBoxLayout* panel_ = nullptr;
};

// Names of the selection records as the graph's string lists.
QStringList qlist(const TStringList& list);

// A column's values 1..nall (missing included); all missing for a text column.
TarrayD columnseries(const Tcolumn& col);

// The series' palette colours as a 1-based colour array of n entries.
TarrayCol palettecolours(int n, int scheme);

// "Log Y": log10 of positive values, 0 for the others; missing stays missing.
void logseries(TarrayD& v);
// "3-point average": every present value becomes the mean of itself and its
// two neighbours (the value itself standing in at the ends and for a missing
// neighbour); missing stays missing.
void average3(TarrayD& v);

}  // namespace stelk
